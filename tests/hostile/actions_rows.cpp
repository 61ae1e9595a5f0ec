// The player's actions that change the account: selling a skin from the inventory, a
// roulette spin, collecting the squad's income, the daily bonus, saving the trade link and
// entering a promo code. (The quiz's requests are in quiz_rows.cpp.)

#include "bad_server.h"
#include "platform/ui/ui.h"

namespace hostile {
namespace {

using platform::http::FakeAnswer;
using shell::testing::picture;
using shell::testing::user_json;

// Category alone is a number here; the other values are text, even the price. The Image address is
// the one sellSkin scripts with a picture, so the two change together.
const std::string kSkin =
    R"({"ID":"17","Image":"http://127.0.0.1:1/img/17.png","Name_en":"Redline","Name_ru":"Красная линия",)"
    R"("Price":"12.5","Quality":"Field-Tested","Rarity":"legendary","Type":"AK-47","IsKnife":"0","Category":0})";

// Builds 30 numbers in 0..36 by formula, so each call gives the same row, and puts the result, 7,
// at index 25. The others follow (i * 7 + 3) % 37: index 0 gives 3, index 1 gives 10, index 5
// gives 38 % 37 = 1. Index 27 lands on 7 as well (192 % 37), so the 7 is not unique.
std::string SpinAnswer() {
    std::string row;
    for (int i = 0; i < 30; ++i) row += (i ? "," : "") + std::to_string(i == 25 ? 7 : (i * 7 + 3) % 37);
    // The result repeats the 7 placed at index 25, and the balance is the one the row's `shown`
    // expects as "$ 95".
    return R"({"row":[)" + row + R"(],"result":"7","balance":"95.00"})";
}

// The buffer of 4.00 added to the balance of 25.00 gives the 29.00 in useBuffer's good answer,
// where the buffer drops to 0.
const std::string kSquad =
    R"({"Soldiers":[{"ID":"1","Image":"http://127.0.0.1:1/soldier/1.png","Power":35}],"Balance":"25.00",)"
    R"("CurrentBuffer":"4.00","BufferMax":"10.00"})";

// The promo section open, `text` typed into the input tagged `input`, the button tagged `button` tapped.
std::function<void(BadServerTest&)> TypeAndTap(std::string input, std::string text, std::string button) {
    // Captures by value: the returned function runs after these parameters are gone, when a test
    // drives its row.
    return [=](BadServerTest& t) {
        t.Tap(t.At("SideMenu/Grid/PromoButton"));
        t.Run(0.5);
        t.Tagged(input)->get_component<platform::ui::TextInput>()->set_value(text);
        t.Tap(t.Tagged(button));
    };
}

// Has the signature of `arrange`, so rows with nothing more to script name it directly; useBuffer
// calls it and then adds its squad answer.
void Session(BadServerTest& t) {
    t.StoredUser();
    t.ScriptSession();
}

std::vector<Row> Rows() {
    return {
        {.name = "useBuffer",
         .endpoint = "/user.php",
         .action = "useBuffer",
         .good = user_json("u-1", "c0de-secret", R"("Balance":"29.00","CurrentBuffer":"0")"),
         .arrange =
             [](BadServerTest& t) {
                 Session(t);
                 t.http->script("/squad.php", "getSquad", FakeAnswer::ok(kSquad));
             },
         .act =
             [](BadServerTest& t) {
                 t.Tap(t.At("SideMenu/Grid/SquadButton"));
                 t.Run(1);
                 t.Tap(t.At("Sections/Squad/List/UseButton"));
             },
         .one_action = true},
        {.name = "getDailyBonus",
         .endpoint = "/user.php",
         .action = "getDailyBonus",
         .good = user_json("u-1", "c0de-secret", R"("Balance":"13.5","DailyBonus":"0")"),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 // The bonus starts as "1" and the good answer makes it "0", so an applied answer
                 // shows as a change.
                 t.ScriptSession(user_json("u-1", "c0de-secret", R"("DailyBonus":"1")"));
             },
         .act = [](BadServerTest& t) { t.Tap(t.Tagged("daily_bonus_button")); },
         .one_action = true},
        {.name = "saveProfile",
         .endpoint = "/user.php",
         .action = "saveProfile",
         .good = user_json("u-1", "c0de-secret", R"("TradeLink":"https://trade.example/?partner=1&token=ab")"),
         .arrange = Session,
         .act = TypeAndTap("trade_link_input", "https://trade.example/?partner=1&token=ab", "save_profile_button"),
         .one_action = true},
        {.name = "usePromo",
         .endpoint = "/user.php",
         .action = "usePromo",
         .good = user_json("u-1", "c0de-secret", R"("PromoEntered":"FRIEND1","PromoBonus":3)"),
         .arrange = Session,
         .act = TypeAndTap("enter_promo_input", "FRIEND1", "enter_promo_button"),
         .one_action = true},
        {.name = "sellSkin",
         .endpoint = "/user.php",
         .action = "sellSkin",
         .good = user_json("u-1", "c0de-secret", R"("Balance":"25.00")"),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 t.ScriptSession();
                 t.http->script("/inventory.php", FakeAnswer::ok("[" + kSkin + "]"));
                 t.http->script("http://127.0.0.1:1/img/17.png", FakeAnswer::image(picture()));
             },
         .act =
             [](BadServerTest& t) {
                 t.Tap(t.At("SideMenu/Grid/InventoryButton"));
                 t.Run(1);
                 platform::SceneObject* grid = t.At("Sections/Inventory/View/Grid");
                 // A failed ASSERT leaves this lambda but not the test: the taps below are
                 // skipped, and the matrix then reports that the row sent no request.
                 ASSERT_TRUE(grid && !grid->children().empty());
                 t.Tap(grid->children()[0]);
                 t.Run(0.5);
                 t.Tap(shell::Main::universalSkinModal.get()->find_child("buttons/sellButton"));
             },
         .one_action = true},
        {.name = "spinRoulette",
         .endpoint = "/user.php",
         .action = "spinRoulette",
         .good = SpinAnswer(),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 // Starts from 100, so the "$ 95" that `shown` expects is not already there before
                 // the spin.
                 t.ScriptSession(user_json("u-1", "c0de-secret", R"("Balance":"100")"));
             },
         .act =
             [](BadServerTest& t) {
                 t.Tap(t.At("SideMenu/Grid/RouletteButton"));
                 t.Run(0.5);
                 t.At("Sections/Roulette/SliderBackground")->get_component<platform::ui::Slider>()->set_value(0.25f);
                 t.Run(0.1);
                 t.Tap(t.At("Sections/Roulette/SpinButton"));
             },
         // The wheel stopped and the spin ended: the new balance shown, Spin usable again.
         .shown = [](BadServerTest& t) -> ::testing::AssertionResult {
             const std::string balance = t.LabelText(t.Tagged("balance"));
             auto* spin = t.At("Sections/Roulette/SpinButton")->get_component<platform::ui::Button>();
             // The text is compared exactly: the answer's "95.00" has to read "$ 95". A missing
             // Button fails too, and the message then says "disabled".
             if (balance == "$ 95" && spin && spin->enabled()) return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "balance \"" << balance << "\", Spin "
                                                  << (spin && spin->enabled() ? "enabled" : "disabled");
         },
         .one_action = true},
    };
}

// The macro pastes Rows() in five places, the four suites and the registrar, so the function runs
// more than once and must not depend on state kept between calls.
BAD_SERVER_ROWS(Actions, Rows());

}  // namespace
}  // namespace hostile
