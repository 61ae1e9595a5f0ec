// The roulette: the amount slider, the bets, the wheel's row, ticks and stop, the win sound,
// one spin at a time, and the failed spins.

#include <cmath>

#include "cases/spin_roll_handler.h"
#include "game/install.h"
#include "platform/system/random.h"
#include "roulette/roulette.h"
#include "shell/fixture.h"

namespace roulette::testing {
namespace {

using platform::SceneObject;
using shell::testing::FakeAnswer;
using shell::testing::user_json;
namespace ui = platform::ui;

// Every draw gives the same number (held inside the range asked for).
class FixedRandom final : public platform::system::Random {
public:
    explicit FixedRandom(int value) : value_(value) {}
    // Holds the value inside [min, max_exclusive): 37 stays 37 for 10 to 190 but becomes 4 for 0
    // to 5. The range is recorded so that a test can check what was asked for.
    int range_int(int min, int max_exclusive) override {
        asked.emplace_back(min, max_exclusive);
        return value_ < min ? min : value_ >= max_exclusive ? max_exclusive - 1 : value_;
    }
    float range_float(float min, float) override { return min; }
    int next_int() override { return value_; }
    std::vector<std::pair<int, int>> asked;

private:
    int value_;
};

// A spin answer: a row of `count` numbers with the result at index count - 5.
std::string spin_json(int count, int result, const std::string& balance) {
    std::string row;
    for (int i = 0; i < count; ++i) {
        if (i) row += ",";
        // Filler numbers run from 0 to 36 and may equal the result: with result 8, index 6 is 45 %
        // 37 = 8 as well. Tests therefore find the result by its index. A count below 5 would
        // leave the result out of the row.
        row += std::to_string(i == count - 5 ? result : (i * 7 + 3) % 37);
    }
    return R"({"row":[)" + row + R"(],"result":")" + std::to_string(result) + R"(","balance":")" + balance + R"("})";
}

class RouletteTest : public shell::testing::ShellTest {
protected:
    // gtest builds a new fixture for each test, so the reset runs before every one of them.
    RouletteTest() { game::reset_state(); }
    // The stored user and the session answer must be ready before Start. The fixed random goes in
    // before the roulette section is opened, so the spin's draw comes from it.
    void Open(const std::string& balance = "100") {
        StoredUser();
        ScriptSession(user_json("u-1", "c0de-secret", R"("Balance":")" + balance + R"(")"));
        Start();
        harness->services().set<platform::system::Random>(random);
        Run(1);
        Tap(At("SideMenu/Grid/RouletteButton"));
        Run(0.5);
    }
    // Looked up at each call rather than kept, because one test stops and reopens the scene
    // several times.
    SpinRoulette& Spin() const { return *At("Sections/Roulette/SpinButton")->get_component<SpinRoulette>(); }
    bool SpinEnabled() const { return At("Sections/Roulette/SpinButton")->get_component<ui::Button>()->enabled(); }
    ui::Slider& Slider() const { return *At("Sections/Roulette/SliderBackground")->get_component<ui::Slider>(); }
    SceneObject* Wheel() const { return At("Sections/Roulette/View/Grid"); }
    SceneObject* Panel() const { return At("Sections/Roulette/View"); }
    GenerateRouletteGrid& WheelGrid() const { return *Wheel()->get_component<GenerateRouletteGrid>(); }
    void TapSpin() { Tap(At("Sections/Roulette/SpinButton")); }
    // Counts since the last clear of the played list; tests clear it to ignore earlier clicks.
    int Played(const std::string& clip) const {
        return int(std::count(audio->played.begin(), audio->played.end(), clip));
    }

