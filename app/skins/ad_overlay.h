#pragma once
// The simulated ad network's content drawn with widgets, over whatever scene is shown:
//   an advertisement: a full-screen overlay that swallows taps, with a countdown; its close
//                     button (named "AdCloseButton", tag "ad_close") appears when the
//                     advertisement's seconds have passed
//   the offerwall:    a list of tasks (rows named "task_<id>"), a tap on a row completes the
//                     task; done tasks that cannot be repeated are greyed and take no taps;
//                     the close button is there from the start
// The overlay is the object "AdOverlay" (tag "ad_overlay") under the scene root, drawn above
// everything (depth 1000 and up). If the scene changes under a show, the show counts as
// closed.

#include <functional>
#include <string>
#include <vector>

#include "platform/ads/simulated_ad_network.h"
#include "platform/scene/scene.h"

namespace skins::app {

class WidgetAdPresenter final : public platform::ads::AdPresenter {
public:
    static constexpr int kDepth = 1000;

    explicit WidgetAdPresenter(platform::Runtime& runtime) : runtime_(runtime) {}
    ~WidgetAdPresenter() override;

    void show_ad(const platform::ads::Placement& placement, double seconds, std::function<void()> on_closed) override;
    void show_offerwall(const std::vector<platform::ads::OfferwallTask>& tasks,
                        std::function<void(const std::string& task_id)> on_complete,
                        std::function<void()> on_closed) override;
    void update() override;

    bool showing() const { return static_cast<bool>(on_closed_); }

private:
    platform::SceneObject* begin(const std::string& title);
    void close();
    bool russian() const;

    platform::Runtime& runtime_;
    platform::ObjectHandle overlay_;
    platform::ObjectHandle close_button_;
    platform::ObjectHandle countdown_;
    std::function<void()> on_closed_;
    std::function<void(const std::string&)> on_complete_;
    double close_at_ = 0;
    int shown_seconds_ = -1;
};

}  // namespace skins::app
