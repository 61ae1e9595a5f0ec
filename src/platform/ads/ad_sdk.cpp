#include "platform/ads/ad_sdk.h"

#include <algorithm>

namespace platform::ads {

void Placement::request_content() {
    if (auto host = host_.lock()) host->request_content(shared_from_this());
}

bool Placement::is_content_available() const { return !host_.expired() && state_.available; }
bool Placement::is_content_ready() const { return !host_.expired() && state_.ready; }

void Placement::show_content() {
    if (auto host = host_.lock()) host->show_content(shared_from_this());
}

class NotifyingAdSdk::Host final : public PlacementHost {
public:
    explicit Host(NotifyingAdSdk* sdk) : sdk_(sdk) {}
    void request_content(const PlacementPtr& p) override { sdk_->placement_request(p); }
    void show_content(const PlacementPtr& p) override { sdk_->placement_show(p); }

private:
    NotifyingAdSdk* sdk_;
};

NotifyingAdSdk::NotifyingAdSdk(const Clock* clock) : clock_(clock), host_(std::make_shared<Host>(this)) {}

// Placements kept elsewhere see the host expire here and turn inert.
NotifyingAdSdk::~NotifyingAdSdk() = default;

void NotifyingAdSdk::add_listener(AdListener* listener) {
    if (!listener) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void NotifyingAdSdk::remove_listener(AdListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

PlacementPtr NotifyingAdSdk::make_placement(const std::string& name) {
    auto p = std::make_shared<Placement>(name, next_placement_++, host_);
    // Forget placements nobody holds any more, so recreating one per dismissal stays small.
    placements_.erase(std::remove_if(placements_.begin(), placements_.end(), [](const auto& w) { return w.expired(); }),
                      placements_.end());
    placements_.push_back(p);
    return p;
}

std::vector<PlacementPtr> NotifyingAdSdk::live_placements() const {
    std::vector<PlacementPtr> out;
    for (const auto& w : placements_)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

void NotifyingAdSdk::notify(double delay, std::function<void()> apply, std::function<void(AdListener&)> tell) {
    queue_.emplace(std::make_pair(now() + std::max(0.0, delay), next_seq_++), Note{std::move(apply), std::move(tell)});
}

void NotifyingAdSdk::poll() {
    const double t = now();
    // Only what was queued before this poll began: a listener that answers a notification
    // with a new request hears back on a later frame, never in a loop here.
    const std::uint64_t last = next_seq_;
    std::vector<Note> due;
    for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= t;) {
        if (it->first.second < last) {
            due.push_back(std::move(it->second));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& note : due) {
        if (note.apply) note.apply();
        if (!note.tell) continue;
        // The listeners of the moment; one removed meanwhile (by another listener) is skipped.
        std::vector<AdListener*> now_listening = listeners_;
        for (AdListener* l : now_listening) {
            if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
            note.tell(*l);
        }
    }
}

}  // namespace platform::ads
