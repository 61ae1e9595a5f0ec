// Money, the balance label, the rank bar and the loading overlay.

#include "fixture.h"

namespace shell::testing {
namespace {

// Checks what the main screen displays: money texts, the balance, rank and credit labels, the rank
// bar and the loading overlay. Each test starts from a stored user whose scripted session has
// already been answered. Where a test needs other data it writes the game's statics, such as
// Main::usdRate and UserControlller::currentUser, and then calls the display function directly.
// Tweens and coroutines advance only with the manual clock, so a Run must come before their result
// is read, and its length decides whether an effect is seen midway or finished. Cases within one
// test share those statics; the ShellTest constructor resets them between tests.
class Display : public ShellTest {
protected:
    // A started main screen whose session has finished.
    void SetUp() override {
        // The stored identity and the scripted answers have to exist before Start, because loading
        // the scene sets the session going.
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
};

// The value is always in dollars; the language picks the currency and the separators, and only
// roubles use the rate: 12.5 x 75.5 = 943.75. "N" drops the decimals of a whole amount ("$ 100")
// but otherwise shows two, while "N0" rounds to whole units, so 1234.5 becomes 1,235. The short
// form starts strictly above 10000, which is why 10000 is still written in full.
TEST_F(Display, MoneyIsShownInDollarsOrRoubles) {
    struct Case {
        const char* language;
        float rate;
        const char* value;
        const char* format;
        bool shortOutput;
        const char* shown;
    };
    const Case cases[] = {
        {"English", 75, "12345.6", "N", true, "$ 12.3k"},
        {"English", 75, "12.5", "N", false, "$ 12.50"},
        {"English", 75, "100", "N", false, "$ 100"},
        {"Русский", 75, "2", "N", false, "150 RUB"},
        {"Русский", 75.5f, "12.5", "N", false, "943,75 RUB"},
        {"Русский", 100, "150", "N", true, "15k RUB"},
        {"English", 75, "10000", "N", true, "$ 10,000"},
        {"English", 75, "1234.5", "N0", false, "$ 1,235"},
        {"Русский", 75, "20", "N0", false, "1\u00A0500 RUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.value + " " + c.format + (c.shortOutput ? " short" : ""));
        SetLanguage(c.language);
        // Replaces the rate of 75 that the scripted settings answer delivered.
        Main::usdRate = c.rate;
        auto shown = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(c.value), c.format, c.shortOutput);
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, c.shown);
        // The balance label shows money in the short form with two decimals.
        if (c.shortOutput && std::string_view(c.format) == "N") {
            UserControlller::currentUser.Balance = c.value;
            Main::UpdateBalance();
            EXPECT_EQ(LabelText(Tagged("balance")), c.shown);
        }
    }
}

// The boundaries of the money display in both languages: the short form's threshold, the
// 32-bit limit the truncation step used to overflow (about $23.2 M at 92.5), the largest
// amounts the server holds (10^12 dollars), and rouble amounts that single precision gets wrong.
TEST_F(Display, MoneyBoundariesInBothLanguages) {
    // Russian digit groups are separated by a no-break space, so an expected text typed with plain
    // spaces would not match.
    const std::string nb = "\u00A0";
    struct Case {
        const char* language;
        const char* value;
        const char* format;
        bool shortOutput;
        std::string shown;
    };
    // The short form's figures follow the device culture, not the game language. That is why the
    // Russian rows have a comma as the group separator in "2,147M RUB", while the full form groups
    // with no-break spaces and uses the comma for decimals.
    const Case cases[] = {
        {"English", "10000.01", "N", true, "$ 10,000.01"},  // truncates to 10000: not above it
        {"English", "10001", "N", true, "$ 10k"},
        {"English", "23216110", "N", true, "$ 23M"},
        {"English", "1000000000000", "N", false, "$ 1,000,000,000,000"},
        {"English", "999999999.99", "N", false, "$ 999,999,999.99"},
        {"English", "0.005", "N", false, "$ 0.01"},
        {"Русский", "108.1", "N", true, "9" + nb + "999,25 RUB"},  // 9999.25: the full form
        {"Русский", "108.12", "N", true, "10k RUB"},
        {"Русский", "23216110", "N", true, "2,147M RUB"},  // 2 147 490 175: past the 32-bit range
        {"Русский", "100000000", "N", true, "9,249M RUB"},  // the step is single precision: 9 249 999 872
        {"Русский", "1000000000000", "N", false, "92" + nb + "500" + nb + "000" + nb + "000" + nb + "000 RUB"},
        {"Русский", "12345.5", "N", false, "1" + nb + "141" + nb + "958,75 RUB"},  // ,80 in single precision
        {"Русский", "10810810.81", "N", false, "999" + nb + "999" + nb + "999,93 RUB"},  // ...,925 rounds up
        {"Русский", "12345.5", "N0", false, "1" + nb + "141" + nb + "959 RUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.value + " " + c.format + (c.shortOutput ? " short" : ""));
        SetLanguage(c.language);
        Main::usdRate = 92.5f;
        auto shown = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(c.value), c.format, c.shortOutput);
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, c.shown);
        // The label is compared only for short cases, since it uses the short form itself and
        // would differ from a full text above the threshold.
        if (c.shortOutput) {
            UserControlller::currentUser.Balance = c.value;
            Main::UpdateBalance();
            EXPECT_EQ(LabelText(Tagged("balance")), c.shown);
        }
    }
}

// Every rouble amount up to 10^9 is right to the kopeck: checked against whole-number
// arithmetic (cents x rate in hundredths, rounded half up to kopecks) over amounts spread
// across the range, at a few rates.
TEST_F(Display, RoubleAmountsAreExactToTheKopeck) {
    SetLanguage("Русский");
    // Puts a separator before a digit when the digits left, itself included, are a multiple of
    // three. For 1141958 that is at index 1 (six left) and index 4 (three left), giving 1 141 958.
    // The i > 0 test stops a six-digit number from starting with a separator.
    auto grouped = [](std::int64_t whole) {
        std::string digits = std::to_string(whole), out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
            out += digits[i];
        }
        return out;
    };
    // A fixed start value yields the same amounts on every run, so a failure can be repeated. The
    // state carries on from one rate to the next, and its unsigned overflow simply wraps.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Each rate is given twice: as the float the game holds and in whole hundredths for the check.
    // 75.37 has no exact float, so the expected amounts must not be derived from the float.
    for (const auto& [rate, hundredths] : {std::pair{92.5f, 9250}, std::pair{75.37f, 7537}, std::pair{100.f, 10000}}) {
        Main::usdRate = rate;
        const std::int64_t max_cents = 100'000'000'000'000 / hundredths;  // 10^9 roubles in cents
        for (int i = 0; i < 400; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The first round tests the upper end itself; the remainder keeps later amounts below
            // it. The shift discards the low bits, which vary least in this kind of generator.
            const std::int64_t cents = i == 0 ? max_cents : std::int64_t((state >> 11) % std::uint64_t(max_cents));
            // Cents below ten need the padding: 5 cents must be written "0.05", not "0.5".
            const std::string value = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                                      std::to_string(cents % 100);
            // Cents times hundredths gives ten-thousandths of a rouble, and adding 50 before
            // dividing by 100 rounds half a kopeck up. For $10810810.81 at 92.5 that is 1081081081
            // x 9250 = 9999999999250, then 99999999993 kopecks, shown as 999 999 999,93.
            const std::int64_t ten_thousandths = cents * hundredths;
            const std::int64_t kopecks = (ten_thousandths + 50) / 100;
            std::string expected = grouped(kopecks / 100);
            // Whole roubles carry no decimals, and a single-digit kopeck count gets a leading
            // zero, as in ",05".
            if (kopecks % 100 != 0) expected += "," + std::string(kopecks % 100 < 10 ? "0" : "") + std::to_string(kopecks % 100);
            auto shown = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(value), "N", false);
            ASSERT_TRUE(shown) << value;
            // An assertion rather than an expectation, so the first wrong amount ends the test
            // instead of reporting hundreds more.
            ASSERT_EQ(*shown, expected + " RUB") << value << " at " << rate;
        }
    }
}

