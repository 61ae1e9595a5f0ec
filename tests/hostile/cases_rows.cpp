// The case screens' and the inventory's requests: the shop, a case's contents, both openings,
// the free case's picture and report, the inventory and a sale.

#include "bad_server.h"
#include "platform/ads/fake_ad_sdk.h"
#include "shell/main_screen.h"

namespace hostile {
namespace {

using platform::SceneObject;
using platform::http::FakeAnswer;
using shell::testing::picture;
using shell::testing::user_json;

// Builds the good server answers and the taps that lead to each request around cases, and
// registers them as rows for the parameterized tests. A row's arrange scripts the server before
// the game starts; the test may then replace the answer of the row's own request, and act taps its
// way to it. Acts that need a case go through Preview or Open, so they share one shop, its cell
// order and its waits: a later control needs the earlier answer on screen.
const std::string kCases = "Sections/Shop/ShopPart/ShopView/ShopGrid/rank_parent/CasesGrid";
const std::string kFreeCasePicture = "http://127.0.0.1:1/case/free.png";

std::string Skin(const std::string& id) {
    return R"({"ID":")" + id + R"(","Image":"http://127.0.0.1:1/img/)" + id +
           R"(.png","Name_en":"Redline","Name_ru":"Красная линия","Price":"12.5","Quality":"Field-Tested",)"
           R"("Rarity":"legendary","Type":"AK-47","IsKnife":"0","Category":0})";
}
// Ids run from s0 to s(count-1), so Skins(3) holds s0, s1 and s2, and a count of 0 gives an empty
// array.
std::string Skins(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + Skin("s" + std::to_string(i));
    return out + "]";
}
// One rank: a real case (40 credits) and an ordinary one ($5).
const std::string kShop =
    R"([{"ID":"1","Image":"http://127.0.0.1:1/rank/1.png","Title_en":"Recruit","Title_ru":"Новобранец","Points":"0",)"
    R"("RangePoints":"0","Cases":[{"ID":"c1","Image":"http://127.0.0.1:1/case/c1.png","Points":"0","Name":"Dust",)"
    R"("Price":"5","Available":"1"}],"RealCases":[{"ID":"c2","Image":"http://127.0.0.1:1/case/c2.png","Points":"0",)"
    R"("Name":"Elite","Price":"40","Available":"1"}]}])";
// The won skin is also in the loot: Skins(40) ends at s39 and so contains s35, while Skins(30)
// would leave it out.
const std::string kRealCaseAnswer = R"({"loot":)" + Skins(40) + R"(,"result":)" + Skin("s35") + "}";
// Strings at file level are initialized from top to bottom, so this one has to stay below
// kFreeCasePicture. The freeCasePicture row uses the same string as its endpoint, which ties it to
// this rewardedCase.
const std::string kOpenAnswer =
    R"({"balance":"7.5","inventoryCost":"12.5","exp":"60","rank":{"ID":"1","Image":"http://127.0.0.1:1/rank/1.png",)"
    R"("Points":"0","RangePoints":"100","Title_en":"Recruit","Title_ru":"Новобранец"},"loot":)" +
    Skins(40) + R"(,"result":)" + Skin("s35") +
    R"(,"rewardedCase":{"ID":"free","Image":")" + kFreeCasePicture +
    R"(","Points":"0","Name":"Gift","Price":"9","Available":"1"}})";
// Extra fields for user_json, without braces. VcBalance 40 equals the price of the real case c2,
// so a dearer case in kShop needs a larger balance here.
const char* kLinked = R"("VcBalance":"40","TradeLink":"https://trade.example/t?partner=1")";

