// The scriptable ad SDK and the notification rules every implementation shares.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ads/fake_ad_sdk.h"
#include "recording_listener.h"

using namespace platform;
using namespace platform::ads;
using test_ads::RecordingListener;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Two listeners on one SDK let a test tell a broadcast from an answer to one caller. They are
// declared after sdk and so destroyed first; nothing may be delivered while sdk is torn down.
struct FakeSdkTest : ::testing::Test {
    FakeAdSdk sdk;
    RecordingListener a, b;
    void SetUp() override {
        sdk.add_listener(&a);
        sdk.add_listener(&b);
    }
};

TEST_F(FakeSdkTest, ConnectAnswersEveryListenerOnTheNextPollOnce) {
    EXPECT_FALSE(sdk.is_connected());
    sdk.connect();
    // Asking twice before the answer records two calls but leads to one answer per listener, so a
    // component need not know whether another has already asked.
    sdk.connect();  // a second component asks too
    EXPECT_FALSE(sdk.is_connected());
    EXPECT_THAT(a.heard, IsEmpty());

    sdk.poll();
    EXPECT_TRUE(sdk.is_connected());
    EXPECT_THAT(a.heard, ElementsAre("connected"));
    EXPECT_THAT(b.heard, ElementsAre("connected"));
    EXPECT_EQ(sdk.count("connect"), 2u);
}

TEST_F(FakeSdkTest, FailedConnectStaysUnconnected) {
    sdk.set_connect_succeeds(false);
    sdk.connect();
    sdk.poll();
    EXPECT_FALSE(sdk.is_connected());
    EXPECT_THAT(a.heard, ElementsAre("connect failed: connection refused"));
}

TEST_F(FakeSdkTest, ListenerRemovedBeforeDeliveryHearsNothing) {
    sdk.connect();
    // b was subscribed when connect() was called, so its silence shows that the recipients are
    // taken from the list at delivery, not at the request.
    sdk.remove_listener(&b);
    sdk.poll();
    EXPECT_THAT(a.heard, ElementsAre("connected"));
    EXPECT_THAT(b.heard, IsEmpty());
}

// A listener that takes others (or itself) off the list while it is being told.
struct Remover : RecordingListener {
    AdSdk* sdk = nullptr;
    std::vector<AdListener*> remove;
    void on_connect_success() override {
        RecordingListener::on_connect_success();
        for (AdListener* l : remove) sdk->remove_listener(l);
    }
};

TEST_F(FakeSdkTest, RemovingListenersDuringDeliveryIsSafe) {
    FakeAdSdk fresh;
    Remover first;
    RecordingListener second;
    first.sdk = &fresh;
    // The first listener drops itself and its successor in mid-delivery, the case where a loop
    // over the live list would skip an entry or call a removed one.
    first.remove = {&first, &second};
    fresh.add_listener(&first);
    fresh.add_listener(&second);
    fresh.connect();
    fresh.poll();
    EXPECT_THAT(first.heard, ElementsAre("connected"));
    EXPECT_THAT(second.heard, IsEmpty());  // removed before its turn
    // Going back to unconnected makes connect() answer again; heard staying at one entry shows
    // that the removal outlasts the round in which it happened.
    fresh.set_connected(false);
    fresh.connect();
    fresh.poll();
    EXPECT_THAT(first.heard, ElementsAre("connected"));
}

// Answers a notification with a new request, as the game's panels do.
struct Chatty : RecordingListener {
    AdSdk* sdk = nullptr;
    PlacementPtr placement;
    void on_connect_success() override {
        RecordingListener::on_connect_success();
        sdk->request_balance();
        placement = sdk->create_placement("offerwall_placement");
        placement->request_content();
    }
};

TEST_F(FakeSdkTest, RequestsMadeDuringDeliveryAreAnsweredOnALaterPoll) {
    FakeAdSdk fresh;
    Chatty panel;
    panel.sdk = &fresh;
    fresh.add_listener(&panel);
    fresh.set_balance(7);
    fresh.connect();
    fresh.poll();
    EXPECT_THAT(panel.heard, ElementsAre("connected"));
    // One for the balance and two for the content (request success, then ready);
    // create_placement() is recorded as a call but notifies nobody. The first poll left all three
    // queued, so a listener that answers with new requests cannot keep a single poll running.
    EXPECT_EQ(fresh.pending_notifications(), 3u);
    fresh.poll();
    EXPECT_THAT(panel.heard, ElementsAre("connected", "balance credits 7", "request success offerwall_placement",
                                         "ready offerwall_placement"));
    EXPECT_THAT(fresh.calls(), ElementsAre("connect", "request_balance", "create_placement offerwall_placement",
                                           "request_content offerwall_placement"));
}

