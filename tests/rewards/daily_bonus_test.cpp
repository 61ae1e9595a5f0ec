// The daily bonus button of the top bar.

#include "rewards_fixture.h"

namespace shell::testing {
namespace {

using DailyBonus = RewardsTest;

// Drives the daily bonus button from tap to answer against a scripted HTTP client, in a session
// whose user record has the bonus due. The answer is scripted before the tap, and running time
// lets it arrive; the tests then compare the request sent, the user record, the button, the labels
// and the sounds. A good answer takes over the balance and disables the button, while a failed one
// must leave both as they were.
const std::string kBonusDue = R"("DailyBonus":"1")";

TEST_F(DailyBonus, CollectedBonusShowsTheNewBalanceAndDisablesTheButton) {
    http->script("/user.php", "getDailyBonus",
                 FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("Balance":"13.5","DailyBonus":"0")")));
    StartPlayer(user_json("u-1", "c0de-secret", kBonusDue));
    ASSERT_TRUE(ButtonOf("daily_bonus_button")->enabled());
    // Sounds from the start are dropped, because the check at the end compares the whole list,
    // order included.
    audio->played.clear();

    Tap(Tagged("daily_bonus_button"));
    EXPECT_TRUE(LoadingShown());
    Run(1);

    auto posts = Posts("getDailyBonus");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field_names(), (std::vector<std::string>{"UID", "code", "action"}));
    EXPECT_EQ(UserControlller::currentUser.Balance, "13.5");
    EXPECT_FALSE(ButtonOf("daily_bonus_button")->enabled());
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 13.50");
    EXPECT_EQ(audio->played, (std::vector<std::string>{"click", "coin"}));
    EXPECT_EQ(SuccessText(), "You've just gained daily bonus.");
}

TEST_F(DailyBonus, SecondTapBeforeTheAnswerSendsNothingMore) {
    // The fields added to the first answer name a balance but no bonus state, and the button must
    // still end up disabled. The 409 queued behind it would meet a second request, which must not
    // come.
    http->script("/user.php", "getDailyBonus", FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("Balance":"13.5")")));
    http->script("/user.php", "getDailyBonus", FakeAnswer::http_status(409, "dailyBonusNotDue"));
    StartPlayer(user_json("u-1", "c0de-secret", kBonusDue));
    Tap(Tagged("daily_bonus_button"));
    Tap(Tagged("daily_bonus_button"));  // the same intent: the collection is still on its way
    Run(1);
    EXPECT_EQ(Posts("getDailyBonus").size(), 1u);
    EXPECT_FALSE(ButtonOf("daily_bonus_button")->enabled());
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(UserControlller::currentUser.Balance, "13.5");
}

TEST_F(DailyBonus, RefusedOrFailedCollectionKeepsTheButtonEnabled) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* error_shown;
    };
    const Case cases[] = {
        {"error answer", FakeAnswer::ok(R"({"error":2})"), "User with these credentials not found."},
        {"connection error", FakeAnswer::connection_error("refused"), ""},
        {"HTTP 409", FakeAnswer::http_status(409, "dailyBonusNotDue"), ""},
        {"empty", FakeAnswer::ok(""), ""},
        {"undecodable", FakeAnswer::garbage(), ""},
        {"no identity", FakeAnswer::ok(R"({"Balance":"99"})"), ""},
    };
    // One session serves all the cases, so a failure that disabled the button would also spoil the
    // next tap. The answer without identity offers a balance of 99, yet the record has to stay at
    // 12.5.
    StartPlayer(user_json("u-1", "c0de-secret", kBonusDue));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http->clear_scripts();
        http->script("/user.php", "getDailyBonus", c.answer);
        audio->played.clear();
        Tap(Tagged("daily_bonus_button"));
        Run(1);
        EXPECT_TRUE(ButtonOf("daily_bonus_button")->enabled());
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(ErrorText(), c.error_shown);
        EXPECT_EQ(SuccessText(), "");
        EXPECT_EQ(audio->count("coin"), 0u);
        EXPECT_EQ(UserControlller::currentUser.Balance, "12.5");
        EXPECT_EQ(LabelText(Tagged("balance")), "$ 12.50");
        Run(3.5);
        // Emptied by hand so that the message of the first case can't be taken for one from the
        // next, which expects none.
        At("ErrorNotification/Label")->get_component<ui::Label>()->set_text("");
    }
}

}  // namespace
}  // namespace shell::testing
