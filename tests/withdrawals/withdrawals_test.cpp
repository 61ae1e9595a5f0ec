// The withdrawals list: cells with their badge, the date text, the empty list, the problem
// notification, and the failures.

#include "game/install.h"
#include "shell/fixture.h"
#include "withdrawals/withdrawals.h"

namespace withdrawals::testing {
namespace {

using platform::SceneObject;
using shell::RgbColor;
using shell::testing::ColorNear;
using shell::testing::FakeAnswer;
namespace ui = platform::ui;

// Gives one JSON object as text. `rarity` is spliced in between quotes without escaping, so it
// must hold no quote or backslash. The image address is the one SetUp scripts a picture for, so
// the two have to change together.
std::string skin_json(const std::string& rarity = "legendary") {
    return R"({"ID":"9","Image":"http://127.0.0.1:1/img/9/92fx69fdpx2x","Name_en":"Redline","Name_ru":"Красная линия",)"
           R"("Price":"12.5","Quality":"Field-Tested","Rarity":")" +
           rarity + R"(","Type":"AK-47","IsKnife":"0","Category":2})";
}

// `status` is the JSON value as sent (a number or a quoted name); `skin` a JSON text or "".
std::string withdrawal_json(const std::string& id, const std::string& status, const std::string& skin = skin_json()) {
    // `status` goes in raw: 4 gives "Status":4, while a name must bring its own quotes to give
    // "Status":"PROBLEMS". `id` gets its quotes here. An empty `skin` leaves the Skin key out
    // altogether instead of sending an empty value.
    std::string body = R"({"ID":")" + id + R"(","CreationDate":"2026-12-24 18:05:09","LastChangeDate":"x","Status":)" + status;
    if (!skin.empty()) body += R"(,"Skin":)" + skin;
    return body + "}";
}

class WithdrawalsTest : public shell::testing::ShellTest {
protected:
    // GoogleTest builds a new fixture object for each test, so the game state is reset every time,
    // and before SetUp starts the app.
    WithdrawalsTest() { game::reset_state(); }
    void SetUp() override {
        // The stored user, the session and the picture are all prepared before Start, so they are
        // in place when the app first runs.
        StoredUser();
        ScriptSession();
        http->script("http://127.0.0.1:1/img/9/92fx69fdpx2x", FakeAnswer::image(shell::testing::picture()));
        Start();
        Run(1);
    }
    // Makes a fresh visit to the screen. The answer is scripted before the tap that needs it, and
    // the detour through Home makes the second tap a real change of screen even when the list is
    // already open. The closing second of running lets the answer arrive and the colours settle.
    void Show(const FakeAnswer& answer) {
        http->script("/user.php", "getWithdrawals", answer);
        Tap(At("SideMenu/Grid/HomeButton"));
        Run(0.5);
        Tap(At("SideMenu/Grid/WithdrawalsButton"));
        Run(1);
    }
    SceneObject* List() const { return At("Sections/Withdrawals/View/Grid"); }
    bool EmptyLabelShown() const { return At("Sections/Withdrawals/EmptyListLabel")->active_self(); }
    platform::Vec3 ErrorPanel() const { return At("ErrorNotification")->local_position(); }
    // The object must exist and carry a Widget, as both pointers are used unchecked.
    static platform::Color ColorOf(SceneObject* o) { return o->get_component<ui::Widget>()->color(); }
};

// Each status is sent twice, once as a number and once as a quoted name, and both forms must give
// the same title and colour.
TEST_F(WithdrawalsTest, EachStatusByNumberAndByName) {
    struct Case {
        const char* number;
        const char* name;
        const char* title;
        unsigned rgb;
    };
    const Case cases[] = {
        {"0", R"("CREATED")", "Processing", 0x5C00FF},      {"1", R"("TRADING")", "Trade sent", 0xE89A00},
        {"2", R"("DECLINED")", "Declined", 0x000000},       {"3", R"("RESOLVED")", "Succeded", 0x189C14},
        {"4", R"("PROBLEMS")", "STEAM acc issue", 0xEE4040},
    };
    std::string list = "[";
    for (const Case& c : cases) list += withdrawal_json("n", c.number) + "," + withdrawal_json("s", c.name) + ",";
    // Every entry was added with a trailing comma, so the last one is overwritten to close the
    // array.
    list.back() = ']';
    Show(FakeAnswer::ok(list));
    ASSERT_EQ(List()->child_count(), 10u);
    // Cells come in pairs per case, number first: cells 6 and 7 both map to cases[3], "Succeded".
    for (std::size_t i = 0; i < 10; ++i) {
        const Case& c = cases[i / 2];
        SCOPED_TRACE(c.title);
        SceneObject* cell = List()->child(i);
        EXPECT_EQ(LabelText(cell->find_child("status/Label")), c.title);
        EXPECT_TRUE(ColorNear(ColorOf(cell->find_child("status/Sprite")), RgbColor(c.rgb)));
    }
    EXPECT_FALSE(LoadingShown());
    EXPECT_FALSE(EmptyLabelShown());
}

