// Error answers and the two notification banners.

#include "fixture.h"

namespace shell::testing {
namespace {

// Drives the error and success banners through their static entry points and follows text and
// position over time. Each test begins with a known user and a scripted session, both set before
// Start because the scene uses them as it loads; the two seconds afterwards let that session
// finish. Banner timers run on the harness clock, so a test decides exactly how far a banner has
// come.
class Notifications : public ShellTest {
protected:
    void SetUp() override {
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
    SceneObject* ErrorPanel() const { return At("ErrorNotification"); }
};

// In the quiz scene the menu's screens are gone: their static operations log and skip.
TEST_F(Notifications, StaticOperationsWithTheirScreenGoneLogAndSkip) {
    ASSERT_TRUE(harness->load_scene("Game"));
    // Drops what the session and the scene change sent, so the list checked below can hold only
    // requests caused by the four static calls.
    http->clear_requests();
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::CASE_NON_AVAILABLE);
    SuccessHandler::ShowSuccess({SuccessHandler::SuccessEnum::DAILY_BONUS_GAINED});
    UserControlller::GetPromoBonus(5);
    Main::UpdateVcBalance(40);
    // A request started by one of the calls would need some frames to go out; checking at once
    // could miss it.
    Run(0.5);
    EXPECT_TRUE(http->requests().empty());
    for (const char* what : {"error 4: not on screen, skipped", "success 5: not on screen, skipped",
                             "promo bonus: not on screen, skipped", "credit mirror: not on screen, skipped"})
        EXPECT_TRUE(harness->logged(what)) << what;
}

TEST_F(Notifications, ErrorAnswersAreRecognisedByTheirOpening) {
    struct Case {
        const char* body;
        bool valid;
        const char* shown;  // the error panel's text afterwards ("" when nothing was shown)
    };
    // The judgement rests on the exact characters {"error": and they may stand anywhere, so the
    // text in the middle and the nested object are invalid too. A space before "error" or before
    // the colon breaks the match and the body passes as valid. Being invalid does not mean that
    // something is shown: the text, the nested object and the unknown code 99 leave the label
    // empty.
    const Case cases[] = {
        {R"({"error":4})", false, "Case is temporarily non-available."},
        {R"({"error": 4})", false, "Case is temporarily non-available."},
        {R"({"error":"CASE_NON_AVAILABLE"})", false, "Case is temporarily non-available."},
        {R"(answer {"error":4} in text)", false, ""},
        {R"({"user":{"error":4}})", false, ""},
        {R"({"error":99})", false, ""},
        {R"({ "error":4})", true, ""},
        {R"({"error" :4})", true, ""},
        {R"({"UID":"u-1"})", true, ""},
    };
    SetLanguage("English");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The label keeps its last message after the banner has left, so without this a case that
        // shows nothing would read the text of the case before.
        At("ErrorNotification/Label")->get_component<ui::Label>()->set_text("");
        // Puts the overlay up first, so that the check below can tell an answer that hides it from
        // one that leaves it alone.
        Main::ShowLoading();
        Run(0.5);
        EXPECT_EQ(ErrorsHandler::ResponseIsValid(c.body), c.valid);
        Run(0.5);
        EXPECT_EQ(LabelText(At("ErrorNotification/Label")), c.shown);
        // An error answer hides the overlay; anything else leaves it to its task.
        EXPECT_EQ(LoadingShown(), c.valid);
        // Together with the 0.5 s above this makes 4 s, enough for the banner's timer to run out
        // before the next case starts.
        Run(3.5);
    }
}

TEST_F(Notifications, SecondErrorReplacesTheTextAndLeavesWithTheFirstTimer) {
    SetLanguage("English");
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::INVALID_PROMO);
    Run(0.3);
    EXPECT_EQ(ErrorPanel()->local_position(), kNotificationShown);
    // The second error comes 2 s after the first, while the panel is still on screen; only the
    // text changes, and at once, with no frame in between.
    Run(1.7);
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::OWN_CODE_ENTERED);
    EXPECT_EQ(LabelText(At("ErrorNotification/Label")), "You entered your own promo.");
    Run(0.9);  // 2.9 s after the first
    EXPECT_EQ(ErrorPanel()->local_position(), kNotificationShown);
    Run(0.45);  // 3.35 s after the first: its timer has moved the panel out
    EXPECT_EQ(ErrorPanel()->local_position(), kNotificationParked);
    // Now 5.35 s after the first error and 3.35 s after the second, the same age at which the
    // first timer had already done its work.
    Run(2);  // the second timer moves the hidden panel again: nothing changes
    EXPECT_EQ(ErrorPanel()->local_position(), kNotificationParked);
}

// The language is read from the preferences at the moment of each call, so changing the stored
// value between two calls is enough and no scene reload is needed.
TEST_F(Notifications, EachNotificationIsShownInTheLanguageOfItsMoment) {
    SetLanguage("English");
    SuccessHandler::ShowSuccess({SuccessHandler::SuccessEnum::TRADE_LINK_SAVED});
    EXPECT_EQ(LabelText(At("SuccessNotification/Label")), "Your trade link was successfully saved.");
    SetLanguage("Русский");
    SuccessHandler::ShowSuccess({SuccessHandler::SuccessEnum::DAILY_BONUS_GAINED});
    EXPECT_EQ(LabelText(At("SuccessNotification/Label")), "Получена ежедневная награда.");
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::BAD_STEAM_SETTINGS);
    EXPECT_EQ(LabelText(At("ErrorNotification/Label")),
              "Проверьте STEAM: вероятно, есть временный трейд-бан или инвентарь скрыт");
    Run(0.3);
    EXPECT_EQ(At("SuccessNotification")->local_position(), kNotificationShown);
    // Brings the time since the calls to 3.4 s, past the timers of both banners, which run side by
    // side.
    Run(3.1);
    EXPECT_EQ(At("SuccessNotification")->local_position(), kNotificationParked);
    EXPECT_EQ(ErrorPanel()->local_position(), kNotificationParked);
}

TEST_F(Notifications, TablesHoldEveryCodeInOrderEvenAfterARestart) {
    // The server's nine codes, then the client's own (an answer refused for its size).
    ASSERT_EQ(ErrorsHandler::errorDescriptions.size(), 10u);
    ASSERT_EQ(SuccessHandler::successDescriptions.size(), 6u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(int(ErrorsHandler::errorDescriptions[i].key), i);
    EXPECT_EQ(ErrorsHandler::errorDescriptions[9].key, ErrorsHandler::ErrorsEnum::ANSWER_TOO_LARGE);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(int(SuccessHandler::successDescriptions[i].key), i);
    // A second main screen builds the tables again (not a second copy each start: a long
    // session starts many); the entries still answer.
    ASSERT_TRUE(runtime->load_scene(0));
    Run(2);
    EXPECT_EQ(ErrorsHandler::errorDescriptions.size(), 10u);
    EXPECT_EQ(SuccessHandler::successDescriptions.size(), 6u);
    SetLanguage("English");
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::USER_NOT_FOUND);
    EXPECT_EQ(LabelText(At("ErrorNotification/Label")), "User with these credentials not found.");
}

}  // namespace
}  // namespace shell::testing
