#pragma once
// The rewarded continue of a lost quiz run: the "quiz_continue" placement of the ad SDK.
// It sits on the rewarded-ad button of the quiz scene; the button's onClick calls OnClick
// (a disabled button does not, so a tap after the 8 s offer does nothing). Content that was
// shown and dismissed grants the continue, up to Main::ad_limit per run.
//
// The placement is the shared rewarded placement of src/ads: listening while the object is
// active, a new "quiz_continue" placement made and requested at each connect (and at
// activation when connected) and after each dismissal, only this placement's notifications
// heard. A scene switch deactivates the object and so leaves no listener behind.

#include "ads/rewarded_placement.h"
#include "platform/scene/scene.h"

namespace quiz {

class QuizContinueAd : public platform::Component {
public:
    static inline platform::ads::PlacementPtr quizPlacement;
    static constexpr const char* kPlacementName = "quiz_continue";
    static const platform::LayoutNeeds layout_needs;

    void on_created() override;
    void on_activated() override { placement_.Activate(services()); }
    void on_deactivated() override { placement_.Deactivate(); }

    void OnClick();
    void ShowQuizPlacement();
    // The live placement has content ready to show.
    static bool ContentReady();

    void HandlePlacementRequestSuccess(const platform::ads::PlacementPtr& placement);
    void HandlePlacementContentReady(const platform::ads::PlacementPtr& placement);
    void HandleContentDismiss(const platform::ads::PlacementPtr& placement);

private:
    ads::RewardedPlacement placement_{kPlacementName, quizPlacement,
                                      {.request_succeeded = [this](const auto& p) { HandlePlacementRequestSuccess(p); },
                                       .ready = [this](const auto& p) { HandlePlacementContentReady(p); },
                                       .dismissed = [this](const auto& p) { HandleContentDismiss(p); }},
                                      /*own_only=*/true};
};

}  // namespace quiz
