// The credit account on the menu screen: the SDK's balance shown in the credit label and
// mirrored to the server, a new player's credits spent, the server's debit settled, and
// the offerwall behind its button.

#include "../shell/fixture.h"
#include "ads/offerwall_panel.h"

namespace shell::testing {
namespace {

using ads::OfferwallPanel;
using platform::http::FakeRequest;

class Credits : public ShellTest {
protected:
    std::string CreditLabel() const { return LabelText(Tagged("qx_credit_balance")); }
    void ShowCredits(const std::string& text) {
        Tagged("qx_credit_balance")->get_component<ui::Label>()->set_text(text);
    }
    std::vector<FakeRequest> Mirrors() const { return http->requests_to("/user.php", "updateVcBalance"); }
    std::vector<FakeRequest> Resets() const { return http->requests_to("/user.php", "resetVcDebit"); }
    ui::Button* OfferwallButton() const { return Tagged("offerwall_button")->get_component<ui::Button>(); }
    std::string ErrorText() const { return LabelText(At("ErrorNotification/Label")); }
    void TapMenu() { Tap(At("SideMenu/Grid/HomeButton")); }
    // A returning player whose session is up, with the SDK connecting at the start.
    void StartKnownPlayer(int sdk_balance, const std::string& user = user_json()) {
        StoredUser();
        ScriptSession(user);
        http->script("/user.php", "updateVcBalance", FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("VcBalance":"mirrored")")));
        http->script("/user.php", "resetVcDebit", FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("VcDebit":"0")")));
        ads->set_balance(sdk_balance);
        Start();
        Run(1);
    }
};

TEST_F(Credits, ChangedBalanceIsShownAndMirroredOnce) {
    SetLanguage("English");
    StartKnownPlayer(25);

    EXPECT_EQ(CreditLabel(), "25");
    auto mirrors = Mirrors();
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors[0].field("UID"), "u-1");
    EXPECT_EQ(mirrors[0].field("code"), "c0de-secret");
    EXPECT_EQ(mirrors[0].field("balance"), "25");
    EXPECT_EQ(UserControlller::currentUser.VcBalance, "mirrored");

    // Every menu tap asks again; the same balance sends nothing.
    TapMenu();
    Run(1);
    EXPECT_EQ(ads->count("request_balance"), 2u);
    EXPECT_EQ(Mirrors().size(), 1u);

    // A changed one is shown and mirrored.
    ads->set_balance(31);
    TapMenu();
    Run(1);
    EXPECT_EQ(CreditLabel(), "31");
    ASSERT_EQ(Mirrors().size(), 2u);
    EXPECT_EQ(Mirrors()[1].field("balance"), "31");
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(Credits, NothingIsSentBeforeTheUserIsKnown) {
    // A first start: the SDK answers the balance while "create" is still on its way.
    ads->set_connected(true);
    ads->set_balance(40);
    http->script("/user.php", "create", FakeAnswer::ok(user_json("new-uid", "new-code")).delayed_polls(10));
    http->script("/settings.php", FakeAnswer::ok(settings_json()));
    http->script("/user.php", FakeAnswer::ok(R"({"error":2})"));
    SetLanguage("English");
    Start();
    Run(1);

    EXPECT_EQ(ads->count("request_balance"), 1u);
    EXPECT_EQ(CreditLabel(), "0");
    EXPECT_TRUE(Mirrors().empty());
    EXPECT_TRUE(Resets().empty());
    EXPECT_EQ(ads->count("spend 40"), 0u);
    EXPECT_EQ(ErrorText(), "");
    ASSERT_TRUE(Main::shouldResetVcBalance);

    // The next balance answer, after the creation, empties the new player's SDK account.
    http->script("/user.php", "resetVcDebit", FakeAnswer::ok(user_json("new-uid", "new-code")));
    TapMenu();
    Run(1);
    EXPECT_EQ(ads->count("spend 40"), 1u);
    EXPECT_EQ(ads->balance(), 0);
    EXPECT_EQ(Resets().size(), 1u);
    EXPECT_FALSE(Main::shouldResetVcBalance);
}

TEST_F(Credits, NewPlayersCreditsAreSpentAndTheDebitClearedWhateverTheLabelShows) {
    struct Case {
        const char* shown;     // the credit label before the spend answer
        std::size_t mirrors;   // "updateVcBalance" posts of 0 that follow
    };
    for (const Case c : {Case{"0", 0}, Case{"40", 1}}) {
        SCOPED_TRACE(c.shown);
        // The SDK does not connect: the only balance answers are the ones the test asks for.
        ads = std::make_shared<platform::ads::FakeAdSdk>();
        ads->set_connect_succeeds(false);
        ads->set_balance(40);
        http = std::make_shared<platform::http::FakeHttpClient>();
        ScriptSession(user_json("new-uid", "new-code"));
        http->script("/user.php", "updateVcBalance", FakeAnswer::ok(user_json("new-uid", "new-code")));
        http->script("/user.php", "resetVcDebit", FakeAnswer::ok(user_json("new-uid", "new-code")));
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
        Main::shouldResetVcBalance = false;
        Start();
        Run(1);
        ASSERT_TRUE(Main::shouldResetVcBalance);
        ShowCredits(c.shown);

        TapMenu();
        Run(1);
        EXPECT_EQ(ads->count("spend 40"), 1u);
        EXPECT_EQ(CreditLabel(), "0");
        ASSERT_EQ(Mirrors().size(), c.mirrors);
        if (c.mirrors) {
            EXPECT_EQ(Mirrors()[0].field("balance"), "0");
        }
        EXPECT_EQ(Resets().size(), 1u);
        Stop();
    }
}

TEST_F(Credits, DebitRecordedByTheServerIsSpentShownAndCleared) {
    ads->set_connected(true);
    StartKnownPlayer(12, user_json("u-1", "c0de-secret", R"("VcDebit":"5")"));

    EXPECT_EQ(ads->count("spend 5"), 1u);
    EXPECT_EQ(CreditLabel(), "7");
    ASSERT_FALSE(Mirrors().empty());
    EXPECT_EQ(Mirrors().back().field("balance"), "7");
    const std::size_t mirrors = Mirrors().size();
    auto resets = Resets();
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].field("UID"), "u-1");
    EXPECT_EQ(resets[0].field("code"), "c0de-secret");
    EXPECT_FALSE(resets[0].has_field("balance"));

