// The request helper for the player's actions: the form, the judged answer, the log line.

#include "fixture.h"
#include "shell/api.h"
#include "shell/net.h"

namespace shell::testing {
namespace {

using Outcome = net::ActionResult::Outcome;

// Runs net::PostAction against the scripted server and checks the three things it produces: the
// form that is sent, the judged result and the log line. Post wraps the call in a coroutine on the
// session object and steps the clock until it is done, so a test can treat it as a plain function.
// The scene must be started and the session finished first, because the component comes from the
// scene and the credentials from the session's user.
class PostActionTest : public ShellTest {
protected:
    // Runs one PostAction on the session object and returns what it gave.
    net::ActionResult Post(std::string action, net::ActionForm fields, net::AnswerChecks checks = {}) {
        net::ActionResult got;
        bool done = false;
        // The lambda captures nothing and takes its inputs by value, so the coroutine owns them
        // while it is suspended. The result and the flag come back through pointers to Post's
        // locals, so the task has to finish before Post returns.
        auto task = [](std::string action, net::ActionForm fields, net::AnswerChecks checks,
                       net::ActionResult* out, bool* done) -> platform::Task<void> {
            *out = co_await net::PostAction(Api::GenerateUrl(Api::urls.user), action, std::move(fields), checks);
            *done = true;
        };
        At("Session")->get_component<UserControlller>()->start_task(
            task(std::move(action), std::move(fields), checks, &got, &done));
        // Gives the HTTP poller time to deliver the answer; the done flag tells a finished call
        // from a default result.
        Run(0.2);
        EXPECT_TRUE(done);
        return got;
    }
};

TEST_F(PostActionTest, SendsTheFormInItsOrderWithThePlaceholdersFilled) {
    StoredUser();
    ScriptSession();
    Start();
    Run(1);
    http->script("/user.php", "spinRoulette", FakeAnswer::ok("{}"));
    // The placeholders are mixed in among ordinary fields on purpose: each must be filled where it
    // stands, not moved to the front or the end.
    Post("spinRoulette", {{"bid", "2"}, net::kCode, net::kAction, {"amount", "0.5"}, net::kUID});
    auto posts = http->requests_to("/user.php", "spinRoulette");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].fields, (platform::http::FormFields{{"bid", "2"},
                                                           {"code", "c0de-secret"},
                                                           {"action", "spinRoulette"},
                                                           {"amount", "0.5"},
                                                           {"UID", "u-1"}}));
}

TEST_F(PostActionTest, AFormWithoutTheCredentialsIsNotSent) {
    StoredUser();
    ScriptSession();
    Start();
    Run(1);
    // Forgets the session's own requests, so that an empty list at the end means Post sent
    // nothing.
    http->clear_requests();
    http->script("/user.php", "sellSkin", FakeAnswer::ok("{}"));
    // The first form lacks the code and the second the UID; either gap alone stops the request.
    // The server would have answered "{}", so Failed cannot come from its side.
    for (const net::ActionForm& form : {net::ActionForm{net::kAction, net::kUID}, net::ActionForm{net::kCode, net::kAction}}) {
        auto result = Post("sellSkin", form);
        EXPECT_EQ(result.outcome, Outcome::Failed);
    }
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(PostActionTest, JudgesTheAnswerAndLogsTheOutcome) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        net::AnswerChecks checks;
        Outcome outcome;
        std::optional<ErrorsHandler::ErrorsEnum> error;
        const char* logged;
    };
    // A status of 500 fails even with a readable record in the body. A refusal whose code is no
    // number still counts as Refused, but has no error value and is logged with "?". With
    // kNoChecks, an empty answer and a refusal both pass as Answered.
    const Case cases[] = {
        {"record", FakeAnswer::ok(R"({"ID":"1"})"), {}, Outcome::Answered, {}, "sellSkin: answered"},
        {"empty", FakeAnswer::ok(""), {}, Outcome::Empty, {}, "sellSkin: empty answer"},
        {"refused", FakeAnswer::ok(R"({"error":3})"), {}, Outcome::Refused, ErrorsHandler::ErrorsEnum::PROMO_NON_AVAILABLE,
         "sellSkin: refused with error 3"},
        {"unreadable refusal", FakeAnswer::ok(R"({"error":"x"})"), {}, Outcome::Refused, {}, "sellSkin: refused with error ?"},
        {"connection", FakeAnswer::connection_error("no route"), {}, Outcome::Failed, {}, "sellSkin: no route"},
        {"status", FakeAnswer::http_status(500, R"({"ID":"1"})"), {}, Outcome::Failed, {}, "sellSkin: "},
        {"empty unchecked", FakeAnswer::ok(""), net::kNoChecks, Outcome::Answered, {}, "sellSkin: answered"},
        {"refusal unchecked", FakeAnswer::ok(R"({"error":3})"), net::kNoChecks, Outcome::Answered, {},
         "sellSkin: answered"},
    };
    StoredUser();
    ScriptSession();
    Start();
    Run(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http->clear_scripts();
        http->script("/user.php", "sellSkin", c.answer);
        // Several cases log the same text, so only lines written after this point may count for
        // the current one.
        const std::size_t lines_before = LogLines().size();
        auto result = Post("sellSkin", {net::kUID, net::kCode, net::kAction, {"skinId", "17"}}, c.checks);
        EXPECT_EQ(result.outcome, c.outcome);
        // The result converts to true for Answered alone; an empty answer is false as well.
        EXPECT_EQ(bool(result), c.outcome == Outcome::Answered);
        EXPECT_EQ(result.error, c.error);
        bool found = false;
        for (std::size_t i = lines_before; i < LogLines().size(); ++i)
            found = found || LogLines()[i].find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << "no log line with \"" << c.logged << "\"";
    }
    // A refusal was shown to the player.
    EXPECT_EQ(At("ErrorNotification")->local_position(), kNotificationShown);
}

}  // namespace
}  // namespace shell::testing
