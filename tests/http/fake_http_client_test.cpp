// The scripted HTTP client that the game's tests use.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loopback.h"
#include "picture_bytes.h"
#include "platform/http/fake_http_client.h"

using namespace platform;
using namespace platform::http;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const std::string kUser = "https://api.skins.example/skins/api/v11/user.php";
const std::string kQuiz = "https://api.skins.example/skins/api/v11/quiz.php";

// Members are destroyed in reverse order, so the loop with its tasks goes first, then the client,
// then the clock the client points to. A new member that uses another one must be declared after
// it.
struct FakeClientTest : ::testing::Test {
    ManualClock clock;
    FakeHttpClient http{&clock};
    test_http::MainLoop loop{http};

    struct Awaited {
        HttpResponse response;
        // Counts completions rather than flagging them, so a check for exactly 1 would also catch
        // a task that was answered twice.
        int done = 0;
    };
    // Starts a task that awaits the request; the answer lands in the returned slot.
    std::shared_ptr<Awaited> send(Completion<HttpResponse> request) {
        // The task gets raw pointers into the slot and no share in its ownership. The caller must
        // keep the returned pointer until the answer has landed.
        auto slot = std::make_shared<Awaited>();
        loop.tasks.start(test_http::store_answer(std::move(request), &slot->response, &slot->done));
        return slot;
    }
};

TEST_F(FakeClientTest, AnswersFollowTheSequenceOfTheirEndpointAndAction) {
    http.script("/user.php", "getUserData", FakeAnswer::ok("first"));
    http.script("/user.php", "getUserData", FakeAnswer::ok("second"));
    // An answer scripted without an action serves the actions that have no sequence of their own.
    // It does not take over when such a sequence runs out: the third getUserData still gets
    // "second", and only sellSkin falls through to this one.
    http.script("/user.php", FakeAnswer::ok("any action"));
    http.script("/quiz.php", "rewarded_case", FakeAnswer::http_status(500, "oops"));

    auto a = send(http.post_form(kUser, {{"action", "getUserData"}}));
    auto b = send(http.post_form(kUser, {{"action", "getUserData"}}));
    auto c = send(http.post_form(kUser, {{"action", "getUserData"}}));
    auto d = send(http.post_form(kUser, {{"action", "sellSkin"}}));
    auto e = send(http.post_form(kQuiz, {{"action", "rewarded_case"}}));
    // The quiz endpoint is scripted for rewarded_case alone, so this request matches nothing. It
    // must still finish, as a failure that says why, instead of staying in flight.
    auto f = send(http.post_form(kQuiz, {{"action", "guess"}}));
    EXPECT_EQ(http.in_flight(), 6u);
    loop.frame();

    EXPECT_EQ(a->response.body, "first");
    EXPECT_EQ(b->response.body, "second");
    EXPECT_EQ(c->response.body, "second");  // the last answer repeats
    EXPECT_EQ(d->response.body, "any action");
    // A 500 counts as failed, yet its status and body still reach the caller, who may need the
    // server's text.
    EXPECT_TRUE(e->response.failed);
    EXPECT_EQ(e->response.status, 500);
    EXPECT_EQ(e->response.body, "oops");
    EXPECT_TRUE(f->response.failed);
    EXPECT_THAT(f->response.error, HasSubstr("no scripted answer"));
    EXPECT_EQ(http.in_flight(), 0u);
}

TEST_F(FakeClientTest, RecordsEveryRequestWithFieldsInOrder) {
    http.script("/user.php", FakeAnswer::ok(""));
    auto a = send(http.post_form(kUser, {{"action", "spinRoulette"}, {"UID", "u1"}, {"code", "c1"}, {"bid", "odd"}, {"amount", "5"}}));
    // Nothing is scripted for shop.php. The request fails, but it is recorded all the same.
    auto b = send(http.get_text("https://api.skins.example/skins/api/v11/shop.php"));
    loop.frame();

    ASSERT_EQ(http.requests().size(), 2u);
    const FakeRequest& post = http.requests()[0];
    EXPECT_EQ(post.method, Method::Post);
    EXPECT_EQ(post.url, kUser);
    // ElementsAre compares position by position, so a change in the order of the sent fields fails
    // here even when the set of names is the same.
    EXPECT_THAT(post.field_names(), ElementsAre("action", "UID", "code", "bid", "amount"));
    EXPECT_EQ(post.field("bid"), "odd");
    EXPECT_FALSE(post.has_field("skinId"));
    EXPECT_EQ(http.requests()[1].method, Method::Get);
    EXPECT_EQ(http.requests_to("/user.php", "spinRoulette").size(), 1u);
    EXPECT_EQ(http.requests_to("/user.php", "sellSkin").size(), 0u);
    // Without an action the lookup goes by endpoint alone, which is how a GET with no form fields
    // is found.
    EXPECT_EQ(http.requests_to("/shop.php").size(), 1u);
}

TEST_F(FakeClientTest, DelaysInPollsAndClockSeconds) {
    // A delay of two polls holds the answer back for two frames and delivers it in the third.
    http.script("/shop.php", FakeAnswer::ok("shop").delayed_polls(2));
    http.script("/settings.php", FakeAnswer::ok("settings").delayed_seconds(1.5));
    auto shop = send(http.get_text("https://h/shop.php"));
    auto settings = send(http.get_text("https://h/settings.php"));

    loop.frame();
    loop.frame();
    EXPECT_EQ(shop->done, 0);
    loop.frame();
    EXPECT_EQ(shop->done, 1);
    // A frame advances the loop's own time, not the manual clock. Three frames therefore bring the
    // settings answer no closer.
    EXPECT_EQ(settings->done, 0);
    clock.advance(1.4);
    loop.frame();
    EXPECT_EQ(settings->done, 0);
    // 1.4 seconds were short of the scripted 1.5; this last tenth reaches it, and the next poll
    // delivers.
    clock.advance(0.1);
    loop.frame();
    EXPECT_EQ(settings->done, 1);
    EXPECT_EQ(settings->response.body, "settings");
}

