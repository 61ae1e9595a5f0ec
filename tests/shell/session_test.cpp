// The session spine: identity, user fetch or creation, the first values of the main
// screen, the settings, and every way the start can fail.

#include "fixture.h"

namespace shell::testing {
namespace {

using Session = ShellTest;
using platform::http::FakeRequest;

// Picks the recorded requests to /user.php that carry this action and returns them as a list of
// its own. The client is a parameter because several tests put a new one into http for each round.
// An empty list is a result the tests use too: it proves that a request was not sent.
std::vector<FakeRequest> Posts(const platform::http::FakeHttpClient& http, std::string_view action) {
    return http.requests_to("/user.php", action);
}

// No identity is stored, so the start has to choose creation over fetching. What the answer holds
// must then reach the preferences, the balance label and the uncovered screen.
TEST_F(Session, FirstStartCreatesOneUserAndStoresItsIdentity) {
    ScriptSession(user_json("new-uid", "new-code"));
    Start();
    Run(2);

    auto creates = Posts(*http, "create");
    ASSERT_EQ(creates.size(), 1u);
    // The whole field list is compared: a creation carries the action alone, with no UID or code.
    EXPECT_EQ(creates[0].field_names(), std::vector<std::string>{"action"});
    EXPECT_TRUE(Posts(*http, "getUserData").empty());
    EXPECT_EQ(prefs->GetString("userUID", ""), "new-uid");
    EXPECT_EQ(prefs->GetString("userCode", ""), "new-code");
    // Set for a newly created user; the test with a stored identity expects false.
    EXPECT_TRUE(Main::shouldResetVcBalance);
    // The screen is uncovered and the balance shown.
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 12.50");
    EXPECT_EQ(http->requests_to("/settings.php").size(), 1u);
}

// Counts writes, to see that the identity is written in one transaction.
class CountingPreferences final : public platform::prefs::Preferences {
public:
    // Reads go straight to the inner store, so the session sees the same values as with plain
    // memory preferences.
    std::string GetString(std::string_view k, std::string_view d) const override { return inner.GetString(k, d); }
    int GetInt(std::string_view k, int d) const override { return inner.GetInt(k, d); }
    bool HasKey(std::string_view k) const override { return inner.HasKey(k); }
    // Notes the keys before passing the entries on, so a write that the inner store refuses is
    // counted as well.
    platform::Status SetMany(const std::vector<platform::prefs::Entry>& entries) override {
        std::vector<std::string> keys;
        for (const auto& e : entries) keys.push_back(e.key);
        writes.push_back(keys);
        return inner.SetMany(entries);
    }
    platform::Status DeleteKey(std::string_view k) override { return inner.DeleteKey(k); }
    platform::prefs::MemoryPreferences inner;
    // One element per SetMany call, holding its keys in the order given. Two keys saved together
    // appear as one element with two names, saved apart as two elements with one name each.
    std::vector<std::vector<std::string>> writes;
};

TEST_F(Session, NewIdentityIsWrittenInOneTransaction) {
    auto counting = std::make_shared<CountingPreferences>();
    // Handed over before Start, so that the session finds it when it saves the new identity.
    prefs_service = counting;
    ScriptSession();
    Start();
    Run(2);
    std::vector<std::vector<std::string>> identity_writes;
    // Keeps the writes that contain either key and ignores the rest, such as the best score.
    // Saving the two keys separately would give two elements here and fail the size check. Written
    // apart, they could also be left half stored if the start broke off in between.
    for (const auto& keys : counting->writes)
        if (std::find(keys.begin(), keys.end(), "userUID") != keys.end() ||
            std::find(keys.begin(), keys.end(), "userCode") != keys.end())
            identity_writes.push_back(keys);
    ASSERT_EQ(identity_writes.size(), 1u);
    EXPECT_EQ(identity_writes[0], (std::vector<std::string>{"userUID", "userCode"}));
}

TEST_F(Session, StoredIdentityFetchesTheUser) {
    StoredUser("u-1", "c0de-secret");
    ScriptSession();
    Start();
    Run(2);

    EXPECT_TRUE(Posts(*http, "create").empty());
    auto fetches = Posts(*http, "getUserData");
    ASSERT_EQ(fetches.size(), 1u);
    // The fetch proves who the player is with both stored values, and the order of the fields is
    // checked too.
    EXPECT_EQ(fetches[0].field_names(), (std::vector<std::string>{"action", "UID", "code"}));
    EXPECT_EQ(fetches[0].field("UID"), "u-1");
    EXPECT_EQ(fetches[0].field("code"), "c0de-secret");
    EXPECT_FALSE(Main::shouldResetVcBalance);
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    EXPECT_EQ(LabelText(Tagged("category_best_label")), "7");
    // The best score from the answer is copied to the preferences as a number; the default of -1
    // tells a missing key from a stored one.
    EXPECT_EQ(prefs->GetInt("highscore", -1), 7);
    EXPECT_TRUE(Tagged("category")->get_component<SelectCategory>()->enabled);
}

// An unknown user is not a failed start. The session goes on to create one, and the old identity
// has to be overwritten, or the next start would ask for the missing user again.
TEST_F(Session, UserNotFoundCreatesANewUserAndOverwritesTheIdentity) {
    StoredUser("old-uid", "old-code");
    // Scripted ahead of ScriptSession's ordinary answers, so that this is what the fetch receives.
    // The body is plain text, not JSON, and has to be recognised before anything tries to read it
    // as a user.
    http->script("/user.php", "getUserData", FakeAnswer::ok("userNotFound"));
    ScriptSession(user_json("fresh-uid", "fresh-code"));
    Start();
    Run(2);
    EXPECT_EQ(Posts(*http, "create").size(), 1u);
    EXPECT_EQ(prefs->GetString("userUID", ""), "fresh-uid");
    EXPECT_EQ(prefs->GetString("userCode", ""), "fresh-code");
    // The user held in memory must change along with the preferences, since later requests take
    // their identity from the session.
    EXPECT_EQ(UserControlller::currentUser.UID, "fresh-uid");
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    // Once right after the fetch, once after the creation.
    EXPECT_EQ(http->requests_to("/settings.php").size(), 2u);
    EXPECT_EQ(LabelText(Tagged("category_best_label")), "7");
    EXPECT_FALSE(LoadingShown());
}

// Half an identity counts as none: the fetch needs both values, so the start creates a user and
// replaces both keys, including the one that was there.
TEST_F(Session, OneStoredKeyAloneCreatesAUser) {
    for (const char* key : {"userUID", "userCode"}) {
        SCOPED_TRACE(key);
        // A fresh runtime per case; the statics of the first case do not matter here.
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
        http = std::make_shared<platform::http::FakeHttpClient>();
        // The new, empty store receives one key only. Its value "kept" must be gone at the end,
        // which shows that it was overwritten and not merely completed.
        ASSERT_TRUE(prefs->SetString(key, "kept"));
        ScriptSession(user_json("made-uid", "made-code"));
        Start();
        Run(2);
        EXPECT_EQ(Posts(*http, "create").size(), 1u);
        EXPECT_TRUE(Posts(*http, "getUserData").empty());
        EXPECT_EQ(prefs->GetString("userUID", ""), "made-uid");
        EXPECT_EQ(prefs->GetString("userCode", ""), "made-code");
        // Ends this round's runtime before the next round replaces the store and the client.
        Stop();
    }
}

TEST_F(Session, TheAccessCodeNeverReachesTheLog) {
    StoredUser("u-1", "c0de-secret");
    // The error text itself contains the code, so writing the transport's message to the log
    // unchanged would already fail the test.
    http->script("/user.php", "getUserData", FakeAnswer::connection_error("refused for code c0de-secret"));
    Start();
    Run(2);
    // With an empty log the loop below would have nothing to compare and would pass without
    // proving anything.
    ASSERT_FALSE(LogLines().empty());
    for (const auto& line : LogLines()) EXPECT_EQ(line.find("c0de-secret"), std::string::npos) << line;
}

// The bonus arrives as text and is judged by its value: "0.00" differs from "0" as text but is
// still nothing, and "0.5" must not be cut down to 0.
TEST_F(Session, DailyBonusEnablesTheButtonOnlyWhenPositive) {
    struct Case {
        const char* bonus;
        bool enabled;
    };
    // An unreadable bonus counts as none; the start goes on.
    for (Case c : {Case{"0", false}, Case{"0.00", false}, Case{"0.5", true}, Case{"soon", false}}) {
        SCOPED_TRACE(c.bonus);
        // A new client for each round, so that answers scripted for the previous bonus cannot be
        // served again.
        http = std::make_shared<platform::http::FakeHttpClient>();
        StoredUser();
        ScriptSession(user_json("u-1", "c0de-secret", std::string(R"("DailyBonus":")") + c.bonus + "\""));
        Start();
        // Read before any frames run: the button starts disabled and waits for the user's data.
        EXPECT_FALSE(Tagged("daily_bonus_button")->get_component<ui::Button>()->enabled());
        Run(2);
        EXPECT_EQ(Tagged("daily_bonus_button")->get_component<ui::Button>()->enabled(), c.enabled);
        EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
        Stop();
    }
}

TEST_F(Session, ReferralBonusIsCollectedAtStart) {
    StoredUser();
    ScriptSession(user_json("u-1", "c0de-secret", R"("PromoBonus":1)"));
    // A PromoBonus of 1 is the available state that makes the start ask; the answer's 2 is the
    // obtained state. The test passes through both.
    http->script("/user.php", "getPromoBonus", FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("PromoBonus":2)")));
    SetLanguage("English");
    Start();
    Run(2);

    auto bonus = Posts(*http, "getPromoBonus");
    ASSERT_EQ(bonus.size(), 1u);
    EXPECT_EQ(bonus[0].field_names(), (std::vector<std::string>{"action", "UID", "code"}));
    // The ad service is asked for the award once, after the server has agreed.
    EXPECT_EQ(ads->count("award 5 promo"), 1u);
    EXPECT_EQ(UserControlller::currentUser.PromoBonus, UserControlller::PromoBonusStatusEnum::OBTAINED);
    EXPECT_EQ(LabelText(At("SuccessNotification/Label")),
              "Referal bonus obtained because one of players used your promo-code.");
    EXPECT_EQ(At("SuccessNotification")->local_position(), kNotificationShown);
}

// The server has the last word: although the user's data announces a bonus, an error answer stops
// the award, leaves the status at available and tells the player why.
TEST_F(Session, RefusedReferralBonusAwardsNothing) {
    StoredUser();
    ScriptSession(user_json("u-1", "c0de-secret", R"("PromoBonus":1)"));
    http->script("/user.php", "getPromoBonus", FakeAnswer::ok(R"({"error":3})"));
    Start();
    Run(2);
    EXPECT_EQ(Posts(*http, "getPromoBonus").size(), 1u);
    // rfind with position 0 can match only at the start of the text, so npos means that the call
    // does not begin with "award". That catches an award of any amount, not just of 5.
    for (const auto& call : ads->calls()) EXPECT_EQ(call.rfind("award", 0), std::string::npos) << call;
    EXPECT_EQ(UserControlller::currentUser.PromoBonus, UserControlller::PromoBonusStatusEnum::AVAILABLE);
    EXPECT_EQ(LabelText(At("ErrorNotification/Label")), "Reward for promocode is non-available.");
}

// The second body says that the bonus is obtained but names no user. Looking at PromoBonus alone
// would accept it, so an answer has to be a complete user before anything is awarded.
TEST_F(Session, UnreadableReferralBonusAnswerAwardsNothing) {
    const std::pair<const char*, FakeAnswer> cases[] = {
        {"no JSON", FakeAnswer::garbage()},
        {"no identity", FakeAnswer::ok(R"({"PromoBonus":2})")},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        http = std::make_shared<platform::http::FakeHttpClient>();
        // Replaced each round, so the list of calls searched below holds this round's alone.
        ads = std::make_shared<platform::ads::FakeAdSdk>();
        StoredUser();
        http->script("/user.php", "getPromoBonus", answer);
        ScriptSession(user_json("u-1", "c0de-secret", R"("PromoBonus":1)"));
        Start();
        Run(2);
        EXPECT_EQ(Posts(*http, "getPromoBonus").size(), 1u);
        for (const auto& call : ads->calls()) EXPECT_EQ(call.rfind("award", 0), std::string::npos) << call;
        // The unreadable answer must not take the place of the user already loaded: the UID from
        // the fetch is still there.
        EXPECT_EQ(UserControlller::currentUser.UID, "u-1");
        EXPECT_NE(At("SuccessNotification")->local_position(), kNotificationShown);
        Stop();
    }
}

// Spending needs a positive amount and a connection. In "4O" the last character is the letter O,
// so the text is no number and must be spent neither as 40 nor as 4.
TEST_F(Session, CreditDebitIsSpentOnlyWhenPositiveAndConnected) {
    struct Case {
        const char* debit;
        bool connected;
        std::size_t spends;
    };
    for (Case c : {Case{"0", true, 0}, Case{"40", true, 1}, Case{"40", false, 0}, Case{"4O", true, 0}}) {
        SCOPED_TRACE(std::string(c.debit) + (c.connected ? " connected" : " not connected"));
        http = std::make_shared<platform::http::FakeHttpClient>();
        ads = std::make_shared<platform::ads::FakeAdSdk>();
        ads->set_connected(c.connected);
        // The offerwall panel connects at the start; here the connection does not come.
        ads->set_connect_succeeds(c.connected);
        StoredUser();
        ScriptSession(user_json("u-1", "c0de-secret", std::string(R"("VcDebit":")") + c.debit + "\""));
        Start();
        Run(2);
        EXPECT_EQ(ads->count("spend 40"), c.spends);
        // Looks for spends of any other amount: a "spend 4" or a "spend 0" would slip past the
        // count above.
        for (const auto& call : ads->calls()) {
            if (call != "spend 40") {
                EXPECT_EQ(call.rfind("spend", 0), std::string::npos) << call;
            }
        }
        // Holds in all four cases: neither a missing connection nor an unreadable debit may keep
        // the screen dimmed.
        EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
        Stop();
    }
}

TEST_F(Session, UnreadableBestScoreIsNotStoredAndTheStartGoesOn) {
    StoredUser();
    ScriptSession(user_json("u-1", "c0de-secret", R"("Highscore":"many")"));
    Start();
    Run(2);
    // The key must be absent, not 0, or a failed reading would look like a real best score. The
    // screen itself shows 0 and the rank that goes with it.
    EXPECT_FALSE(prefs->HasKey("highscore"));
    EXPECT_EQ(Main::highscore, 0);
    EXPECT_EQ(LabelText(Tagged("category_best_label")), "0");
    EXPECT_EQ(LabelText(Tagged("rank_name")), "Recruit");
    EXPECT_TRUE(Tagged("category")->get_component<SelectCategory>()->enabled);
    EXPECT_FALSE(LoadingShown());
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
}

TEST_F(Session, SettingsAreReadInTheInvariantCultureOnARussianDevice) {
    // Russian numbers use a decimal comma, while the server writes "92.5" with a point. Reading it
    // by the device's culture would fail or give another rate; only what the player sees follows
    // that culture.
    device_culture = platform::format::Culture::ru_RU();
    StoredUser();
    ScriptSession(user_json("u-1", "c0de-secret", R"("Balance":"2")"), settings_json("0", "92.5"));
    SetLanguage("Русский");
    Start();
    Run(2);
    EXPECT_EQ(Main::ad_limit, 0);
    EXPECT_FLOAT_EQ(Main::usdRate, 92.5f);
    ASSERT_TRUE(GetSettings::settings);
    // 2 dollars at 92.5 are 185 roubles. A whole amount is shown without decimals, unlike "937,50
    // RUB".
    EXPECT_EQ(LabelText(Tagged("balance")), "185 RUB");
}

TEST_F(Session, SettingsFailureDimsTheScreenAndShowsTheConnectionPanel) {
    StoredUser();
    ScriptSession();
    // Drops the ordinary answers again and puts back the user's alone, so that the settings are
    // the one thing that fails.
    http->clear_scripts();
    http->script("/user.php", "getUserData", FakeAnswer::ok(user_json()));
    http->script("/settings.php", FakeAnswer::http_status(500, "oops"));
    Start();
    Run(2);
    EXPECT_TRUE(Main::fade.get()->active_self());
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
    // Knowing the user is not enough to play: the categories stay disabled until the settings have
    // arrived as well.
    EXPECT_FALSE(Tagged("category")->get_component<SelectCategory>()->enabled);
    EXPECT_EQ(Main::usdRate, 0);
}

TEST_F(Session, ConnectionPanelMovesInOverHalfASecond) {
    StoredUser();
    http->script("/user.php", "getUserData", FakeAnswer::ok(user_json()));
    http->script("/settings.php", FakeAnswer::connection_error());
    Start();
    // The answer comes on the first frames; the panel is under way, not there yet.
    Run(0.25);
    EXPECT_NE(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
    // Together 0.75 s, which leaves room for the half-second slide and for the frames before the
    // answer came.
    Run(0.5);
    EXPECT_EQ(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
}

// Every way the start can fail ends on the connection panel with the overlay hidden, and
// its button starts the session again.
TEST_F(Session, EveryFailedStartShowsTheConnectionPanelAndRestarts) {
    // Stored selects the path, since with an identity the start fetches and without one it
    // creates. The action then says which request on that path gets the bad answer.
    struct Case {
        const char* name;
        bool stored;
        const char* action;  // the request that fails ("" for the settings)
        FakeAnswer answer;
        std::size_t settings_fetches;  // a failed creation fetches none; a failed fetch still does
    };
    const Case cases[] = {
        {"create unreachable", false, "create", FakeAnswer::connection_error(), 0},
        {"create unreadable", false, "create", FakeAnswer::garbage(), 0},
        {"create without identity", false, "create", FakeAnswer::ok(R"({"Balance":"1"})"), 0},
        {"fetch unreachable", true, "getUserData", FakeAnswer::http_status(502), 1},
        {"fetch unreadable", true, "getUserData", FakeAnswer::ok("<html>"), 1},
        {"fetch error answer", true, "getUserData", FakeAnswer::ok(R"({"error":2})"), 1},
        {"settings unreadable", true, "", FakeAnswer::ok("[1,2]"), 1},
        {"settings numbers", true, "", FakeAnswer::ok(settings_json("two", "75")), 1},
        {"settings without rate", true, "", FakeAnswer::ok(R"({"videosPerSession":"2"})"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http = std::make_shared<platform::http::FakeHttpClient>();
        // Has to be new each round: the restart at the end of a creation case stores an identity,
        // and with it the next case would fetch a user where it means to create one.
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
        if (c.stored) StoredUser();
        // The bad answer goes in before ScriptSession adds the good ones, so it is served first.
        if (*c.action)
            http->script("/user.php", c.action, c.answer);
        else
            http->script("/settings.php", c.answer);
        ScriptSession();
        Start();
        Run(2);
        EXPECT_EQ(http->requests_to("/settings.php").size(), c.settings_fetches);
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
        EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);

        // The next answers are good: the restart button runs the session again.
        http->clear_scripts();
        ScriptSession();
        // Taken after the failure, so the comparison below proves that the button sent new
        // requests and did not just hide the panel.
        const std::size_t before = http->requests().size();
        Tap(At("ConnectionProblem/RestartButton"));
        Run(2);
        EXPECT_GT(http->requests().size(), before);
        // Any place other than the shown one will do; where the panel goes is not fixed here.
        EXPECT_NE(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
        EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
        EXPECT_FALSE(LoadingShown());
        Stop();
    }
}

// The dimmed screen takes the taps meant for what it covers; panels above it keep theirs.
class DimmedScreen : public ShellTest {
protected:
    // The centre of the object's collider: where a player's finger lands on it.
    platform::Vec3 CanvasPoint(const char* path) const {
        // A path without an object and an object without a collider end the same way: the test is
        // marked as failed and the origin is returned, so the caller's tap lands at (0, 0).
        SceneObject* o = At(path);
        auto* collider = o ? o->get_component<ui::BoxCollider>() : nullptr;
        if (!collider) {
            ADD_FAILURE() << "no collider at " << path;
            return {};
        }
        ui::Rect r = collider->bounds();
        return {r.center_x(), r.center_y(), 0};
    }
    // Taps the canvas at a point instead of addressing the object, so whatever lies on top there
    // takes the tap. The result is the object that took it, which lets a test see that the button
    // was covered. The 0.35 s afterwards let a section switch finish.
    SceneObject* TapAt(const char* path) {
        platform::Vec3 p = CanvasPoint(path);
        SceneObject* hit = ui::tap(*runtime, p.x, p.y);
        Run(0.35);
        return hit;
    }
    bool ShopShown() const { return At("Sections/Shop")->active_self(); }
    static constexpr const char* kShopButton = "SideMenu/Grid/ShopButton";
};

TEST_F(DimmedScreen, TapsWaitUntilTheUserIsKnown) {
    StoredUser();
    // The settings and the rest are answered normally; only the user is late, which keeps the
    // screen dimmed long enough to try a tap.
    http->script("/user.php", "getUserData", FakeAnswer::ok(user_json()).delayed_polls(60));  // about a second of frames
    ScriptSession();
    Start();
    Run(0.5);
    // Makes sure that the screen is still dimmed. Without it the tap below might fail to open the
    // shop for some other reason, or come too late to mean anything.
    ASSERT_GT(SpriteAlpha(Main::fade), 0);
    // Says only that the button did not get the tap, not which object did.
    EXPECT_NE(TapAt(kShopButton), At(kShopButton));
    EXPECT_FALSE(ShopShown());

    Run(2);
    ASSERT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    EXPECT_EQ(TapAt(kShopButton), At(kShopButton));
    EXPECT_TRUE(ShopShown());
}

TEST_F(DimmedScreen, FadingOutFreesTheScreenAtOnce) {
    StoredUser();
    ScriptSession();
    Start();
    Run(2);
    // Dims a screen that is ready for play, so nothing but the fade can stand between the finger
    // and the button.
    Main::FadeScreen(0.7f);
    Run(0.5);
    EXPECT_NE(TapAt(kShopButton), At(kShopButton));
    EXPECT_FALSE(ShopShown());

    // No frame in between: the fade has only started.
    Main::FadeOutScreen();
    platform::Vec3 p = CanvasPoint(kShopButton);
    // The dimmer is still nearly at its full 0.7 when the tap comes, so what lets taps through
    // must change when the fade begins and not when its alpha reaches 0.
    EXPECT_EQ(ui::tap(*runtime, p.x, p.y), At(kShopButton));
    Run(0.35);
    EXPECT_TRUE(ShopShown());
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
}

TEST_F(DimmedScreen, ConnectionPanelRestartsOverTheDimmer) {
    StoredUser();
    http->script("/user.php", "getUserData", FakeAnswer::ok(user_json()));
    http->script("/settings.php", FakeAnswer::connection_error());
    Start();
    Run(2);
    ASSERT_EQ(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
    ASSERT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);
    // The same dimmer is tried from both sides: it keeps the tap from the shop button under it,
    // while the restart button of the panel above it gets its own.
    EXPECT_NE(TapAt(kShopButton), At(kShopButton));
    EXPECT_FALSE(ShopShown());

    http->clear_scripts();
    ScriptSession();
    EXPECT_EQ(TapAt("ConnectionProblem/RestartButton"), At("ConnectionProblem/RestartButton"));
    Run(2);
    EXPECT_NE(ConnectionPanel(), (platform::Vec3{0, 100, 0}));
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    // After a good restart the dimmer must let go again; if it still took taps at alpha 0, the
    // player would face a bright screen that does not react.
    EXPECT_EQ(TapAt(kShopButton), At(kShopButton));
    EXPECT_TRUE(ShopShown());
}

}  // namespace
}  // namespace shell::testing
