// The inventory grid and selling skins from it.

#include "inventory/inventory.h"
#include "inventory/sell_skin.h"
#include "inventory/skins_json.h"
#include "shell/fixture.h"

namespace inventory {
namespace {

using platform::SceneObject;
using platform::http::FakeAnswer;
using shell::Main;
using shell::RgbColor;
using shell::testing::ColorNear;
using shell::testing::ShellTest;
using shell::testing::picture;
using skins_json::ImageUrl;
using skins_json::Skin;
using skins_json::SkinFields;
namespace ui = platform::ui;

// Runs the game against scripted HTTP answers and checks the inventory grid, the skin modal opened
// from a cell, and selling from that modal. A test queues its answers first, then Open starts the
// game and shows the section; each showing uses up the next /inventory.php answer, so the queue
// order is the order of showings. Selling adds a grid of three skins and a sale of the middle one.
// Checks read the scene, the recorded requests, the played sounds and the shared current user.
std::string Array(std::initializer_list<std::string> items) {
    std::string out = "[";
    // The text is longer than "[" only once an item is in, so the first item gets no comma and an
    // empty list gives "[]".
    for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
    return out + "]";
}

class InventoryScreen : public ShellTest {
protected:
    // Prepares the user, the session answers and the language but does not start the game, so a
    // test can still queue answers or choose another language before Open.
    void SetUp() override {
        StoredUser();
        ScriptSession();
        SetLanguage("English");
    }
    void Pictures(std::initializer_list<const char*> ids) {
        for (const char* id : ids) http->script(ImageUrl(id), FakeAnswer::image(picture()));
    }
    // Starts the game and shows the inventory section.
    void Open() {
        Start();
        Run(2);
        ShowAgain();
    }
    // Goes by way of Home, so the section is left and entered again. The tests rely on each call
    // fetching the inventory once more.
    void ShowAgain() {
        Tap(At("SideMenu/Grid/HomeButton"));
        Tap(At("SideMenu/Grid/InventoryButton"));
        Run(1);
    }
    SceneObject* Grid() const { return At("Sections/Inventory/View/Grid"); }
    // Returns a copy of the child list, which does not follow later changes; call it again after a
    // showing or a sale.
    std::vector<SceneObject*> Cells() const { return Grid()->children(); }
    SellSkin* Sell(SceneObject* cell) const { return cell->get_component<SellSkin>(); }
    std::string Title(SceneObject* cell) const { return LabelText(cell->find_child("rarityBg/title")); }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (SceneObject* cell : Cells()) ids.push_back(Sell(cell)->skinId);
        return ids;
    }
    platform::Color ColorOf(SceneObject* o) const { return o->get_component<ui::Widget>()->color(); }
    SceneObject* Modal() const { return Main::universalSkinModal.get(); }
    // Compares the position exactly, so a modal still on its way counts as not shown. Tests run
    // 0.4 seconds after a tap before asking.
    bool ModalShown() const { return Modal()->local_position() == Main::kSkinModalShown; }
};

TEST_F(InventoryScreen, ListsTheSkinsInTheServersOrder) {
    // Fields left out take Skin's defaults, which is why this one is still titled "Redline".
    SkinFields statTrak{.id = "3", .type = "M4A4", .price = "1500", .rarity = "ancient", .category = 2};
    SkinFields unknownRarity{.id = "9", .name_en = "Fade", .type = "Knife", .rarity = "exotic", .quality = "Factory New"};
    // The ids 17, 3, 9 are out of numeric order, so a grid sorted by number would fail. The second
    // answer is for the ShowAgain at the end.
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({.id = "17"}), Skin(statTrak), Skin(unknownRarity)})));
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin(statTrak)})));
    Pictures({"17", "3", "9"});
    Open();

    auto sent = http->requests_to("/inventory.php");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code"}));
    EXPECT_EQ(sent[0].field("UID"), "u-1");

    EXPECT_EQ(Ids(), (std::vector<std::string>{"17", "3", "9"}));
    auto cells = Cells();
    EXPECT_EQ(LabelText(cells[0]->find_child("price")), "$ 12.50");
    // The price "1500" gains a thousands separator and no decimals, while the default skin's price
    // shows two.
    EXPECT_EQ(LabelText(cells[1]->find_child("price")), "$ 1,500");
    EXPECT_EQ(LabelText(cells[0]->find_child("Container/quality")), "Field-Tested");
    EXPECT_EQ(Title(cells[0]), "AK-47 | Redline");
    // The prefix comes from category = 2 in the skin's fields; the default skin above has none.
    EXPECT_EQ(cells[1]->find_child("rarityBg/title")->get_component<ui::Label>()->plain_text(), "StatTrak M4A4 | Redline");
    // The title, its prefix and the price read on the rarity's colour behind them.
    for (SceneObject* cell : cells) {
        const platform::Color behind = cell->find_child("rarityBg")->get_component<ui::Widget>()->color();
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("rarityBg/title"), behind));
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("price"), cell->find_child("priceBg")->get_component<ui::Widget>()->color()));
    }
    // Knives carry their type here too.
    EXPECT_EQ(Title(cells[2]), "Knife | Fade");
    EXPECT_TRUE(ColorNear(ColorOf(cells[0]->find_child("rarityBg")), RgbColor(0xD32CE6)));
    EXPECT_TRUE(ColorNear(ColorOf(cells[1]->find_child("priceBg")), RgbColor(0xEB4B4B)));
    // A rarity the table lacks takes its "default" grey.
    EXPECT_TRUE(ColorNear(ColorOf(cells[2]->find_child("rarityBg")), RgbColor(0x6F6F6F)));
    for (SceneObject* cell : cells) {
        EXPECT_EQ(cell->find_child("Container/Texture") != nullptr, true);
        EXPECT_NE(Sell(cell)->skinTexture, nullptr);
    }
    EXPECT_FALSE(LoadingShown());

    // Shown again: fetched again, rebuilt from the new answer.
    ShowAgain();
    // Counts requests since the start, so 2 means one for each showing.
    EXPECT_EQ(http->requests_to("/inventory.php").size(), 2u);
    EXPECT_EQ(Ids(), std::vector<std::string>{"3"});
}

