// One action per tap: every row of a player's action (sell, open, buy, equip, collect, spin,
// the trade link, promo codes, the daily bonus, a quiz guess) taps its control a second time,
// once with no frame between the taps and once while the request is in flight, and the server
// gets the action once.

#include "bad_server.h"

namespace hostile {

using platform::http::FakeAnswer;

std::vector<Row> PlayerActions(const std::vector<Row>& rows) {
    std::vector<Row> actions;
    for (const Row& row : rows)
        if (row.one_action) actions.push_back(row);
    return actions;
}

namespace {

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OneActionTest);

}  // namespace

TEST_P(OneActionTest, ASecondTapAtOnceOrDuringTheRequestSendsNothingMore) {
    const Row& row = std::get<0>(GetParam());
    auto sent = [&] { return http->requests_to(row.endpoint, row.action).size(); };
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "a tap while the request is in flight" : "a double tap");
        if (during) {
            // A fresh game for the second case.
            Stop();
            game::reset_state();
            http = std::make_shared<platform::http::FakeHttpClient>();
            prefs = std::make_shared<platform::prefs::MemoryPreferences>();
            ads = std::make_shared<platform::ads::FakeAdSdk>();
        }
        if (row.arrange) row.arrange(*this);
        Start();
        Run(3);
        http->clear_requests();
        // The answer takes half a second, as from a server far away.
        http->rescript(row.endpoint, row.action, FakeAnswer::ok(row.good).delayed_polls(30));
        last_tapped = {};
        row.act(*this);
        platform::SceneObject* control = last_tapped.get();
        ASSERT_NE(control, nullptr) << "the row's act tapped nothing";
        if (during) {
            // Until the request is out (a guess goes after its reveal), then a little more.
            for (int frame = 0; frame < 300 && sent() == 0; ++frame) Step();
            Run(0.1);
            ASSERT_EQ(sent(), 1u) << "the row's act did not send its request";
        }
        // Delivered to the control itself, whatever lies above it (the worst a fast finger,
        // a key or a script can do); a control that left the screen cannot be tapped at all.
        if (control->active_in_hierarchy()) {
            ASSERT_TRUE(harness->tap(*control));
        }
        Run(3);
        EXPECT_EQ(sent(), 1u) << "the second tap sent the action again";
    }
}

}  // namespace hostile
