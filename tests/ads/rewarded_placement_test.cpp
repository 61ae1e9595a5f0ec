// The rewarded placement shared by the free case, the quiz continue and the offerwall,
// against the scripted ad SDK.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/rewarded_placement.h"
#include "platform/ads/fake_ad_sdk.h"

namespace {

using platform::ads::FakeAdSdk;
using platform::ads::PlacementPtr;

class RewardedPlacementTest : public ::testing::Test {
protected:
    // The member initializers run before this body, although sdk is declared further down, so the
    // pointer registered here is already set.
    RewardedPlacementTest() { services.set<platform::ads::AdSdk>(sdk); }

    // The hooks write what they heard, in order.
    ads::RewardedPlacement::Hooks Recording() {
        // The order is connected, request, ready, dismissed. The last three share a signature, so
        // swapping two would still compile and only mislabel what was heard.
        return {[this] { heard.push_back("connected"); },
                [this](const PlacementPtr& p) { heard.push_back("request " + p->name()); },
                [this](const PlacementPtr& p) { heard.push_back("ready " + p->name()); },
                [this](const PlacementPtr& p) { heard.push_back("dismissed " + p->name()); }};
    }
    std::vector<std::string> Calls() const { return sdk->calls(); }

    std::shared_ptr<FakeAdSdk> sdk = std::make_shared<FakeAdSdk>();
    platform::Services services;
    PlacementPtr slot;
    std::vector<std::string> heard;
};

TEST_F(RewardedPlacementTest, ConnectsFirstOrCreatesAndRequestsAtOnceWhenConnected) {
    ads::RewardedPlacement ad("free_case", slot, Recording());
    ad.Activate(services);
    EXPECT_EQ(Calls(), std::vector<std::string>{"connect"});
    EXPECT_EQ(slot, nullptr);
    sdk->poll();  // connect success
    EXPECT_EQ(Calls(), (std::vector<std::string>{"connect", "create_placement free_case", "request_content free_case"}));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"connected"});

    // Activated again (the screen shown again) while connected: a new placement at once.
    ad.Deactivate();
    sdk->clear_calls();
    // Holding the old placement keeps its address from being reused, so a different pointer below
    // really means a new object.
    PlacementPtr first = slot;
    ad.Activate(services);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"create_placement free_case", "request_content free_case"}));
    EXPECT_NE(slot, first);
}

TEST_F(RewardedPlacementTest, ShowsOnlyWhenReadyAndRenewsAfterTheDismissal) {
    sdk->set_connected(true);
    ads::RewardedPlacement ad("quiz_continue", slot, Recording());
    // When already connected, Activate() runs the connected hook, creates and requests before it
    // returns; the answers to the request wait for the next poll.
    ad.Activate(services);
    EXPECT_FALSE(ad.Ready());
    EXPECT_FALSE(ad.Show());  // the content is still being requested
    EXPECT_EQ(sdk->count("show_content quiz_continue"), 0u);

    sdk->poll();
    EXPECT_EQ(heard, (std::vector<std::string>{"connected", "request quiz_continue", "ready quiz_continue"}));
    EXPECT_TRUE(ad.Ready());
    EXPECT_TRUE(ad.Show());
    EXPECT_EQ(sdk->count("show_content quiz_continue"), 1u);
    EXPECT_FALSE(ad.Ready());  // shown content is used up

    PlacementPtr shown = slot;
    heard.clear();
    ASSERT_TRUE(sdk->dismiss_showing());
    sdk->poll();
    // The owner's step first, then a fresh placement for the next show.
    EXPECT_EQ(heard, (std::vector<std::string>{"dismissed quiz_continue", "connected"}));
    EXPECT_NE(slot, shown);
    // The renewal takes the same path as a fresh connection, which is why connected is heard
    // again. Each count of 2 is one from Activate() and one from this dismissal, and the new
    // content needs one more poll to be ready.
    EXPECT_EQ(sdk->count("create_placement quiz_continue"), 2u);
    EXPECT_EQ(sdk->count("request_content quiz_continue"), 2u);
    sdk->poll();
    EXPECT_TRUE(ad.Ready());
}