TEST_F(Display, AmountsThatAreNoNumbersAreRefused) {
    // Input is read with a decimal point only, so "12,5" is refused, not taken as 12.5 or 125.
    for (const char* value : {"", "12,5", "abc"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(UtilsCommon::ConvertToRublesIfNeeded(std::string_view(value), "N", false));
    }
    EXPECT_FALSE(UtilsCommon::ConvertToRublesIfNeeded(std::optional<std::string>{}, "N", false));
    // The balance label keeps what it showed.
    UserControlller::currentUser.Balance = std::nullopt;
    Main::UpdateBalance();
    // This is the session user's balance of 12.5, written while the screen started.
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 12.50");
}

TEST_F(Display, FormatBalanceShortensLargeSums) {
    // Unlike the money display, FormatBalance already shortens at exactly 10000. Thousands keep
    // one rounded decimal, so 999999 becomes 1000k without moving up to 1M. Millions and the
    // larger unit are cut to whole numbers: 2500000 gives 2M, not 3M.
    const std::pair<std::int64_t, const char*> cases[] = {
        {9999, "9,999"},  {10000, "10k"}, {12345, "12.3k"},           {999999, "1000k"},
        {1000000, "1M"},  {2500000, "2M"}, {2147490304, "2,147M"}, {92'500'000'000'000, "92MM"}};
    for (auto [n, shown] : cases) EXPECT_EQ(UtilsCommon::FormatBalance(n), shown) << n;
}

TEST_F(Display, FormatBalanceFollowsTheDeviceCulture) {
    // Only the culture service is exchanged; the game language stays as it was, which shows that
    // the separators come from the device.
    runtime->services().set(std::make_shared<platform::format::Culture>(platform::format::Culture::ru_RU()));
    EXPECT_EQ(UtilsCommon::FormatBalance(12345), "12,3k");
    EXPECT_EQ(UtilsCommon::FormatBalance(9999), "9\u00A0999");
}

TEST_F(Display, BalanceLabelPulses) {
    Main::UpdateBalance();
    // At 0.2 s the pulse is at its peak; after 0.45 s in total it must be back at normal size.
    // Changing the tween's timing means changing both waits.
    Run(0.2);
    EXPECT_FLOAT_EQ(Tagged("balance")->local_scale().x, 1.2f);
    Run(0.25);
    EXPECT_FLOAT_EQ(Tagged("balance")->local_scale().x, 1);
}

TEST_F(Display, RankBarRunsFromPointsToPointsPlusRange) {
    auto* selector = Tagged("category")->get_component<SelectCategory>();
    auto* bar = Tagged("rank_slider")->get_component<ui::ProgressBar>();
    UserControlller::currentUser.Rank->Points = "100";
    UserControlller::currentUser.Rank->RangePoints = "50";
    // The fill is (Exp - Points) / RangePoints, limited to 0..1. With 100 and 50, an Exp of 125
    // gives 25 / 50 = 0.5, 90 would give -0.2 and is held at 0, and 400 would give 6 and is held
    // at 1.
    const std::pair<const char*, float> cases[] = {{"100", 0}, {"150", 1}, {"125", 0.5f}, {"90", 0}, {"400", 1}};
    for (auto [exp, value] : cases) {
        UserControlller::currentUser.Exp = exp;
        // UpdateRank is a coroutine, so it needs a live component to run on and a Run to finish.
        selector->start_task(Main::UpdateRank(false));
        Run(0.1);
        EXPECT_FLOAT_EQ(bar->value(), value) << exp;
    }
    // The fill flashes and comes back to its resting colour.
    Run(0.5);
    EXPECT_TRUE(ColorNear(Named("Foreground")->get_component<ui::Sprite>()->color(), RgbColor(0x005CFF)));
}

TEST_F(Display, RankWithoutSpanOrNumbersKeepsTheBarANumber) {
    auto* selector = Tagged("category")->get_component<SelectCategory>();
    auto* bar = Tagged("rank_slider")->get_component<ui::ProgressBar>();
    struct Case {
        const char* range;
        const char* exp;
        float value;  // the bar afterwards; it starts at 0.25
    };
    // A rank without a span is full once reached; unreadable numbers leave the bar as it was.
    const Case cases[] = {{"0", "99", 0}, {"0", "100", 1}, {"0", "101", 1}, {"", "100", 0.25f}, {"50", "", 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range) + " / " + c.exp);
        // None of the computed results is 0.25, so finding it afterwards proves that the bar was
        // left alone.
        bar->set_value(0.25f);
        UserControlller::currentUser.Rank->Points = "100";
        UserControlller::currentUser.Rank->RangePoints = c.range;
        UserControlller::currentUser.Exp = c.exp;
        selector->start_task(Main::UpdateRank(false));
        Run(0.1);
        EXPECT_FLOAT_EQ(bar->value(), c.value);
    }
    // With no rank at all, both the bar and the title keep their last state, even when the full
    // update is requested.
    UserControlller::currentUser.Rank.reset();
    selector->start_task(Main::UpdateRank(true));
    Run(0.1);
    EXPECT_FLOAT_EQ(bar->value(), 0.25f);
    EXPECT_EQ(LabelText(Tagged("rank_name")), "Recruit");
}