TEST_F(WithdrawalsTest, CellShowsTheSkinAndTheDateAsSent) {
    Show(FakeAnswer::ok("[" + withdrawal_json("w17", "1") + "]"));
    ASSERT_EQ(List()->child_count(), 1u);
    SceneObject* cell = List()->child(0);
    // The date must appear exactly as it was sent, and the label text is compared with its colour
    // markup included.
    EXPECT_EQ(LabelText(cell->find_child("date")), "2026-12-24 18:05:09   [00FFB9]ID: w17");
    EXPECT_EQ(LabelText(cell->find_child("title")), "[D1740A]StatTrak [-]AK-47 | Redline");
    EXPECT_EQ(LabelText(cell->find_child("quality")), "Field-Tested");
    // The cell is tinted by a tween, so this holds only because Show ran long enough for it to
    // finish.
    EXPECT_TRUE(ColorNear(ColorOf(cell), RgbColor(0xD32CE6)));
    EXPECT_TRUE(ColorNear(ColorOf(cell->find_child("Container/blur")), RgbColor(0xD32CE6, 75)));
    EXPECT_EQ(cell->find_child("Container")->find_child("Texture") != nullptr, true);
    EXPECT_EQ(List()->local_position().z, 0);

    auto sent = http->requests_to("/user.php", "getWithdrawals");
    ASSERT_EQ(sent.size(), 1u);
    // This compares ordered lists, so the order of the fields counts as well as their names.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action"}));
}

TEST_F(WithdrawalsTest, EmptyBodyShowsTheLabelAndAnEmptyArrayDoesNot) {
    Show(FakeAnswer::ok(""));
    EXPECT_TRUE(EmptyLabelShown());
    EXPECT_EQ(List()->child_count(), 0u);
    EXPECT_FALSE(LoadingShown());

    // Show then scripts only the withdrawals answer again, which is enough here because no cell
    // needs a picture. The label is still up from the first visit, so the second one also checks
    // that it is taken down.
    http->clear_scripts();
    Show(FakeAnswer::ok("[]"));
    EXPECT_FALSE(EmptyLabelShown());
    EXPECT_EQ(List()->child_count(), 0u);
    EXPECT_FALSE(LoadingShown());
}

// The problem status comes in both forms, among them a row without a problem, and every row must
// still get its cell.
TEST_F(WithdrawalsTest, ThreeProblemWithdrawalsGiveOneNotificationAndTheList) {
    Show(FakeAnswer::ok("[" + withdrawal_json("a", "4") + "," + withdrawal_json("b", R"("PROBLEMS")") + "," +
                        withdrawal_json("c", "4") + "," + withdrawal_json("d", "3") + "]"));
    EXPECT_EQ(List()->child_count(), 4u);
    EXPECT_EQ(ErrorPanel(), shell::kNotificationShown);
    EXPECT_EQ(LabelText(At("ErrorNotification/Label")), "Check STEAM settings: there's probably a trade freeze or your inventory is private");
    // Three problem rows must not hold the panel out longer than this: after 3.5 seconds it is
    // parked again.
    Run(3.5);
    EXPECT_EQ(ErrorPanel(), shell::kNotificationParked);
}

TEST_F(WithdrawalsTest, NoProblemNoNotification) {
    Show(FakeAnswer::ok("[" + withdrawal_json("a", "0") + "]"));
    // Checked at the same moment after Show at which the test above finds the panel shown.
    EXPECT_EQ(ErrorPanel(), shell::kNotificationParked);
}

