#include "quiz/continue_ad.h"

#include "platform/ui/ui.h"
#include "quiz/game_screen.h"
#include "shell/main_screen.h"

namespace quiz {

using platform::ads::PlacementPtr;
using shell::Main;

const platform::LayoutNeeds QuizContinueAd::layout_needs = {
    platform::needs::self<platform::ui::Button>(),
    platform::needs::tagged<GuessClick>("button_more"),
};

void QuizContinueAd::on_created() { MainInGame::DisableRewardedAdButton(); }

void QuizContinueAd::HandlePlacementRequestSuccess(const PlacementPtr& placement) {
    if (!placement->is_content_available()) MainInGame::DisableRewardedAdButton();
}

void QuizContinueAd::HandlePlacementContentReady(const PlacementPtr& placement) {
    // Content that becomes ready while the lose menu's offer runs can be taken at once.
    if (placement->is_content_ready() && Main::ads_already_shown < Main::ad_limit)
        MainInGame::EnableRewardedAdButton();
}

bool QuizContinueAd::ContentReady() { return quizPlacement && quizPlacement->is_content_ready(); }

void QuizContinueAd::OnClick() {
    // Only the lose menu's running offer takes a tap (the button is off otherwise; a tap
    // reaching it anyway does nothing).
    if (MainInGame::continue_offer != MainInGame::ContinueOffer::Running) return;
    MainInGame::click_audio.Play();
    ShowQuizPlacement();
}

// Shows the content only when it is ready; otherwise nothing happens.
void QuizContinueAd::ShowQuizPlacement() {
    if (placement_.Show()) MainInGame::ContinueOfferTaken();
}

// A new placement is made and requested after this, for a later continue in the same run.
void QuizContinueAd::HandleContentDismiss(const PlacementPtr&) {
    // Only the advertisement the lose menu's offer showed grants the continue.
    if (MainInGame::continue_offer != MainInGame::ContinueOffer::Showing) {
        log().warn("quiz continue: an advertisement dismissed outside an offer grants nothing");
        return;
    }
    MainInGame::continue_offer = MainInGame::ContinueOffer::None;
    ++Main::ads_already_shown;
    platform::SceneObject* more = object().scene().find_by_tag("button_more");
    if (auto* guess = more ? more->get_component<GuessClick>() : nullptr)
        guess->ContinueGame();
    else
        log().warn("quiz continue: no guess button tagged \"button_more\"");
}

}  // namespace quiz
