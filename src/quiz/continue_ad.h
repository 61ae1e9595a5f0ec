#pragma once
// The rewarded continue of a lost quiz run: the "quiz_continue" placement of the ad SDK.
// It sits on the rewarded-ad button of the quiz scene; the button's onClick calls OnClick
// (a disabled button does not, so a tap after the 8 s offer does nothing). Content that was
// shown and dismissed grants the continue, up to Main::ad_limit per run.

#include "platform/ads/ad_sdk.h"
#include "platform/scene/scene.h"

namespace quiz {

class QuizContinueAd : public platform::Component, public platform::ads::AdListener {
public:
    static inline platform::ads::PlacementPtr quizPlacement;
    static constexpr const char* kPlacementName = "quiz_continue";

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

    void OnClick();
    void ShowQuizPlacement();

    void HandleConnectSuccess();
    void HandlePlacementRequestSuccess(const platform::ads::PlacementPtr& placement);
    void HandlePlacementContentReady(const platform::ads::PlacementPtr& placement);
    void HandleContentDismiss(const platform::ads::PlacementPtr& placement);

    // SDK notifications.
    void on_connect_success() override { HandleConnectSuccess(); }
    void on_request_success(const platform::ads::PlacementPtr& p) override { HandlePlacementRequestSuccess(p); }
    void on_content_ready(const platform::ads::PlacementPtr& p) override { HandlePlacementContentReady(p); }
    void on_content_dismissed(const platform::ads::PlacementPtr& p) override { HandleContentDismiss(p); }

private:
    platform::ads::AdSdk* sdk_ = nullptr;  // registered with while active
    static bool Ours(const platform::ads::PlacementPtr& placement);
};

}  // namespace quiz
