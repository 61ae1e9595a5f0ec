/*
 * Keeps one placement in the owner's slot supplied with content. A non-null sdk_ means subscribed;
 * Activate() sets it, Deactivate() clears it, and both connect success and dismissal lead to
 * Renew(), which refills the slot.
 */
#include "ads/rewarded_placement.h"

namespace ads {

RewardedPlacement::RewardedPlacement(std::string name, PlacementPtr& slot, Hooks hooks, bool own_only)
    : name_(std::move(name)), slot_(slot), hooks_(std::move(hooks)), own_only_(own_only) {}

RewardedPlacement::~RewardedPlacement() { Deactivate(); }

void RewardedPlacement::Activate(platform::Services& services) {
    auto* sdk = services.get<platform::ads::AdSdk>();
    if (!sdk) return;
    // A repeated activation on the same SDK skips the subscription, so no notice is heard twice,
    // but still renews or connects. A different SDK first ends the old subscription.
    if (sdk_ != sdk) {
        Deactivate();
        sdk_ = sdk;
        sdk_->add_listener(this);
    }
    if (sdk_->is_connected())
        Renew();
    else
        sdk_->connect();
}

void RewardedPlacement::Deactivate() {
    if (!sdk_) return;
    sdk_->remove_listener(this);
    sdk_ = nullptr;
}

bool RewardedPlacement::Ready() const { return slot_ && slot_->is_content_ready(); }

bool RewardedPlacement::Show() {
    if (!Ready()) return false;
    slot_->show_content();
    return true;
}

void RewardedPlacement::Renew() {
    if (hooks_.connected) hooks_.connected();
    // The hook may have ended the subscription.
    if (!sdk_) return;
    // The previous placement leaves the slot here, so Own() no longer matches it and Ready()
    // speaks for the new one.
    slot_ = sdk_->create_placement(name_);
    if (slot_) slot_->request_content();
}

void RewardedPlacement::on_connect_success() { Renew(); }

void RewardedPlacement::on_request_success(const PlacementPtr& placement) {
    if (Hears(placement) && hooks_.request_succeeded) hooks_.request_succeeded(placement);
}

void RewardedPlacement::on_content_ready(const PlacementPtr& placement) {
    if (Hears(placement) && hooks_.ready) hooks_.ready(placement);
}

void RewardedPlacement::on_content_dismissed(const PlacementPtr& placement) {
    if (!Hears(placement)) return;
    if (hooks_.dismissed) hooks_.dismissed(placement);
    if (sdk_) Renew();
}

}  // namespace ads