// A single cell tells left alignment from centring: in a view 1500 wide, its centre belongs 150
// from the left edge, where a centred one would be at 750.
TEST_F(InventoryScreen, OneCellLiesAtTheViewsLeftEdgeInFront) {
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({})})));
    Pictures({"17"});
    Open();
    ASSERT_EQ(Cells().size(), 1u);
    auto* view = At("Sections/Inventory/View")->get_component<ui::Panel>();
    // Cell 0's centre sits half a grid cell in from the view's left edge.
    EXPECT_FLOAT_EQ(Cells()[0]->world_position().x - 150, view->clip_rect().left);
    EXPECT_FLOAT_EQ(Grid()->local_position().z, generateGrid::kGridZ);
    // Five cells of 300 fit the view of 1500.
    EXPECT_EQ(Grid()->get_component<ui::Grid>()->max_per_line(), 5);
}

TEST_F(InventoryScreen, AnswersThatBuildNoGridUncoverTheScreenAndKeepTheCells) {
    // Covers a lost connection, an error status, and three answers that arrive normally but hold
    // no list: an empty body, garbage and an error object.
    const FakeAnswer failures[] = {FakeAnswer::connection_error(), FakeAnswer::http_status(500), FakeAnswer::ok(""),
                                   FakeAnswer::garbage(), FakeAnswer::ok(R"({"error":2})")};
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({.id = "1"}), Skin({.id = "2"})})));
    // Queued in the same order as the loop below shows the section, so the traced index i points
    // into `failures`.
    for (const FakeAnswer& failure : failures) http->script("/inventory.php", failure);
    Pictures({"1", "2"});
    Open();
    ASSERT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    for (std::size_t i = 0; i < std::size(failures); ++i) {
        SCOPED_TRACE(i);
        ShowAgain();
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    }
}

