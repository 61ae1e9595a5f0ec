// The profile panel of the promo section: the saved trade link and its save.

#include "rewards_fixture.h"

namespace shell::testing {
namespace {

using Profile = RewardsTest;

// Checks the trade link's way between the user record, the input of the promo section and the
// saveProfile request. Opening the section copies a saved link into the input; saving posts the
// typed text, and the record takes the link once a good answer arrives. Failed saves must change
// neither the record nor the typed text, and a save in progress blocks another from either Enter
// or the button. The tests share one session across their cases, so they empty notification labels
// and count posts relative to earlier ones.
TEST_F(Profile, SavedLinkIsShownEachTimeThePanelOpens) {
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        const char* shown;  // the input after opening, when it held "typed" before
    };
    const Case cases[] = {
        {"saved", "https://trade.example/offer?partner=12&token=abcd", "https://trade.example/offer?partner=12&token=abcd"},
        {"absent", std::nullopt, ""},
        {"empty", "", "typed"},
    };
    StartPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPromo();
        // Planted text tells a cleared input from an untouched one: an absent link clears it to
        // "", while an empty saved link leaves "typed" standing.
        Input("trade_link_input")->set_value("typed");
        OpenHome();
        // The record is changed while the home section is shown, so the new link can reach the
        // input only through the reopening that follows.
        UserControlller::currentUser.TradeLink = c.saved;
        OpenPromo();
        EXPECT_EQ(Input("trade_link_input")->value(), c.shown);
    }
}

TEST_F(Profile, TypedLinkIsSentUnchangedAndSavedOnAGoodAnswer) {
    // The second link is full of characters that mean something in a form body or URL, and the
    // third has non-Latin letters; both must arrive as one unaltered field value. An empty link is
    // sent and saved like the others.
    const char* links[] = {
        "https://host/path?partner=7&token=T0k3n",
        "a&b=c+d#e%20f?g",
        "https://обмен.рф/путь?partner=1&token=тест",
        "",
    };
    StartPlayer();
    OpenPromo();
    for (const char* link : links) {
        SCOPED_TRACE(link);
        http->clear_scripts();
        // The link goes into the JSON without escaping, which works as long as no link in the list
        // holds a quote or a backslash.
        http->script("/user.php", "saveProfile",
                     FakeAnswer::ok(user_json("u-1", "c0de-secret", std::string(R"("TradeLink":")") + link + "\"")));
        // All four saves show the same success text, so a leftover from the previous one would
        // hide a missing notification.
        At("SuccessNotification/Label")->get_component<ui::Label>()->set_text("");
        // Posts add up over the loop and clearing the scripts doesn't reset them, hence the
        // comparison with the count before the tap.
        const std::size_t before = Posts("saveProfile").size();
        Input("trade_link_input")->set_value(link);
        Tap(Tagged("save_profile_button"));
        EXPECT_TRUE(LoadingShown());
        Run(1);

        auto posts = Posts("saveProfile");
        ASSERT_EQ(posts.size(), before + 1);
        EXPECT_EQ(posts.back().field_names(), (std::vector<std::string>{"UID", "code", "tradeLink", "action"}));
        EXPECT_EQ(posts.back().field("tradeLink"), link);
        EXPECT_EQ(posts.back().field("code"), "c0de-secret");
        EXPECT_EQ(UserControlller::currentUser.TradeLink, link);
        EXPECT_EQ(SuccessText(), "Your trade link was successfully saved.");
        EXPECT_FALSE(LoadingShown());
        Run(3.5);
    }
    // Sounds are never cleared here, so the four saves must add up to exactly four clicks, with
    // none from opening the section.
    EXPECT_EQ(audio->count("clickIn"), std::size(links));
}

TEST_F(Profile, RefusedOrFailedSaveKeepsTheRecordAndTheTypedText) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* error_shown;
    };
    const Case cases[] = {
        {"invalid link", FakeAnswer::ok(R"({"error":5})"), "Trade link is invalid. Please try another one."},
        {"link of another account", FakeAnswer::ok(R"({"error":6})"),
         "This trade link is already connected with another account."},
        {"connection error", FakeAnswer::connection_error("refused"), ""},
        {"HTTP 500", FakeAnswer::http_status(500, R"({"UID":"u-1"})"), ""},
        {"empty", FakeAnswer::ok(""), ""},
        {"undecodable", FakeAnswer::garbage(), ""},
        {"no identity", FakeAnswer::ok(R"({"TradeLink":"https://bad.example/x"})"), ""},
    };
    // The stored link differs from the one typed below, so the checks can tell a kept record from
    // an overwritten one. The HTTP 500 case carries the matching UID in its body: the status alone
    // must be enough to reject it.
    StartPlayer(user_json("u-1", "c0de-secret", R"("TradeLink":"https://old.example/t?partner=1&token=abcd")"));
    OpenPromo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http->clear_scripts();
        http->script("/user.php", "saveProfile", c.answer);
        Input("trade_link_input")->set_value("https://bad.example/x");
        Tap(Tagged("save_profile_button"));
        Run(1);
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(ErrorText(), c.error_shown);
        EXPECT_EQ(SuccessText(), "");
        EXPECT_EQ(UserControlller::currentUser.TradeLink, "https://old.example/t?partner=1&token=abcd");
        EXPECT_EQ(UserControlller::currentUser.Code, "c0de-secret");
        EXPECT_EQ(Input("trade_link_input")->value(), "https://bad.example/x");
        Run(3.5);
        At("ErrorNotification/Label")->get_component<ui::Label>()->set_text("");
    }
}

}  // namespace
}  // namespace shell::testing

namespace shell::testing {
namespace {

// Enter in the field submits to the same save as the button: while a save is on its way,
// neither a second Enter nor a tap on the button saves again.
TEST_F(Profile, EnterAndTheSaveButtonMakeOneSaveWhileItIsOnItsWay) {
    StartPlayer();
    OpenPromo();
    http->script("/user.php", "saveProfile",
                 FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("TradeLink":"https://t.example/?partner=1")"))
                     .delayed_polls(30));
    ui::TextInput* input = Input("trade_link_input");
    input->set_value("https://t.example/?partner=1");
    input->submit();
    input->submit();
    // Short enough for the delayed answer to be still outstanding, so the tap meets a running
    // save; the full second after it lets the answer in.
    Run(0.2);
    Tap(Tagged("save_profile_button"));
    Run(1);
    EXPECT_EQ(Posts("saveProfile").size(), 1u);
    // Answered: the next save is a new one.
    Tap(Tagged("save_profile_button"));
    Run(1);
    EXPECT_EQ(Posts("saveProfile").size(), 2u);
}

}  // namespace
}  // namespace shell::testing
