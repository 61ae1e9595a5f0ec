// The requests the menu's sections send when the side menu opens them (the case shop, the
// inventory, the squad and the withdrawals), the shop's case preview and opening, and a
// soldier's equipment with its skin picker, a skin put on, its look and a slot emptied, and a
// soldier bought.

#include "bad_server.h"

namespace hostile {
namespace {

// Supplies the rows for the side menu's sections and for the squad and shop steps behind them.
// Plain section requests come from Section, which needs only a button name; deeper ones use a
// session function to script the answers along the way and an Open function to tap through the
// screens. Those Open functions stop at their last tap, so an act that goes on has to run the game
// for a second first. The JSON strings build on one another and depend on their order here.
const std::string kSkin =
    R"({"ID":"17","Image":"http://127.0.0.1:1/img/17.png","Name_en":"Redline","Name_ru":"Красная линия",)"
    R"("Price":"12.5","Quality":"Field-Tested","Rarity":"legendary","Type":"AK-47","IsKnife":"0","Category":0})";
const std::string kShop =
    R"([{"ID":"1","Image":"http://127.0.0.1:1/rank/1.png","Title_en":"Recruit","Title_ru":"Новобранец","Points":"0",)"
    R"("RangePoints":"100","Cases":[{"ID":"c1","Image":"http://127.0.0.1:1/case/c1.png","Points":"0","Name":"Dust",)"
    R"("Price":"5","Available":"1"}],"RealCases":[]}])";
// Serves both as the answer to getSquad and as the good answer to addSoldier.
const std::string kSquad =
    R"({"Soldiers":[{"ID":"1","Image":"http://127.0.0.1:1/soldier/1.png","Power":35}],"Balance":"25.00",)"
    R"("CurrentBuffer":"1.00","BufferMax":"10.00"})";
const std::string kWithdrawals = R"([{"ID":"1","CreationDate":"2026-12-25 01:46:02","LastChangeDate":"2026-12-25 01:46:02",)"
                                 R"("Status":0,"Skin":)" + kSkin + "}]";

// A started session, then a tap on the side menu's button of the section.
Row Section(std::string name, std::string endpoint, std::string action, std::string good, std::string button) {
    // The act owns its copy of the button name, since the row outlives this call. Only the session
    // is scripted in arrange: the section's own answer comes from good, which the tests put in
    // place after arrange and before the tap.
    return {.name = std::move(name),
            .endpoint = std::move(endpoint),
            .action = std::move(action),
            .good = std::move(good),
            .arrange =
                [](BadServerTest& t) {
                    t.StoredUser();
                    t.ScriptSession();
                },
            .act = [button = std::move(button)](BadServerTest& t) { t.Tap(t.At("SideMenu/Grid/" + button)); }};
}

// The loot is ten copies of the same skin, all with ID 17, joined by commas. Unlike the openCase
// answer in cases_rows.cpp, this one has no result and no rewardedCase field.
std::string Loot() {
    std::string row;
    for (int i = 0; i < 10; ++i) row += (i ? "," : "") + kSkin;
    return R"({"balance":"7.50","inventoryCost":"12.50","exp":"57","rank":{"ID":"1","Image":"http://127.0.0.1:1/rank/1.png",)"
           R"("Points":"0","RangePoints":"100","Title_en":"Recruit","Title_ru":"Новобранец"},"loot":[)" + row + "]}";
}

// The shop on screen and its one case tapped: the preview opens.
void OpenPreview(BadServerTest& t) {
    t.Tap(t.At("SideMenu/Grid/ShopButton"));
    t.Run(1);
    platform::SceneObject* grid = t.At("Sections/Shop/ShopPart/ShopView/ShopGrid");
    // Covers a missing grid as well as an empty one, before the first rank is taken by index; the
    // rank's cells get the same check below.
    ASSERT_TRUE(grid && !grid->children().empty());
    platform::SceneObject* cells = grid->children()[0]->find_child("CasesGrid");
    ASSERT_TRUE(cells && !cells->children().empty());
    // No frames run after this tap, so the previewCase row hands over with its request just made;
    // LeftMidRequest counts its one-second answer delay from about here.
    t.Tap(cells->children()[0]);
}

// Only previewCase is scripted, as this shop has no real case to preview. The openCase answer is
// left to the row's good.
void ShopSession(BadServerTest& t) {
    t.StoredUser();
    t.ScriptSession();
    t.http->script("/shop.php", platform::http::FakeAnswer::ok(kShop));
    t.http->script("/previewCase.php", "previewCase", platform::http::FakeAnswer::ok("[" + kSkin + "]"));
}

// Both slots are null. This is the starting state for the rows that tap the empty Rifle slot, and
// the answer removeItem gives once the Pistol is gone.
const std::string kSoldier =
    R"({"ID":"1","Image":"http://127.0.0.1:1/soldier/1.png","ImageFull":"http://127.0.0.1:1/soldier/1full.png",)"
    R"("Power":35,"Pistol":null,"Rifle":null})";

void SquadSession(BadServerTest& t) {
    t.StoredUser();
    t.ScriptSession();
    t.http->script("/squad.php", "getSquad", platform::http::FakeAnswer::ok(kSquad));
    t.http->script("/squad.php", "getSoldier", platform::http::FakeAnswer::ok(kSoldier));
}

// The picker opens over the dimmer before its list comes; its back button is the way out.
::testing::AssertionResult PickerBack(BadServerTest& t) {
    // An undimmed screen passes at once. Otherwise the check acts as the player would: it taps the
    // back button, waits a second and passes only if the dimmer is gone, so it can change the
    // screen it judges.
    if (!t.Covered()) return ::testing::AssertionSuccess();
    platform::SceneObject* back = t.At("Sections/Squad/Picker/BackButton");
    if (!back || !back->active_in_hierarchy())
        return ::testing::AssertionFailure() << "the screen is dimmed and the picker has no back button";
    t.Tap(back);
    t.Run(1);
    if (t.Covered()) return ::testing::AssertionFailure() << "the picker's back button left the dimmer up";
    return ::testing::AssertionSuccess();
}

// The squad on screen and its first soldier tapped: the equipment opens.
void OpenSoldier(BadServerTest& t) {
    t.Tap(t.At("SideMenu/Grid/SquadButton"));
    t.Run(1);
    platform::SceneObject* grid = t.At("Sections/Squad/List/View/Grid");
    ASSERT_TRUE(grid && !grid->children().empty());
    t.Tap(grid->children()[0]);
}

// Differs from kSoldier in the Pistol slot alone, which holds kSkin.
const std::string kArmedSoldier =
    R"({"ID":"1","Image":"http://127.0.0.1:1/soldier/1.png","ImageFull":"http://127.0.0.1:1/soldier/1full.png",)"
    R"("Power":35,"Pistol":)" + kSkin + R"(,"Rifle":null})";

std::vector<Row> Rows() {
    return {
        {.name = "setItem",
         .endpoint = "/squad.php",
         .action = "setItem",
         .good = kArmedSoldier,
         .arrange =
             [](BadServerTest& t) {
                 SquadSession(t);
                 t.http->script("/squad.php", "getFilteredInventory", platform::http::FakeAnswer::ok("[" + kSkin + "]"));
             },
         .act =
             [](BadServerTest& t) {
                 OpenSoldier(t);
                 t.Run(1);
                 t.Tap(t.At("Sections/Squad/Equipment/Slots/Rifle"));
                 t.Run(1);
                 platform::SceneObject* picker = t.Tagged("filtered_inventory");
                 ASSERT_TRUE(picker && picker->child_count() > 0);
                 // The list scripted in arrange has one skin, so the first cell is that skin. This
                 // tap, not the one on the slot, is the one OneActionTest repeats.
                 t.Tap(picker->child(0));
             },
         .way_out = PickerBack,
         .one_action = true},
        {.name = "changeSoldierSkin",
         .endpoint = "/squad.php",
         .action = "changeSoldierSkin",
         .good = kSoldier,
         .arrange = SquadSession,
         .act =
             [](BadServerTest& t) {
                 OpenSoldier(t);
                 t.Run(1);
                 t.Tap(t.At("Sections/Squad/Equipment/ChangeLookButton"));
             },
         .one_action = true},
        {.name = "removeItem",
         .endpoint = "/squad.php",
         .action = "removeItem",
         .good = kSoldier,
         .arrange =
             [](BadServerTest& t) {
                 SquadSession(t);
                 // Comes after SquadSession to replace the unarmed soldier scripted there. The
                 // Pistol slot is then filled, and a tap on it sends removeItem, whereas a tap on
                 // the empty Rifle slot in the getFilteredInventory row asks for the picker's
                 // list.
                 t.http->rescript("/squad.php", "getSoldier", platform::http::FakeAnswer::ok(kArmedSoldier));
             },
         .act =
             [](BadServerTest& t) {
                 OpenSoldier(t);
                 t.Run(1);
                 t.Tap(t.At("Sections/Squad/Equipment/Slots/Pistol"));
             },
         .one_action = true},
        {.name = "addSoldier",
         .endpoint = "/squad.php",
         .action = "addSoldier",
         .good = kSquad,
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 // The user gets a Balance of 500 to buy with, which is why SquadSession, with its
                 // default user, is not used here.
                 t.ScriptSession(shell::testing::user_json("u-1", "c0de-secret", R"("Balance":"500")"));
                 t.http->script("/squad.php", "getSquad", platform::http::FakeAnswer::ok(kSquad));
             },
         .act =
             [](BadServerTest& t) {
                 t.Tap(t.At("SideMenu/Grid/SquadButton"));
                 t.Run(1);
                 platform::SceneObject* grid = t.At("Sections/Squad/List/View/Grid");
                 ASSERT_TRUE(grid && !grid->children().empty());
                 // The purchase is the last child of the grid, while OpenSoldier takes the first,
                 // which is the soldier from kSquad.
                 t.Tap(grid->children().back());
             },
         .one_action = true},
        {.name = "getSoldier",
         .endpoint = "/squad.php",
         .action = "getSoldier",
         .good = kSoldier,
         .arrange = SquadSession,
         .act = OpenSoldier},
        {.name = "getFilteredInventory",
         .endpoint = "/squad.php",
         .action = "getFilteredInventory",
         .good = "[" + kSkin + "]",
         .arrange = SquadSession,
         .act =
             [](BadServerTest& t) {
                 OpenSoldier(t);
                 t.Run(1);
                 // The act stops here with the list still to come, so PickerBack may find the
                 // picker open over the dimmer and has to leave through its back button.
                 t.Tap(t.At("Sections/Squad/Equipment/Slots/Rifle"));
             },
         .way_out = PickerBack},
        {.name = "previewCase",
         .endpoint = "/previewCase.php",
         .action = "previewCase",
         .good = "[" + kSkin + "]",
         .arrange = ShopSession,
         .act = OpenPreview},
        {.name = "openCase",
         .endpoint = "/user.php",
         .action = "openCase",
         .good = Loot(),
         .arrange = ShopSession,
         .act =
             [](BadServerTest& t) {
                 OpenPreview(t);
                 t.Run(1);
                 t.Tap(t.At("Sections/Shop/PreviewPart/OpenButton"));
             },
         .one_action = true},
        Section("shop", "/shop.php", "", kShop, "ShopButton"),
        Section("inventory", "/inventory.php", "", "[" + kSkin + "]", "InventoryButton"),
        Section("getSquad", "/squad.php", "getSquad", kSquad, "SquadButton"),
        Section("getWithdrawals", "/user.php", "getWithdrawals", kWithdrawals, "WithdrawalsButton"),
    };
}

// Some names and requests, such as openCase, are registered by cases_rows.cpp too. The vector
// keeps both rows, so each runs with its own answers and path.
BAD_SERVER_ROWS(Sections, Rows());

}  // namespace
}  // namespace hostile
