// Equipping a skin from the picker (the squad's other requests are in sections_rows.cpp and
// actions_rows.cpp).

#include "bad_server.h"

namespace hostile {
namespace {

using platform::http::FakeAnswer;
using shell::testing::user_json;

// The squad holds one soldier, so the first child of the squad grid, which OpenSoldier taps, is
// soldier 1.
const std::string kSquad =
    R"({"Soldiers":[{"ID":"1","Image":"http://127.0.0.1:1/img/s.png","Power":10}],"Balance":"400.00","CurrentBuffer":"4.00","BufferMax":"10.00"})";
const std::string kSkin =
    R"({"ID":"11","Image":"http://127.0.0.1:1/img/11/92fx69fdpx2x","Name_en":"Glock","Name_ru":"Глок","Price":"12.5","Quality":"Worn","Rarity":"rare","Type":"Pistol","IsKnife":"0","Category":2})";
// Built from kSkin, so it must stay below it: constants in one file are initialised from top to
// bottom. "Rifle" is null, so the slot that OpenPicker taps starts out empty.
const std::string kSoldier = R"({"ID":"1","Image":"","ImageFull":"http://127.0.0.1:1/img/full.png","Power":35,"Pistol":)" +
                             kSkin + R"(,"Rifle":null})";

// A player with money and a squad of one, on the menu scene.
void Squad(BadServerTest& t) {
    t.StoredUser();
    t.ScriptSession(user_json("u-1", "c0de-secret", R"("Balance":"500")"));
    // These three answers carry the player as far as the picker. setItem is not scripted here,
    // because its good answer belongs to the row.
    t.http->script("/squad.php", "getSquad", FakeAnswer::ok(kSquad));
    t.http->script("/squad.php", "getSoldier", FakeAnswer::ok(kSoldier));
    t.http->script("/squad.php", "getFilteredInventory", FakeAnswer::ok("[" + kSkin + "]"));
}
void OpenSquad(BadServerTest& t) {
    t.Tap(t.At("SideMenu/Grid/SquadButton"));
    t.Run(1);
}
// Each opener runs the one before it, so a test calls just the deepest it needs.
void OpenSoldier(BadServerTest& t) {
    OpenSquad(t);
    t.Tap(t.At("Sections/Squad/List/View/Grid")->child(0));
    t.Run(1);
}
void OpenPicker(BadServerTest& t) {
    OpenSoldier(t);
    t.Tap(t.At("Sections/Squad/Equipment/Slots/Rifle"));
    t.Run(1);
}

std::vector<Row> Rows() {
    return {
        {.name = "setItem", .endpoint = "/squad.php", .action = "setItem", .good = kSoldier, .arrange = Squad,
         .act =
             [](BadServerTest& t) {
                 OpenPicker(t);
                 // The scripted inventory is a list of one, so child 0 is kSkin.
                 t.Tap(t.Tagged("filtered_inventory")->child(0));
             },
         .one_action = true},
    };
}

BAD_SERVER_ROWS(Squad, Rows());

}  // namespace
}  // namespace hostile