TEST_F(FakeClientTest, AnswersLaterThanTheDeadlineFailWhenItPasses) {
    // The scripted answer is a success, but it is due 90 seconds after the deadline, so the caller
    // must see the timeout and not the "{}".
    http.script("/user.php", "trickle", FakeAnswer::ok("{}").delayed_seconds(kRequestDeadlineSeconds + 90));
    http.script("/user.php", "stall", FakeAnswer::stall());
    http.script("/user.php", "slow", FakeAnswer::ok("slow but in time").delayed_seconds(kRequestDeadlineSeconds - 1));
    auto trickle = send(http.post_form(kUser, {{"action", "trickle"}}));
    auto stall = send(http.post_form(kUser, {{"action", "stall"}}));
    auto slow = send(http.post_form(kUser, {{"action", "slow"}}));

    // Half a second before the deadline the slow answer, due one second before it, has arrived,
    // while the other two requests are still open.
    clock.advance(kRequestDeadlineSeconds - 0.5);
    loop.frame();
    EXPECT_EQ(slow->response.body, "slow but in time");
    EXPECT_EQ(trickle->done + stall->done, 0);

    // The clock now stands exactly on the deadline, so reaching it is enough; it need not be
    // exceeded.
    clock.advance(0.5);
    loop.frame();
    for (const auto& late : {trickle, stall}) {
        ASSERT_EQ(late->done, 1);
        EXPECT_TRUE(late->response.failed);
        // Status 0 means that no HTTP answer was received, which sets a timeout apart from an
        // error sent by a server.
        EXPECT_EQ(late->response.status, 0);
        EXPECT_THAT(late->response.error, HasSubstr("deadline"));
    }
    EXPECT_EQ(http.in_flight(), 0u);
}

TEST_F(FakeClientTest, AnswerArrivesOnlyAfterAPollAndAFrame) {
    http.script("/user.php", FakeAnswer::ok("x"));
    auto a = send(http.post_form(kUser, {{"action", "create"}}));
    EXPECT_EQ(a->done, 0);  // never synchronously
    // This test calls the two halves of MainLoop::frame() separately, to show that poll() alone
    // never runs the code that waits for the answer.
    http.poll();
    EXPECT_EQ(a->done, 0);  // the task resumes in the scheduler's run
    loop.scheduler.run_due(1.0);
    EXPECT_EQ(a->done, 1);
}

TEST_F(FakeClientTest, FailuresGarbageAndPictures) {
    // Two pixels by one at four bytes each make the 8 bytes; the value 7 is arbitrary filler.
    auto texture = std::make_shared<const Texture>(Texture{2, 1, std::vector<std::uint8_t>(8, 7)});
    http.script("/down", FakeAnswer::connection_error("Couldn't resolve host name"));
    http.script("/garbage", FakeAnswer::garbage());
    http.script("/a.png", FakeAnswer::image(texture));
    // A plain body requested as an image goes through real decoding, unlike the ready texture
    // above, so it has to be a complete PNG.
    http.script("/b.png", FakeAnswer::ok(test_http::encode_picture(3, 2, test_http::PictureFormat::Png)));
    http.script("/c.png", FakeAnswer::garbage());

    auto down = send(http.get_text("https://h/down"));
    auto garbage = send(http.get_text("https://h/garbage"));
    auto a = send(http.get_image("https://h/a.png"));
    auto b = send(http.get_image("https://h/b.png"));
    auto c = send(http.get_image("https://h/c.png"));
    loop.frame();

    EXPECT_TRUE(down->response.failed);
    EXPECT_EQ(down->response.status, 0);
    EXPECT_EQ(down->response.error, "Couldn't resolve host name");
    // The same garbage answer succeeds for a text request, which takes any body, and fails for an
    // image request, which has to decode it.
    EXPECT_FALSE(garbage->response.failed);
    EXPECT_FALSE(garbage->response.body.empty());
    // Compares pointers: the caller gets the very texture that was scripted, not an equal copy.
    EXPECT_EQ(a->response.texture, texture);
    ASSERT_TRUE(b->response.texture);
    EXPECT_EQ(b->response.texture->width, 3);
    EXPECT_TRUE(c->response.failed);
    EXPECT_FALSE(c->response.texture);
}

TEST_F(FakeClientTest, AnswerForAGoneTaskIsDropped) {
    // One poll of delay makes the answer due in the second frame, well after the task set below is
    // gone.
    http.script("/user.php", FakeAnswer::ok("x").delayed_polls(1));
    {
        // The set owns the task, so leaving this block destroys it while the request is still
        // open. The slots it would write to die here too, and a late resume would write into dead
        // stack memory.
        TaskSet screen(loop.scheduler);
        HttpResponse out;
        int done = 0;
        screen.start(test_http::store_answer(http.post_form(kUser, {{"action", "getSquad"}}), &out, &done));
    }
    loop.frame();
    loop.frame();
    EXPECT_EQ(http.in_flight(), 0u);
    // The answer is still taken off the in-flight list, but it is counted as dropped because
    // nobody waits for it.
    EXPECT_EQ(http.dropped(), 1u);
}

}  // namespace