    // 37 lies inside the wheel's range of 10 to 190, so the draw passes through unchanged.
    std::shared_ptr<FixedRandom> random = std::make_shared<FixedRandom>(37);
};

TEST_F(RouletteTest, SliderStepsSetAmountLabelAndButton) {
    struct Case {
        float value;
        int amount;
        const char* label;
        bool enabled;  // balance 100
    };
    // The nine steps lie 0.125 apart. The button is on while the amount does not exceed the
    // balance: 100 of 100 is still allowed, 250 is not.
    const Case cases[] = {
        {0.f, 5, "$ 5", true},         {0.125f, 10, "$ 10", true},  {0.25f, 20, "$ 20", true},
        {0.375f, 50, "$ 50", true},    {0.5f, 100, "$ 100", true},  {0.625f, 250, "$ 250", false},
        {0.75f, 500, "$ 500", false},  {0.875f, 750, "$ 750", false}, {1.f, 1000, "$ 1,000", false},
    };
    Open("100");
    // The initial notification sets the first step, without a click.
    EXPECT_EQ(Spin().amountValue, 5);
    EXPECT_EQ(LabelText(At("Sections/Roulette/AmountLabel")), "$ 5");
    EXPECT_EQ(Played("clickOut"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Slider().set_value(c.value);
        Step();
        EXPECT_EQ(Spin().amountValue, c.amount);
        EXPECT_EQ(LabelText(At("Sections/Roulette/AmountLabel")), c.label);
        EXPECT_EQ(SpinEnabled(), c.enabled);
    }
    // Nine values give eight clicks, because the first one, 0, is where the slider already stands.
    EXPECT_EQ(Played("clickOut"), 8);
}

TEST_F(RouletteTest, TheRankBarsFillIsTheFirstForegroundInTheScene) {
    Open();
    // The rank bar finds its fill by name in the whole scene: the slider's comes later.
    ASSERT_NE(Named("Foreground"), nullptr);
    EXPECT_EQ(Named("Foreground")->parent(), Tagged("rank_slider"));
    EXPECT_NE(At("Sections/Roulette/SliderBackground/Foreground"), Named("Foreground"));
}

TEST_F(RouletteTest, AValueBetweenStepsTakesTheNearestAmount) {
    RouletteAmountSliderHandler handler;
    // This handler belongs to no scene, so the test makes the creation call itself.
    handler.on_created();
    // 0.3 is 0.05 away from the step at 0.25 and 0.075 from the one at 0.375, so it takes 20.
    // Values past the end take the last amount, and NaN, which has no nearest step, takes the
    // first.
    EXPECT_EQ(handler.AmountFor(0.3f)->amount, 20);
    EXPECT_EQ(handler.AmountFor(0.9f)->amount, 750);
    EXPECT_EQ(handler.AmountFor(7.f)->amount, 1000);
    EXPECT_EQ(handler.AmountFor(std::nanf(""))->amount, 5);
}

// The door closes over the whole visible row (no cell edge beside it) and carries no text.
TEST_F(RouletteTest, TheClosedDoorCoversTheWholeRowWithoutATitle) {
    Open("100");
    SceneObject* door = At("Sections/Roulette/DoorHolder/TopCaseDoor");
    door->set_local_position(GenerateRouletteGrid::kDoorClosed);
    const ui::Rect covered = door->get_component<ui::Widget>()->bounds();
    const ui::Rect row = At("Sections/Roulette/View")->get_component<ui::Panel>()->clip_rect();
    EXPECT_LE(covered.left, row.left);
    EXPECT_GE(covered.right, row.right);
    EXPECT_LE(covered.bottom, row.bottom);
    EXPECT_GE(covered.top, row.top);
    EXPECT_EQ(ui::find_component_in_children<ui::Label>(*door), nullptr);
}

// Before the first spin the wheel says what to do; the hint goes with the first row.
TEST_F(RouletteTest, TheEmptyWheelSaysPlaceABetAndSpin) {
    for (const char* language : {"English", "Русский"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        Open("100");
        SceneObject* hint = At("Sections/Roulette/EmptyHint");
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->active_in_hierarchy());
        EXPECT_EQ(LabelText(hint), std::string(language) == "English" ? "Place a bet and spin" : "Сделайте ставку и крутите");
        http->clear_scripts();
        http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(30, 7, "95.00")));
        TapSpin();
        Run(8);
        EXPECT_FALSE(hint->active_in_hierarchy());
        Tap(At("SideMenu/Grid/HomeButton"));
        Run(0.5);
        Tap(At("SideMenu/Grid/RouletteButton"));
        Run(0.5);
        EXPECT_FALSE(hint->active_in_hierarchy());  // the wheel keeps its row
        Stop();
        game::reset_state();
    }
}

// An amount above the balance says so beside it, before and while the spin button is grey.
TEST_F(RouletteTest, AnAmountAboveTheBalanceIsShownAsNotAffordable) {
    Open("100");
    SceneObject* amount = At("Sections/Roulette/AmountLabel");
    SceneObject* hint = At("Sections/Roulette/AmountLabel/NotAffordable");
    ASSERT_NE(hint, nullptr);
    auto color = [&] { return amount->get_component<ui::Label>()->color(); };
    EXPECT_FALSE(hint->active_in_hierarchy());
    EXPECT_TRUE(shell::testing::ColorNear(color(), SpinRoulette::kAffordable));
    Slider().set_value(0.625f);  // $ 250
    Step();
    EXPECT_FALSE(SpinEnabled());
    EXPECT_TRUE(hint->active_in_hierarchy());
    EXPECT_EQ(LabelText(hint), "Not enough money");
    EXPECT_TRUE(shell::testing::ColorNear(color(), SpinRoulette::kNotAffordable));
    Slider().set_value(0.5f);  // $ 100, exactly the balance
    Step();
    EXPECT_TRUE(SpinEnabled());
    EXPECT_FALSE(hint->active_in_hierarchy());
    EXPECT_TRUE(shell::testing::ColorNear(color(), SpinRoulette::kAffordable));
}

TEST_F(RouletteTest, BetLabelsSetTheBidAndMoveTheFrame) {
    struct Case {
        const char* label;
        const char* bid;
        float x;
        platform::Color tint;
    };
    const Case cases[] = {
        {"redEvenLabel", "even", -400, {0.93333334f, 0.2509804f, 0.2509804f, 1}},
        {"blackOddLabel", "odd", 0, {0, 0, 0, 1}},
        {"greenZeroLabel", "zero", 400, {0.08627451f, 0.8117647f, 0.06666667f, 1}},
    };
    Open();
    SceneObject* frame = At("Sections/Roulette/Bets/SelectFrame");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With the list emptied, the comparison below proves exactly one click per tap.
        audio->played.clear();
        Tap(At(std::string("Sections/Roulette/Bets/") + c.label));
        Run(0.2);
        EXPECT_EQ(Spin().bid, c.bid);
        EXPECT_EQ(frame->local_position(), (platform::Vec3{c.x, 0, 0}));
        EXPECT_TRUE(shell::testing::ColorNear(frame->get_component<ui::Widget>()->color(), c.tint));
        EXPECT_EQ(audio->played, std::vector<std::string>{"clickIn"});
    }
    // The odd bet's frame goes to 0 wherever its label stands.
    At("Sections/Roulette/Bets/blackOddLabel")->set_local_position({123, 0, 0});
    Tap(At("Sections/Roulette/Bets/blackOddLabel"));
    Run(0.2);
    EXPECT_EQ(frame->local_position(), (platform::Vec3{0, 0, 0}));
}