// More skins than the game can hold (the answer's bytes, or its records once decoded): the
// player is told in their language, and the cells shown before stay.
TEST_F(InventoryScreen, AnAnswerRefusedForItsSizeTellsThePlayerAndKeepsTheCells) {
    // Grows to exactly 16 MiB: "[" plus 5,592,405 records of three bytes. Each record is tiny, so
    // this case is about the number of records; over_size_limit below stands for the bytes.
    std::string hostile = "[";
    while (hostile.size() < 16u * 1024 * 1024) hostile += "{},";
    // Turns the last comma into the closing bracket, which leaves a well-formed list.
    hostile.back() = ']';
    struct Case {
        const char* language;
        FakeAnswer answer;
        const char* text;
    };
    const Case cases[] = {
        {"English", FakeAnswer::ok(hostile), "The server's answer is too large to show."},
        {"Русский", FakeAnswer::over_size_limit(), "Ответ сервера слишком велик, показать его не получится."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each case needs a fresh start in its own language. Clearing the scripts drops the
        // session's answers too, so they are queued again before Open.
        Stop();
        http->clear_scripts();
        ScriptSession();
        SetLanguage(c.language);
        http->script("/inventory.php", FakeAnswer::ok(Array({Skin({.id = "1"})})));
        http->script("/inventory.php", c.answer);
        Pictures({"1"});
        Open();
        ASSERT_EQ(Ids(), (std::vector<std::string>{"1"}));
        // Parked before the refused answer, so the notification seen afterwards must come from it.
        EXPECT_EQ(At("ErrorNotification")->local_position(), shell::kNotificationParked);
        ShowAgain();
        EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(At("ErrorNotification")->local_position(), shell::kNotificationShown);
        EXPECT_EQ(LabelText(At("ErrorNotification/Label")), c.text);
    }
}

// "[]" is a valid answer, so unlike the failures above it replaces the cells shown before.
TEST_F(InventoryScreen, AnEmptyListEmptiesTheGrid) {
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({})})));
    http->script("/inventory.php", FakeAnswer::ok("[]"));
    Pictures({"17"});
    Open();
    ASSERT_EQ(Cells().size(), 1u);
    ShowAgain();
    EXPECT_TRUE(Cells().empty());
    EXPECT_FALSE(LoadingShown());
}

// A new player's empty inventory says where skins come from, in the player's language; the
// line goes when skins come.
TEST_F(InventoryScreen, AnEmptyInventorySaysOpenACaseToGetSkins) {
    // Replaces the English chosen in SetUp, before the game starts.
    SetLanguage("Русский");
    http->script("/inventory.php", FakeAnswer::ok("[]"));
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({})})));
    Pictures({"17"});
    Open();
    SceneObject* empty = At("Sections/Inventory/EmptyLabel");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->active_in_hierarchy());
    EXPECT_EQ(LabelText(empty), "Откройте кейс, чтобы получить скины");
    // No time is run before the next check, so the label has to follow a language change at once,
    // without a new fetch.
    ASSERT_TRUE(platform::ui::set_language(*runtime, "English"));
    EXPECT_EQ(LabelText(empty), "Open a case to get skins");
    ShowAgain();
    EXPECT_EQ(Cells().size(), 1u);
    EXPECT_FALSE(empty->active_in_hierarchy());
}

TEST_F(InventoryScreen, ACellOpensTheModalOnceItsPictureLoadHasEnded) {
    http->script("/inventory.php", FakeAnswer::ok(Array({Skin({.id = "1"}), Skin({.id = "2", .name_en = "Asiimov"})})));
    // The delay must outlast the second run in Open plus the 0.1 and 0.4 before the first check,
    // and end within the 0.4 and 2 that follow. Change these times together.
    http->script(ImageUrl("1"), FakeAnswer::image(picture()).delayed_polls(150));
    http->script(ImageUrl("2"), FakeAnswer::connection_error());
    Open();
    Run(0.1);
    // The pointer is used again at the end, which works because the section is not shown anew in
    // between.
    SceneObject* waiting = Cells()[0];
    Tap(waiting);
    Run(0.4);
    EXPECT_FALSE(ModalShown()) << "tapped before the picture arrived";

    // A picture that failed still lets the skin be shown and sold.
    Tap(Cells()[1]);
    Run(0.4);
    EXPECT_TRUE(ModalShown());
    EXPECT_EQ(LabelText(Modal()->find_child("title")), "Asiimov");
    EXPECT_EQ(Modal()->find_child("Container")->child_count(), 0u);

    Run(2);
    // The modal is still open on the other skin, so this tap must replace its title and fill the
    // container that the failed picture left empty.
    Tap(waiting);
    Run(0.4);
    EXPECT_EQ(LabelText(Modal()->find_child("title")), "Redline");
    EXPECT_EQ(Modal()->find_child("Container")->child_count(), 1u);
}