    // A spend answer that leaves the label as it is still clears the debit.
    ads->spend(0);
    Run(1);
    EXPECT_EQ(Mirrors().size(), mirrors);
    EXPECT_EQ(Resets().size(), 2u);
}

TEST_F(Credits, AwardAnswerIsShownAndMirrored) {
    http->script("/user.php", "getPromoBonus", FakeAnswer::ok(user_json()));
    StartKnownPlayer(3, user_json("u-1", "c0de-secret", R"("PromoBonus":1)"));
    // The referral bonus was collected on the way up.
    Run(1);
    EXPECT_EQ(ads->count("award 5 promo"), 1u);
    EXPECT_EQ(CreditLabel(), "8");
    ASSERT_FALSE(Mirrors().empty());
    EXPECT_EQ(Mirrors().back().field("balance"), "8");
}

TEST_F(Credits, SdkFailuresAreLoggedAndLeaveLabelAndServerAlone) {
    StartKnownPlayer(3);
    ASSERT_EQ(CreditLabel(), "3");
    const std::size_t mirrors = Mirrors().size();

    ads->set_balance(9);
    ads->fail_next_balance("balance service busy");
    TapMenu();
    Run(1);
    ads->fail_next_award("award declined");
    ads->award(5);
    Run(1);

    EXPECT_EQ(CreditLabel(), "3");
    EXPECT_EQ(Mirrors().size(), mirrors);
    EXPECT_TRUE(harness->logged("balance service busy"));
    EXPECT_TRUE(harness->logged("award declined"));
}

TEST_F(Credits, MirrorAnswersThatAreNoUserRecordKeepTheRecord) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* error_shown;
    };
    const Case cases[] = {
        {"connection error", FakeAnswer::connection_error("refused"), ""},
        {"HTTP 500", FakeAnswer::http_status(500, "oops"), ""},
        {"empty", FakeAnswer::ok(""), ""},
        {"garbage", FakeAnswer::garbage(), ""},
        {"no identity", FakeAnswer::ok(R"({"VcBalance":"3"})"), ""},
        {"error answer", FakeAnswer::ok(R"({"error":2})"), "User with these credentials not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http = std::make_shared<platform::http::FakeHttpClient>();
        ads = std::make_shared<platform::ads::FakeAdSdk>();
        SetLanguage("English");
        StoredUser();
        ScriptSession();
        http->script("/user.php", "updateVcBalance", c.answer);
        ads->set_balance(3);
        Start();
        Run(1);

        EXPECT_EQ(CreditLabel(), "3");
        ASSERT_EQ(Mirrors().size(), 1u);
        EXPECT_EQ(UserControlller::currentUser.VcBalance, "0");
        EXPECT_EQ(ErrorText(), c.error_shown);
        // A failed mirror is not sent again for the same balance.
        TapMenu();
        Run(1);
        EXPECT_EQ(Mirrors().size(), 1u);
        Stop();
    }
}

// --- the offerwall ---------------------------------------------------------------------------

TEST_F(Credits, OfferwallButtonIsEnabledOnlyByOfferwallContent) {
    ads->set_ready_follows("offerwall_placement", false);
    StartKnownPlayer(0);
    EXPECT_EQ(ads->count("create_placement offerwall_placement"), 1u);
    EXPECT_EQ(ads->count("request_content offerwall_placement"), 1u);
    EXPECT_FALSE(OfferwallButton()->enabled());

    // Another placement's content says nothing about the offerwall's.
    auto other = ads->create_placement("free_case");
    other->request_content();
    Run(1);
    ASSERT_TRUE(other->is_content_ready());
    EXPECT_FALSE(OfferwallButton()->enabled());
    Tap(Tagged("offerwall_button"));
    EXPECT_EQ(ads->count("show_content offerwall_placement"), 0u);

    ads->set_ready_follows("offerwall_placement", true);
    OfferwallPanel::offerwallPlacement->request_content();
    Run(1);
    EXPECT_TRUE(OfferwallButton()->enabled());
}

TEST_F(Credits, TapShowsOnlyReadyContentAndDismissalRenews) {
    StartKnownPlayer(0);
    ASSERT_TRUE(OfferwallButton()->enabled());
    Tap(Tagged("offerwall_button"));
    EXPECT_EQ(ads->count("show_content offerwall_placement"), 1u);
    ASSERT_NE(ads->showing(), nullptr);

    // Shown content is used up: the button stays enabled, but a tap shows nothing.
    Tap(Tagged("offerwall_button"));
    EXPECT_EQ(ads->count("show_content offerwall_placement"), 1u);

    // Closing it asks for the balance and a new offerwall placement with content.
    ads->clear_calls();
    ads->set_balance(15);  // a task was completed
    ASSERT_TRUE(ads->dismiss_showing());
    Run(1);
    EXPECT_EQ(ads->count("request_balance"), 1u);
    EXPECT_EQ(ads->count("create_placement offerwall_placement"), 1u);
    EXPECT_EQ(ads->count("request_content offerwall_placement"), 1u);
    EXPECT_EQ(CreditLabel(), "15");
    Tap(Tagged("offerwall_button"));
    EXPECT_EQ(ads->count("show_content offerwall_placement"), 1u);
}

TEST_F(Credits, DismissalOfAnotherPlacementRefreshesToo) {
    StartKnownPlayer(0);
    auto other = ads->create_placement("free_case");
    other->request_content();
    Run(1);
    other->show_content();
    ads->clear_calls();
    ASSERT_TRUE(ads->dismiss_showing());
    Run(1);
    EXPECT_EQ(ads->count("request_balance"), 1u);
    EXPECT_EQ(ads->count("create_placement offerwall_placement"), 1u);
}

TEST_F(Credits, NoHandlerRunsWhileThePanelIsInactive) {
    StartKnownPlayer(2);
    SceneObject* panel = At("TopBar");
    panel->set_active(false);
    ads->clear_calls();
    ads->award(5);
    auto other = ads->create_placement("free_case");
    other->request_content();
    Run(1);
    other->show_content();
    ads->dismiss_showing();
    Run(1);
    EXPECT_EQ(CreditLabel(), "2");
    EXPECT_EQ(ads->count("request_balance"), 0u);
    EXPECT_EQ(ads->count("create_placement offerwall_placement"), 0u);

    // Active again while connected: the connect-success step runs at once.
    panel->set_active(true);
    EXPECT_EQ(ads->count("request_balance"), 1u);
    EXPECT_EQ(ads->count("connect"), 0u);
    Run(1);
    EXPECT_EQ(CreditLabel(), "7");
}

}  // namespace
}  // namespace shell::testing
