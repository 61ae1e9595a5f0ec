#pragma once
// One owner's rewarded placement, for the three screens that show one (the free case, the
// quiz continue, the offerwall). The owner keeps the placement where its class names it (a
// static PlacementPtr) and forwards its activation:
//
//   static inline platform::ads::PlacementPtr caseAdPlacement;
//   ads::RewardedPlacement ad{"free_case", caseAdPlacement, {.dismissed = [this](auto&) { Grant(); }}};
//   void on_activated() override { ad.Activate(services()); }
//   void on_deactivated() override { ad.Deactivate(); }
//   void OnTap() { if (!ad.Show()) Grant(); }         // shown only when ready
//
// While active it listens to the ad SDK. At each connect success, and at activation when the
// SDK is already connected (otherwise activation asks it to connect), it runs `connected`,
// creates a new placement of its name into the slot and requests its content. After a
// dismissal it runs `dismissed`, then the same renewal, so a fresh placement waits for the
// next show. The SDK's notifications are global: the hooks hear every placement's
// notifications unless `own_only` is set, which ignores other placements (no hook, no
// renewal). Deactivation and destruction unsubscribe; a hook may deactivate or destroy the
// owner.

#include <functional>
#include <string>

#include "platform/ads/ad_sdk.h"
#include "platform/scene/scene.h"

namespace ads {

using platform::ads::PlacementPtr;

// What the owner does at each step; every hook may be left empty.
struct PlacementHooks {
    std::function<void()> connected = {};  // before each new placement is made
    std::function<void(const PlacementPtr&)> request_succeeded = {};
    std::function<void(const PlacementPtr&)> ready = {};
    std::function<void(const PlacementPtr&)> dismissed = {};  // before the renewal
};

class RewardedPlacement final : private platform::ads::AdListener {
public:
    using Hooks = PlacementHooks;

    RewardedPlacement(std::string name, PlacementPtr& slot, Hooks hooks = {}, bool own_only = false);
    ~RewardedPlacement() override;
    RewardedPlacement(const RewardedPlacement&) = delete;
    RewardedPlacement& operator=(const RewardedPlacement&) = delete;

    // Subscribes (once) and connects, or renews at once when connected. Without an ad SDK
    // in the services nothing happens and Show() stays false.
    void Activate(platform::Services& services);
    void Deactivate();
    bool active() const { return sdk_ != nullptr; }

    // The slot's placement exists and its content is ready to show.
    bool Ready() const;
    // Shows the content when Ready(); false, and nothing shown, otherwise.
    bool Show();
    // Whether `placement` is the one in the slot.
    bool Own(const PlacementPtr& placement) const { return placement && placement == slot_; }

private:
    void Renew();
    bool Hears(const PlacementPtr& placement) const { return !own_only_ || Own(placement); }

    void on_connect_success() override;
    void on_request_success(const PlacementPtr& placement) override;
    void on_content_ready(const PlacementPtr& placement) override;
    void on_content_dismissed(const PlacementPtr& placement) override;

    std::string name_;
    PlacementPtr& slot_;
    Hooks hooks_;
    bool own_only_;
    platform::ads::AdSdk* sdk_ = nullptr;  // while subscribed
};

}  // namespace ads