TEST_F(RouletteTest, WinSoundJudgesTheTappedBet) {
    struct Case {
        const char* bid;
        std::optional<std::string> result;
        bool won;
    };
    // A result of 0 wins for "even" as well as for "zero". "zero" needs the exact text "0", so
    // "00" loses, and so do an untapped (empty) bet, a result that is no number and a missing one.
    const Case cases[] = {
        {"even", "0", true},  {"odd", "0", false},  {"zero", "0", true},  {"even", "8", true},
        {"odd", "8", false},  {"zero", "8", false}, {"odd", "7", true},   {"even", "7", false},
        {"", "7", false},     {"zero", "00", false}, {"even", "x", false}, {"even", std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpinRoulette::BetWon(c.bid, c.result), c.won) << c.bid << " on " << c.result.value_or("null");
}

TEST_F(RouletteTest, TargetXPutsThePanelCentreInsideTheTargetCell) {
    // The values follow -((count - 5) * cell - panel + r): 25 * 200 - 500 + 10 = 4510, so the
    // target is -4510. The fraction of 500.7 is dropped. With 5 numbers the result is the first
    // cell, and 0 - 700 + 50 gives +650.
    EXPECT_FLOAT_EQ(GenerateRouletteGrid::TargetX(30, 200, 500, 10), -4510);
    EXPECT_FLOAT_EQ(GenerateRouletteGrid::TargetX(30, 200, 500, 189), -4689);
    EXPECT_FLOAT_EQ(GenerateRouletteGrid::TargetX(30, 200, 500.7f, 10), -4510);
    EXPECT_FLOAT_EQ(GenerateRouletteGrid::TargetX(5, 200, 700, 50), 650);
}

// A whole spin for rows of 5, 30 and 31 numbers: the ticking cells, the spring's target with
// the drawn r, the stop with the result's cell centred, the balance and the win sound.
TEST_F(RouletteTest, SpinStopsOnTheResultCell) {
    struct Case {
        int count;
        std::vector<int> ticking;  // c, counted from 1
    };
    // The lists fit one pattern: multiples of 3 in the first half of the row, even cells in the
    // second, and the result's cell, which is count - 4 when counted from 1. That last rule adds 1
    // to the row of 5 and 27 to the row of 31; in the row of 30 it is 26, already even.
    const Case cases[] = {
        {5, {1, 4}},
        {30, {3, 6, 9, 12, 15, 16, 18, 20, 22, 24, 26, 28, 30}},
        {31, {3, 6, 9, 12, 15, 16, 18, 20, 22, 24, 26, 27, 28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Open("100");
        // Cleared only after Open, which needs its own session answer.
        http->clear_scripts();
        http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(c.count, 8, "105.00")));
        Tap(At("Sections/Roulette/Bets/redEvenLabel"));
        audio->played.clear();
        TapSpin();
        Step();
        Step();
        // The balance is the server's at once; the display follows when the wheel stops.
        EXPECT_EQ(shell::UserControlller::currentUser.Balance, "105.00");
        EXPECT_EQ(LabelText(Tagged("balance")), "$ 100");
        EXPECT_FALSE(SpinEnabled());

        Run(0.8);  // door closed, row rebuilt, door open
        ASSERT_EQ(Wheel()->child_count(), std::size_t(c.count));
        std::vector<int> ticking;
        for (int i = 0; i < c.count; ++i)
            if (Wheel()->child(i)->get_component<cases::SpinRollHandler>()) ticking.push_back(i + 1);
        EXPECT_EQ(ticking, c.ticking);
        EXPECT_EQ(LabelText(Wheel()->child(c.count - 5)->find_child("Label")), "8");
        // The draw is 10 to 189 within a cell 200 wide, so the spring's target stays at least 10
        // away from either edge of the result's cell.
        EXPECT_EQ(random->asked.back(), (std::pair<int, int>{10, 190}));
        auto* spring = Panel()->get_component<ui::SpringMove>();
        ASSERT_NE(spring, nullptr);
        // For 30 numbers this is -(5000 - 700 + 37) = -4337, off the cell's middle by the drawn
        // amount.
        EXPECT_FLOAT_EQ(spring->target().x, GenerateRouletteGrid::TargetX(c.count, 200, 700, 37));
        EXPECT_FALSE(LoadingShown());

        Run(6);
        EXPECT_EQ(WheelGrid().mUiCenterOnChild->centered_object(), Wheel()->child(c.count - 5));
        // The same formula with r = 100, half a cell: for 30 numbers the panel ends at -4400,
        // having moved from -4337 to the centre.
        EXPECT_NEAR(Panel()->local_position().x, -((c.count - 5) * 200 - 700 + 100), 1);
        EXPECT_EQ(LabelText(Tagged("balance")), "$ 105");
        EXPECT_EQ(Played("coin"), 1);
        EXPECT_GE(Played("roll"), 1);
        EXPECT_TRUE(SpinEnabled());
        // The next case opens the scene again in the same fixture, so this one has to be shut down
        // first.
        Stop();
    }
}

// With no bet tapped the odd bet is the one shown, sent and judged for the win sound.
TEST_F(RouletteTest, TheOddBetIsShownSentAndJudgedWhenNoneWasTapped) {
    Open("100");
    SceneObject* frame = At("Sections/Roulette/Bets/SelectFrame");
    // From the start the frame stands as after a tap on the odd bet.
    EXPECT_EQ(Spin().bid, "odd");
    EXPECT_EQ(frame->local_position(), (platform::Vec3{0, 0, 0}));
    EXPECT_TRUE(shell::testing::ColorNear(frame->get_component<ui::Widget>()->color(), {0, 0, 0, 1}));
    EXPECT_GT(frame->get_component<ui::Widget>()->alpha(), 0.99f);

    http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(30, 7, "115.00")));
    Slider().set_value(0.25f);
    Step();
    audio->played.clear();
    TapSpin();
    Run(8);
    auto sent = http->requests_to("/user.php", "spinRoulette");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "bid", "amount"}));
    EXPECT_EQ(sent[0].field("bid"), "odd");
    EXPECT_EQ(sent[0].field("amount"), "20");
    // 7 is odd: the bet shown won, and the player hears it.
    EXPECT_EQ(Played("coin"), 1);
    EXPECT_EQ(Played("clickIn"), 1);
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 115");
}