TEST_F(RewardedPlacementTest, ContentThatNeverFillsIsNotShown) {
    sdk->set_connected(true);
    sdk->set_fill("free_case", false);
    ads::RewardedPlacement ad("free_case", slot, Recording());
    ad.Activate(services);
    sdk->poll();
    EXPECT_EQ(heard, (std::vector<std::string>{"connected", "request free_case"}));
    EXPECT_FALSE(ad.Show());
    EXPECT_EQ(sdk->count("show_content free_case"), 0u);
}

TEST_F(RewardedPlacementTest, DeactivatedOrDestroyedHearsNothing) {
    sdk->set_connected(true);
    {
        ads::RewardedPlacement ad("free_case", slot, Recording());
        ad.Activate(services);
        // The answers to the request are already queued, so the poll below would reach the hooks
        // if Deactivate() did not unsubscribe. The one connected entry came from Activate()
        // itself.
        ad.Deactivate();
        EXPECT_FALSE(ad.active());
        sdk->poll();
        EXPECT_EQ(heard, std::vector<std::string>{"connected"});
        ad.Activate(services);
    }  // destroyed while subscribed, with notifications queued
    // heard outlives ad, so a notification that still reached the hooks after the destructor would
    // show up here.
    heard.clear();
    sdk->poll();
    EXPECT_TRUE(heard.empty());
}

TEST_F(RewardedPlacementTest, AnotherPlacementsDismissalRenewsUnlessOnlyItsOwnCount) {
    sdk->set_connected(true);
    PlacementPtr other_slot, own_only_slot;
    ads::RewardedPlacement offerwall("offerwall_placement", slot, Recording());
    ads::RewardedPlacement free_case("free_case", other_slot);
    std::vector<std::string> own_heard;
    // The trailing true limits it to dismissals of its own placement. Only one hook is given, so
    // the others are empty and have to be tolerated.
    ads::RewardedPlacement quiet("quiz_continue", own_only_slot,
                                 {.dismissed = [&](const PlacementPtr& p) { own_heard.push_back(p->name()); }}, true);
    offerwall.Activate(services);
    free_case.Activate(services);
    quiet.Activate(services);
    sdk->poll();
    ASSERT_TRUE(free_case.Show());
    heard.clear();
    PlacementPtr offerwall_before = slot, quiet_before = own_only_slot;
    sdk->dismiss_showing();
    sdk->poll();
    // free_case is the one shown, yet offerwall hears the dismissal and renews, because without
    // the flag another placement's dismissal counts too. quiet neither calls its hook nor replaces
    // its slot.
    EXPECT_EQ(heard, (std::vector<std::string>{"dismissed free_case", "connected"}));
    EXPECT_NE(slot, offerwall_before);
    EXPECT_TRUE(own_heard.empty());
    EXPECT_EQ(own_only_slot, quiet_before);
}

TEST_F(RewardedPlacementTest, AHookMayEndTheSubscription) {
    sdk->set_connected(true);
    // Declared before it is filled so that the hook can capture it by reference; the hook runs
    // only after the assignment is done.
    std::unique_ptr<ads::RewardedPlacement> ad;
    ad = std::make_unique<ads::RewardedPlacement>(
        "free_case", slot, ads::RewardedPlacement::Hooks{.dismissed = [&](const PlacementPtr&) { ad->Deactivate(); }});
    ad->Activate(services);
    sdk->poll();
    ASSERT_TRUE(ad->Show());
    sdk->dismiss_showing();
    sdk->poll();
    // Renewal comes after the dismissed hook, so the subscription has to be checked again once the
    // hook returns.
    EXPECT_FALSE(ad->active());
    EXPECT_EQ(sdk->count("create_placement free_case"), 1u);  // no renewal after the owner left
}

TEST_F(RewardedPlacementTest, WithoutAnAdSdkNothingHappens) {
    platform::Services none;
    ads::RewardedPlacement ad("free_case", slot);
    // With no AdSdk registered there is nothing to subscribe to, so Activate() leaves the object
    // inactive and Show() answers false.
    ad.Activate(none);
    EXPECT_FALSE(ad.active());
    EXPECT_FALSE(ad.Show());
}

}  // namespace