// Row a has no Skin key at all; row b has a full skin whose rarity is "golden". Neither may cost
// the row its cell or its other texts.
TEST_F(WithdrawalsTest, MissingSkinOrUnknownRarityLeavesTextsAndColoursEmpty) {
    Show(FakeAnswer::ok("[" + withdrawal_json("a", "2", "") + "," + withdrawal_json("b", "2", skin_json("golden")) + "]"));
    ASSERT_EQ(List()->child_count(), 2u);
    SceneObject* no_skin = List()->child(0);
    EXPECT_EQ(LabelText(no_skin->find_child("title")), "");
    EXPECT_EQ(LabelText(no_skin->find_child("quality")), "");
    EXPECT_EQ(LabelText(no_skin->find_child("date")), "2026-12-24 18:05:09   [00FFB9]ID: a");
    EXPECT_EQ(LabelText(no_skin->find_child("status/Label")), "Declined");
    // Taken after Show's own second of running, so the check below covers the second that follows.
    const platform::Color initial = ColorOf(List()->child(1));
    Run(1);
    // A rarity the table lacks tweens nothing: the cell keeps the template's colour.
    EXPECT_TRUE(ColorNear(ColorOf(List()->child(1)), initial));
    EXPECT_EQ(LabelText(List()->child(1)->find_child("title")), "[D1740A]StatTrak [-]AK-47 | Redline");
}

// The number 9 lies outside the table's 0 to 4. Its row sits between two good ones, to show that
// the rows before and after it are both filled in.
TEST_F(WithdrawalsTest, AStatusNumberTheTableLacksLeavesItsCellWithoutStatusAndTheOthersAsUsual) {
    Show(FakeAnswer::ok("[" + withdrawal_json("a", "1") + "," + withdrawal_json("b", "9") + "," +
                        withdrawal_json("c", "3") + "]"));
    ASSERT_EQ(List()->child_count(), 3u);
    SceneObject* unknown = List()->child(1);
    EXPECT_EQ(LabelText(unknown->find_child("status/Label")), "");
    // No status colour: the sprite keeps the template's (which is the colour of "Processing").
    for (unsigned rgb : {0xE89A00u, 0x000000u, 0x189C14u, 0xEE4040u})
        EXPECT_FALSE(ColorNear(ColorOf(unknown->find_child("status/Sprite")), RgbColor(rgb))) << std::hex << rgb;
    EXPECT_EQ(LabelText(unknown->find_child("title")), "[D1740A]StatTrak [-]AK-47 | Redline");
    EXPECT_EQ(LabelText(List()->child(0)->find_child("status/Label")), "Trade sent");
    EXPECT_TRUE(ColorNear(ColorOf(List()->child(0)->find_child("status/Sprite")), RgbColor(0xE89A00)));
    EXPECT_EQ(LabelText(List()->child(2)->find_child("status/Label")), "Succeded");
    EXPECT_TRUE(ColorNear(ColorOf(List()->child(2)->find_child("status/Sprite")), RgbColor(0x189C14)));
}

TEST_F(WithdrawalsTest, FailuresShowNeitherCellsNorTheLabel) {
    // Fills the list first, so that finding no cells below means the old ones were removed.
    Show(FakeAnswer::ok("[" + withdrawal_json("a", "0") + "]"));
    // The failures range from no connection to a readable array whose single entry has a status
    // name outside the table.
    for (const FakeAnswer& failure : {FakeAnswer::connection_error(), FakeAnswer::http_status(500), FakeAnswer::garbage(),
                                      FakeAnswer::ok(R"({"error":2})"), FakeAnswer::ok(R"([{"Status":"SHIPPED"}])")}) {
        SCOPED_TRACE(failure.body);
        http->clear_scripts();
        Show(failure);
        // The cells of the last visit went when the screen was shown.
        EXPECT_EQ(List()->child_count(), 0u);
        // The label belongs to an empty body, so a failed request must not look like an empty
        // list.
        EXPECT_FALSE(EmptyLabelShown());
        EXPECT_FALSE(LoadingShown());
    }
    // One request for the first visit and one for each of the five failures: none is repeated by
    // itself, and clearing the scripts leaves the request record alone.
    EXPECT_EQ(http->requests_to("/user.php", "getWithdrawals").size(), 6u);
}

}  // namespace
}  // namespace withdrawals::testing