// After the wheel stops a line says how the spin went, in the player's language and money;
// it is gone while the next spin runs.
TEST_F(RouletteTest, TheOutcomeLineSaysWhatTheSpinDid) {
    struct Case {
        const char* language;
        const char* after;
        const char* line;
    };
    const Case cases[] = {
        {"English", "115.00", "You won $ 15"},
        {"English", "80.00", "No luck"},
        {"English", "100.00", "No luck"},
        {"Русский", "115.00", "Вы выиграли "},  // and the 15 dollars in roubles
        {"Русский", "80.00", "Не повезло"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.after);
        SetLanguage(c.language);
        Open("100");
        SceneObject* line = At("Sections/Roulette/Outcome");
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->active_in_hierarchy());
        http->clear_scripts();
        http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(30, 7, c.after)));
        TapSpin();
        Run(8);
        EXPECT_TRUE(line->active_in_hierarchy());
        std::string expected = c.line;
        if (expected == "Вы выиграли ") expected += *shell::UtilsCommon::ConvertToRublesIfNeeded(std::string_view("15.00"), "N", true);
        EXPECT_EQ(LabelText(line), expected);
        TapSpin();
        Step();
        EXPECT_FALSE(line->active_in_hierarchy());
        Stop();
        game::reset_state();
    }
}