TEST_F(FakeSdkTest, PlacementIsRequestedReadyShownAndDismissed) {
    sdk.set_connected(true);
    PlacementPtr p = sdk.create_placement("free_case");
    EXPECT_FALSE(p->is_content_available());
    EXPECT_FALSE(p->is_content_ready());
    p->show_content();  // nothing to show yet
    EXPECT_FALSE(sdk.showing());

    p->request_content();
    sdk.poll();
    EXPECT_THAT(a.heard, ElementsAre("request success free_case", "ready free_case"));
    EXPECT_EQ(a.last_placement, p);
    EXPECT_TRUE(p->is_content_available());
    EXPECT_TRUE(p->is_content_ready());

    p->show_content();
    EXPECT_EQ(sdk.showing(), p);
    EXPECT_FALSE(p->is_content_ready());  // used up by the show
    sdk.poll();
    EXPECT_EQ(a.heard.size(), 2u);        // nothing until the player closes it

    // This plays the player closing the ad. It returns whether something was showing, and the
    // listeners still hear of it only at the next poll.
    EXPECT_TRUE(sdk.dismiss_showing());
    sdk.poll();
    EXPECT_EQ(a.heard.back(), "dismissed free_case");
    EXPECT_EQ(b.last_placement, p);
    EXPECT_FALSE(sdk.dismiss_showing());
}

TEST_F(FakeSdkTest, PlacementWithoutContentSucceedsButIsNeverReady) {
    sdk.set_connected(true);
    // Without fill the request itself still succeeds, but no ready follows and both flags stay
    // false, so request success alone must not lead to a show.
    sdk.set_fill("quiz_continue", false);
    PlacementPtr p = sdk.create_placement("quiz_continue");
    p->request_content();
    sdk.poll();
    EXPECT_THAT(a.heard, ElementsAre("request success quiz_continue"));
    EXPECT_FALSE(p->is_content_available());
    EXPECT_FALSE(p->is_content_ready());
}

TEST_F(FakeSdkTest, RequestWhileUnconnectedFails) {
    PlacementPtr p = sdk.create_placement("free_case");
    p->request_content();
    sdk.poll();
    EXPECT_THAT(a.heard, ElementsAre("request failed free_case: not connected"));
}

TEST_F(FakeSdkTest, CurrencyAnswersAndScriptedFailures) {
    // The balance runs 40 - 15 = 25, + 10 = 35, and stays there: 100 is too much, and the award of
    // 5 takes the scripted failure. One award uses that failure up, so the award of 0 is refused
    // for its amount instead. The first answer says 40 although all the calls precede the poll: an
    // answer carries the balance at its own place in the order.
    sdk.set_balance(40);
    sdk.request_balance();
    sdk.spend(15);
    sdk.award(10, "promo");
    sdk.spend(100);  // more than there is
    sdk.fail_next_award("server busy");
    sdk.award(5);
    sdk.fail_next_balance("offline");
    sdk.request_balance();
    sdk.award(0);
    sdk.spend(0);  // spending a zero balance is an answer, not a failure
    sdk.poll();
    EXPECT_THAT(a.heard, ElementsAre("balance credits 40", "spent, credits 25", "awarded, credits 35",
                                     "spend failed: not enough credits", "award failed: server busy",
                                     "balance failed: offline", "award failed: amount must be positive",
                                     "spent, credits 35"));
    EXPECT_EQ(sdk.balance(), 35);
    EXPECT_THAT(sdk.calls(), ElementsAre("request_balance", "spend 15", "award 10 promo", "spend 100", "award 5",
                                         "request_balance", "award 0", "spend 0"));
}

TEST_F(FakeSdkTest, DelaysFollowTheClock) {
    // Declared before slow, which reads it through a pointer, so the clock is destroyed last.
    ManualClock clock;
    FakeAdSdk slow(&clock);
    RecordingListener l;
    slow.add_listener(&l);
    slow.set_delay(2.0);
    slow.connect();
    clock.advance(1.9);
    slow.poll();
    EXPECT_FALSE(slow.is_connected());
    clock.advance(0.1);
    slow.poll();
    EXPECT_TRUE(slow.is_connected());
    EXPECT_THAT(l.heard, ElementsAre("connected"));
}

TEST(FakeSdkLifetime, PlacementKeptPastTheSdkTurnsInert) {
    PlacementPtr kept;
    {
        FakeAdSdk sdk;
        sdk.set_connected(true);
        kept = sdk.create_placement("free_case");
        kept->request_content();
        sdk.poll();
        EXPECT_TRUE(kept->is_content_ready());
    }
    // With the SDK gone the placement no longer offers its content, though it was ready a moment
    // before. The two calls below must return without reaching the destroyed SDK, and name() stays
    // usable.
    EXPECT_FALSE(kept->is_content_ready());
    EXPECT_FALSE(kept->is_content_available());
    kept->request_content();
    kept->show_content();
    EXPECT_EQ(kept->name(), "free_case");
}

}  // namespace