void ScriptCaseScreens(BadServerTest& t, const std::string& userExtra = "") {
    t.StoredUser();
    t.ScriptSession(user_json("u-1", "c0de-secret", userExtra));
    t.http->script("/shop.php", FakeAnswer::ok(kShop));
    // Scripted by path alone, because previewCase and previewRealCase are both posted here, and
    // the openRealCase row sends the second on its way.
    t.http->script("/previewCase.php", FakeAnswer::ok(Skins(3)));
    t.http->script("/user.php", "openCase", FakeAnswer::ok(kOpenAnswer));
    t.http->script("/user.php", "openRealCase", FakeAnswer::ok(kRealCaseAnswer));
    t.http->script(kFreeCasePicture, FakeAnswer::image(picture()));
    // One picture for each skin of the loot, s0 to s39; the bound has to follow Skins(40) above.
    for (int i = 0; i < 40; ++i)
        t.http->script("http://127.0.0.1:1/img/s" + std::to_string(i) + ".png", FakeAnswer::image(picture()));
}
// The shop, then the preview of its cell number `cell` (0: the real case, 1: the ordinary).
void Preview(BadServerTest& t, int cell) {
    t.Tap(t.At("SideMenu/Grid/ShopButton"));
    t.Run(1);
    SceneObject* cases = t.At(kCases);
    ASSERT_NE(cases, nullptr);
    // Checked before child() takes the index: cell 1 needs at least two cells. A failed assertion
    // returns from Preview only, so Open still goes on to its own tap.
    ASSERT_GT(cases->child_count(), std::size_t(cell));
    t.Tap(cases->child(std::size_t(cell)));
    t.Run(1);
}
// The contents of the ordinary case are listed: three cells and their count.
::testing::AssertionResult ContentsListed(BadServerTest& t) {
    SceneObject* grid = t.At("Sections/Shop/PreviewPart/LootView/LootGrid");
    const std::string counter = t.LabelText(t.At("Sections/Shop/PreviewPart/ItemsCounter"));
    // Dust is the name of case c1 in kShop and 3 is the size of Skins(3); a change to either has
    // to be repeated here.
    if (grid && grid->child_count() == 3 && counter == "Items in Dust case: 3") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the preview lists " << (grid ? grid->child_count() : 0)
                                         << " cells under \"" << counter << "\"";
}
// The opening's skin modal is up with the won skin.
::testing::AssertionResult SkinModalShown(BadServerTest&) {
    SceneObject* modal = shell::Main::universalSkinModal.get();
    if (modal && modal->local_position() == shell::Main::kSkinModalShown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the skin modal is not shown after the reveal";
}

// Ends on the tap and runs no frames after it, because OneActionTest taps the last tapped control
// again at once. Callers that need the reveal wait for it themselves.
void Open(BadServerTest& t, int cell) {
    Preview(t, cell);
    t.Tap(t.At("Sections/Shop/PreviewPart/OpenButton"));
}

// An empty action makes the tests match requests by endpoint alone. An empty good makes
// LeftMidRequest answer with a picture, while FieldOrderTest keeps what arrange scripted.
std::vector<Row> Rows() {
    return {
        {.name = "shop",
         .endpoint = "/shop.php",
         .action = "",
         .good = kShop,
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act = [](BadServerTest& t) { t.Tap(t.At("SideMenu/Grid/ShopButton")); }},
        {.name = "previewCase",
         .endpoint = "/previewCase.php",
         .action = "previewCase",
         .good = Skins(3),
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act = [](BadServerTest& t) { Preview(t, 1); },
         .shown = ContentsListed},
        {.name = "openCase",
         .endpoint = "/user.php",
         .action = "openCase",
         .good = kOpenAnswer,
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act = [](BadServerTest& t) { Open(t, 1); },
         .shown = SkinModalShown,
         .one_action = true},
        {.name = "openRealCase",
         .endpoint = "/user.php",
         .action = "openRealCase",
         .good = kRealCaseAnswer,
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t, kLinked); },
         .act = [](BadServerTest& t) { Open(t, 0); },
         .one_action = true},
        {.name = "freeCasePicture",
         .endpoint = kFreeCasePicture,
         .action = "",
         .good = "",
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act =
             [](BadServerTest& t) {
                 // The opening's reveal ends in the skin modal; the player closes it.
                 Open(t, 1);
                 t.Run(8);
                 shell::Main::CloseSkinModal();
             }},
        // The won skin sold from the modal the reveal opens (the reveal row keeps its cell).
        {.name = "sellWonSkin",
         .endpoint = "/user.php",
         .action = "sellSkin",
         .good = user_json("u-1", "c0de-secret", R"("Balance":"25")"),
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act =
             [](BadServerTest& t) {
                 Open(t, 1);
                 t.Run(8);
                 // Has to stay the last tap: OneActionTest repeats the last tapped control, which
                 // must be the sale and not the OpenButton tapped before it.
                 t.Tap(shell::Main::universalSkinModal.get()->find_child("buttons/sellButton"));
             },
         .one_action = true},
        {.name = "rewarded_case",
         .endpoint = "/quiz.php",
         .action = "rewarded_case",
         .good = "",
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act =
             [](BadServerTest& t) {
                 auto* ads = dynamic_cast<platform::ads::FakeAdSdk*>(t.harness->services().get<platform::ads::AdSdk>());
                 ASSERT_NE(ads, nullptr);
                 ads->set_connected(true);
                 Open(t, 1);
                 t.Run(8);
                 shell::Main::CloseSkinModal();
                 t.Run(1);
                 t.Tap(t.At("Sections/Shop/PreviewPart/RewardedBlock/base"));
                 t.Run(1);
                 // The act ends by dismissing the advertisement, not by a tap, so the row carries
                 // no one_action: a repeated tap would only reach the block that was tapped before
                 // the advertisement.
                 ASSERT_TRUE(ads->dismiss_showing());
             }},
        {.name = "inventory",
         .endpoint = "/inventory.php",
         .action = "",
         .good = Skins(2),
         .arrange = [](BadServerTest& t) { ScriptCaseScreens(t); },
         .act = [](BadServerTest& t) { t.Tap(t.At("SideMenu/Grid/InventoryButton")); }},
        {.name = "sellSkin",
         .endpoint = "/user.php",
         .action = "sellSkin",
         .good = user_json("u-1", "c0de-secret", R"("Balance":"25")"),
         .arrange =
             [](BadServerTest& t) {
                 ScriptCaseScreens(t);
                 // The tests replace only the sellSkin answer, so the list that act picks from is
                 // scripted here; its first cell is s0.
                 t.http->script("/inventory.php", FakeAnswer::ok(Skins(2)));
             },
         .act =
             [](BadServerTest& t) {
                 t.Tap(t.At("SideMenu/Grid/InventoryButton"));
                 t.Run(1);
                 SceneObject* grid = t.At("Sections/Inventory/View/Grid");
                 ASSERT_NE(grid, nullptr);
                 ASSERT_GT(grid->child_count(), 0u);
                 t.Tap(grid->child(0));
                 t.Run(0.5);
                 t.Tap(shell::Main::universalSkinModal.get()->find_child("buttons/sellButton"));
             },
         .one_action = true},
    };
}

// RegisteredRows holds its vector in a function-local static, so it exists at the first
// registration, whatever order the files are initialized in.
BAD_SERVER_ROWS(Cases, Rows());

}  // namespace
}  // namespace hostile