class Selling : public InventoryScreen {
protected:
    // Three skins give the sold one a neighbour on each side. A failed ASSERT here or in
    // SellSecond leaves only the helper, and the test body goes on.
    void OpenWithThree() {
        http->script("/inventory.php",
                     FakeAnswer::ok(Array({Skin({.id = "1"}), Skin({.id = "2", .price = "40"}), Skin({.id = "3"})})));
        Pictures({"1", "2", "3"});
        Open();
        ASSERT_EQ(Cells().size(), 3u);
    }
    void SellSecond() {
        Tap(Cells()[1]);
        Run(0.4);
        ASSERT_TRUE(ModalShown());
        // Cleared after the modal has opened, so only sounds from the sale itself are counted.
        audio->played.clear();
        Tap(Modal()->find_child("buttons/sellButton"));
        Run(0.5);
    }
    std::string BalanceText() const { return LabelText(Tagged("balance")); }
};

TEST_F(Selling, RemovesExactlyTheSoldCellAndTheRestCloseUp) {
    OpenWithThree();
    // Kept by value before the sale: skin 3 must end up exactly where skin 2 was.
    const platform::Vec3 secondPlace = Cells()[1]->local_position();
    // The answer carries other user fields too: only the balance is taken.
    http->script("/user.php", "sellSkin",
                 FakeAnswer::ok(shell::testing::user_json("u-1", "c0de-secret", R"("Balance":"52.5","Exp":"999")")));
    SellSecond();

    auto sent = http->requests_to("/user.php", "sellSkin");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "skinId"}));
    EXPECT_EQ(sent[0].field("skinId"), "2");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Cells()[1]->local_position(), secondPlace);
    // The starting 12.5 plus the price of 40 gives the 52.5 the answer carries.
    EXPECT_EQ(shell::UserControlller::currentUser.Balance, "52.5");
    // The answer says 999, but Exp keeps the value it had before the sale.
    EXPECT_EQ(shell::UserControlller::currentUser.Exp, "50");
    EXPECT_EQ(BalanceText(), "$ 52.50");
    EXPECT_NE(std::find(audio->played.begin(), audio->played.end(), "coin"), audio->played.end());
    EXPECT_FALSE(ModalShown());
}

// Goes through the failures in one running game, so a case that removed the cell or changed the
// user would also upset the cases after it.
TEST_F(Selling, ASaleThatDoesNotGoThroughChangesNothing) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        bool errorShown;
    };
    // Only the error object brings up the notification; the other failures stay silent.
    const Case cases[] = {
        {"connection error", FakeAnswer::connection_error(), false},
        {"not owned", FakeAnswer::http_status(404), false},
        {"empty", FakeAnswer::ok(""), false},
        {"error answer", FakeAnswer::ok(R"({"error":2})"), true},
        {"no user", FakeAnswer::garbage(), false},
        {"no balance", FakeAnswer::ok(R"({"UID":"u-1","Exp":"7"})"), false},
        {"unreadable balance", FakeAnswer::ok(R"({"UID":"u-1","Balance":"lots"})"), false},
    };
    OpenWithThree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game is already running, so the session's answers are no longer needed, and the sale
        // can only meet this case's answer.
        http->clear_scripts();
        http->script("/user.php", "sellSkin", c.answer);
        SellSecond();
        EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(shell::UserControlller::currentUser.Balance, "12.5");
        // The "no balance" answer carries an Exp of 7, which must not be taken over either.
        EXPECT_EQ(shell::UserControlller::currentUser.Exp, "50");
        EXPECT_EQ(BalanceText(), "$ 12.50");
        EXPECT_EQ(std::count(audio->played.begin(), audio->played.end(), "coin"), 0);
        EXPECT_EQ(At("ErrorNotification")->local_position() == shell::kNotificationShown, c.errorShown);
        // Gives the notification time to leave, since the case after the error answer expects it
        // not to be shown.
        Run(4);
    }
}

}  // namespace
}  // namespace inventory
