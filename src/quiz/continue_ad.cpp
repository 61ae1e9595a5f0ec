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
    if (placement->is_content_ready() && Main::ads_already_shown < Main::ad_limit)
        MainInGame::EnableRewardedAdButton();
}

void QuizContinueAd::OnClick() {
    MainInGame::click_audio.Play();
    ShowQuizPlacement();
}

// Shows the content only when it is ready; otherwise nothing happens.
void QuizContinueAd::ShowQuizPlacement() { placement_.Show(); }

// A new placement is made and requested after this, for a later continue in the same run.
void QuizContinueAd::HandleContentDismiss(const PlacementPtr&) {
    ++Main::ads_already_shown;
    platform::SceneObject* more = object().scene().find_by_tag("button_more");
    if (auto* guess = more ? more->get_component<GuessClick>() : nullptr)
        guess->ContinueGame();
    else
        log().warn("quiz continue: no guess button tagged \"button_more\"");
}

}  // namespace quiz