TEST_F(Display, FailedRankPictureKeepsTheOldOneAndStillSetsTheTitle) {
    SceneObject* holder = Tagged("rank_image");
    ASSERT_EQ(holder->child_count(), 1u);
    auto* old_picture = holder->child(0)->get_component<ui::TextureWidget>();
    ASSERT_NE(old_picture, nullptr);
    // Keeping the pointer lets the test tell the very same texture from an equal-looking new one.
    const platform::TexturePtr old_texture = old_picture->texture();
    EXPECT_EQ(LabelText(Tagged("rank_name")), "Recruit");

    UserControlller::currentUser.Rank->Image = "http://127.0.0.1:1/rank/2.png";
    UserControlller::currentUser.Rank->Title_en = "Sergeant";
    // Drops the session's answers so that the 404 is the only picture answer available.
    http->clear_scripts();
    http->script("http://127.0.0.1:1/rank/2.png", FakeAnswer::http_status(404));
    Tagged("category")->get_component<SelectCategory>()->start_task(Main::UpdateRank(true));
    Run(0.5);
    ASSERT_EQ(holder->child_count(), 1u);
    EXPECT_EQ(holder->child(0)->get_component<ui::TextureWidget>()->texture(), old_texture);
    EXPECT_EQ(LabelText(Tagged("rank_name")), "Sergeant");
}

