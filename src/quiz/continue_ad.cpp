#include "quiz/continue_ad.h"

#include "quiz/game_screen.h"
#include "shell/main_screen.h"

namespace quiz {

using platform::ads::PlacementPtr;
using shell::Main;

bool QuizContinueAd::Ours(const PlacementPtr& placement) { return placement && placement->name() == kPlacementName; }

void QuizContinueAd::on_created() { MainInGame::DisableRewardedAdButton(); }

void QuizContinueAd::on_activated() {
    auto* sdk = services().get<platform::ads::AdSdk>();
    if (!sdk) {
        log().warn("quiz continue: no ad SDK");
        return;
    }
    sdk_ = sdk;
    sdk_->add_listener(this);
    if (sdk_->is_connected())
        HandleConnectSuccess();
    else
        sdk_->connect();
}

void QuizContinueAd::on_deactivated() {
    if (sdk_) sdk_->remove_listener(this);
    sdk_ = nullptr;
}

void QuizContinueAd::on_destroyed() { on_deactivated(); }

void QuizContinueAd::HandleConnectSuccess() {
    auto* sdk = services().get<platform::ads::AdSdk>();
    if (!sdk) return;
    quizPlacement = sdk->create_placement(kPlacementName);
    if (quizPlacement) quizPlacement->request_content();
}

void QuizContinueAd::HandlePlacementRequestSuccess(const PlacementPtr& placement) {
    if (!Ours(placement)) return;
    if (!placement->is_content_available()) MainInGame::DisableRewardedAdButton();
}

void QuizContinueAd::HandlePlacementContentReady(const PlacementPtr& placement) {
    if (!Ours(placement)) return;
    if (placement->is_content_ready() && Main::ads_already_shown < Main::ad_limit)
        MainInGame::EnableRewardedAdButton();
}

void QuizContinueAd::OnClick() {
    MainInGame::click_audio.Play();
    ShowQuizPlacement();
}

void QuizContinueAd::ShowQuizPlacement() {
    if (quizPlacement && quizPlacement->is_content_ready()) quizPlacement->show_content();
}

void QuizContinueAd::HandleContentDismiss(const PlacementPtr& placement) {
    if (!Ours(placement)) return;
    ++Main::ads_already_shown;
    platform::SceneObject* more = object().scene().find_by_tag("button_more");
    if (auto* guess = more ? more->get_component<GuessClick>() : nullptr)
        guess->ContinueGame();
    else
        log().warn("quiz continue: no guess button tagged \"button_more\"");
    HandleConnectSuccess();
}

}  // namespace quiz