TEST_F(RouletteTest, NoSecondSpinWhileOneRuns) {
    // A balance of 1000 covers the 100 chosen mid-spin, so only the running spin can be what keeps
    // the button off.
    Open("1000");
    http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(30, 3, "995.00")));
    TapSpin();
    Run(1);
    EXPECT_FALSE(SpinEnabled());
    Slider().set_value(0.5f);  // a slider change mid-spin
    Step();
    EXPECT_FALSE(SpinEnabled());
    Tap(At("SideMenu/Grid/HomeButton"));  // leaving and coming back mid-spin
    Run(0.2);
    Tap(At("SideMenu/Grid/RouletteButton"));
    Step();
    EXPECT_FALSE(SpinEnabled());
    // Calls the spin directly, past the disabled button, so the component itself has to refuse it.
    // The single request counted below shows that it did.
    Spin().ExtCallSpin();
    Run(8);
    EXPECT_EQ(http->requests_to("/user.php", "spinRoulette").size(), 1u);
    EXPECT_TRUE(SpinEnabled());
    // The amount chosen during the spin is kept for the next one, although it could not enable the
    // button at the time.
    EXPECT_EQ(Spin().amountValue, 100);
}

TEST_F(RouletteTest, FailedSpinChangesNothingAndTestsTheButtonAgain) {
    // In order: no connection, an HTTP error, an empty body, the server's error code, a body that
    // is not a valid answer, a row of four with no cell at count - 5, a missing balance and a
    // balance that is no number.
    const FakeAnswer failures[] = {
        FakeAnswer::connection_error(),
        FakeAnswer::http_status(409),
        FakeAnswer::ok(""),
        FakeAnswer::ok(R"({"error":2})"),
        FakeAnswer::garbage(),
        FakeAnswer::ok(R"({"row":[1,2,3,4],"result":"1","balance":"5"})"),
        FakeAnswer::ok(R"({"row":[1,2,3,4,5,6],"result":"2"})"),
        FakeAnswer::ok(R"({"row":[1,2,3,4,5,6],"result":"2","balance":"lots"})"),
    };
    Open("100");
    // A spin that went through: its row stays on the wheel.
    http->script("/user.php", "spinRoulette", FakeAnswer::ok(spin_json(30, 4, "90.00")));
    Tap(At("Sections/Roulette/Bets/redEvenLabel"));
    TapSpin();
    Run(8);
    // Kept to compare by identity: a rebuilt row would put another object in first place.
    SceneObject* first_cell = Wheel()->child(0);
    for (const FakeAnswer& failure : failures) {
        SCOPED_TRACE(failure.body + failure.error);
        // Drops the earlier scripts so that this failure is the answer the spin gets.
        http->clear_scripts();
        http->script("/user.php", "spinRoulette", failure);
        audio->played.clear();
        TapSpin();
        Run(3);
        EXPECT_FALSE(LoadingShown());
        // The balance of 90 still covers the default bet of 5, so the button has to come back
        // after each failure.
        EXPECT_TRUE(SpinEnabled());
        EXPECT_EQ(shell::UserControlller::currentUser.Balance, "90.00");
        // Nothing replayed: the wheel keeps its cells, no win sound.
        EXPECT_EQ(Wheel()->child(0), first_cell);
        EXPECT_EQ(Played("coin"), 0);
    }
}

}  // namespace
}  // namespace roulette::testing