TEST_F(Display, RankPictureAndTitleFollowTheLanguage) {
    SetLanguage("Русский");
    http->clear_scripts();
    // The session's picture is 4 by 2, so a width of 8 below can only come from this new answer.
    http->script("http://127.0.0.1:1/rank/1.png", FakeAnswer::image(picture(8, 8)));
    Tagged("category")->get_component<SelectCategory>()->start_task(Main::UpdateRank(true));
    Run(0.5);
    SceneObject* holder = Tagged("rank_image");
    // A single child means the new picture replaced the old one instead of being added beside it.
    ASSERT_EQ(holder->child_count(), 1u);
    EXPECT_EQ(holder->child(0)->name(), "Texture");
    EXPECT_EQ(holder->child(0)->get_component<ui::TextureWidget>()->texture()->width, 8);
    EXPECT_EQ(holder->child(0)->get_component<ui::TextureWidget>()->depth(), 8);
    EXPECT_EQ(LabelText(Tagged("rank_name")), "Новобранец");
}

TEST_F(Display, ShowLoadingDuringHideKeepsTheOverlay) {
    Main::ShowLoading();
    Run(0.5);
    ASSERT_TRUE(LoadingShown());
    Main::HideLoading();
    // The fade-out is still running here, as it takes up to 0.35 s. If the second show did not
    // cancel it, its end would switch the overlay off during the following second.
    Run(0.1);
    Main::ShowLoading();
    Run(1);
    EXPECT_TRUE(LoadingShown());
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::loading), 0.7f);
    Main::HideLoading();
    Run(0.35);
    EXPECT_FALSE(LoadingShown());
}

// On every section the overlay's text sits on an opaque plate that nothing else is drawn
// over, from the first frame of the overlay (before its dimming has faded in): its text is
// never drawn over another text.
TEST_F(Display, TheLoadingTextIsReadableOnEverySection) {
    for (const char* section : {"Home", "Squad", "Inventory", "Shop", "Roulette", "Withdrawals", "Promo"}) {
        SCOPED_TRACE(section);
        Tap(At(std::string("SideMenu/Grid/") + section + "Button"));
        Run(1);
        Main::ShowLoading();
        // One frame only: the plate must be opaque at once, so it cannot share the fade of the
        // dimming.
        Step();
        SceneObject* overlay = Main::loading.get();
        ASSERT_TRUE(overlay && overlay->active_in_hierarchy());
        ASSERT_NE(overlay->find_child("Plate"), nullptr);
        auto* plate = overlay->find_child("Plate")->get_component<ui::Widget>();
        auto* text = overlay->find_child("Label")->get_component<ui::Label>();
        EXPECT_FALSE(text->text().empty());
        EXPECT_FLOAT_EQ(plate->final_alpha(), 1.f);
        const ui::Rect box = text->bounds();
        const ui::Rect under = plate->bounds();
        // Two opposite corners inside the plate are enough to place the whole text box within it.
        EXPECT_TRUE(under.contains(box.left, box.bottom) && under.contains(box.right, box.top));
        auto drawn = ui::visible_widgets(*runtime->scene());
        auto at = std::find(drawn.begin(), drawn.end(), plate);
        ASSERT_NE(at, drawn.end());
        // Widgets are listed in drawing order, so those after the plate are painted on top of it.
        for (auto it = at + 1; it != drawn.end(); ++it) {
            bool own = false;
            // Climbs the parents to see whether the widget belongs to the overlay, whose own label
            // has to lie over the plate.
            for (const SceneObject* o = &(*it)->object(); o; o = o->parent()) own = own || o == overlay;
            if (!own) {
                EXPECT_FALSE((*it)->bounds().overlaps(under)) << (*it)->object().name() << " is drawn over the plate";
            }
        }
        Main::HideLoading();
        // Lets the fade finish so that the overlay is gone before the next menu button is tapped.
        Run(0.5);
    }
}

// A second hide after the first fade has put the overlay away (a user answer, then a slow
// settings answer) starts a fade on the inactive overlay: the game still becomes idle, and a
// later show is not undone by that fade.
TEST_F(Display, HidingTheHiddenOverlayAgainLetsTheGameBecomeIdle) {
    Main::ShowLoading();
    Run(0.5);
    Main::HideLoading();
    Run(0.35);
    ASSERT_FALSE(LoadingShown());
    Main::HideLoading();
    // The harness has to run out of work within two seconds, which a fade that never ends on the
    // inactive overlay would prevent.
    EXPECT_TRUE(harness->run_until_idle(2));
    EXPECT_FALSE(LoadingShown());
    Main::ShowLoading();
    Run(1);
    EXPECT_TRUE(LoadingShown());
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::loading), 0.7f);
}

}  // namespace
}  // namespace shell::testing

namespace shell::testing {
namespace {

// The new value is compared with the current one: 0 equals the starting balance and sends nothing,
// 40 sends one request, and a repeated 40 sends none.
TEST_F(Display, CreditLabelShowsAndMirrorsOnlyChangedBalances) {
    http->script("/user.php", "updateVcBalance",
                 FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("VcBalance":"40")")));
    EXPECT_EQ(LabelText(Tagged("qx_credit_balance")), "0");
    Main::UpdateQxBalance(0);
    Main::UpdateQxBalance(40);
    Run(0.2);
    EXPECT_EQ(LabelText(Tagged("qx_credit_balance")), "40");
    auto mirrors = http->requests_to("/user.php", "updateVcBalance");
    ASSERT_EQ(mirrors.size(), 1u);
    // The order of the form fields is part of the check, not just their presence.
    EXPECT_EQ(mirrors[0].field_names(), (std::vector<std::string>{"action", "UID", "code", "balance"}));
    EXPECT_EQ(mirrors[0].field("balance"), "40");
    EXPECT_EQ(UserControlller::currentUser.VcBalance, "40");
    Main::UpdateQxBalance(40);
    Run(0.2);
    EXPECT_EQ(http->requests_to("/user.php", "updateVcBalance").size(), 1u);
}

}  // namespace
}  // namespace shell::testing
