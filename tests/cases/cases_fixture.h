/*
 * Builds the shop's JSON answers as text, scripts them on a fake HTTP service and drives the case
 * screens by taps. Case() strings go into Rank(), ranks go through Join() into ScriptShop(), and
 * LootRow() gives the skins of an opening. The builders and ScriptPictures() have to agree on ids,
 * since a picture is found by the address made from its id. A test scripts its answers first and
 * then calls Open(), which starts the game and ends in the shop; the accessors after it read the
 * live scene by path.
 */
#pragma once
// The case screens in the menu scene: a scripted shop, case contents and openings, and the
// helpers to reach the shop's parts.

#include <string>
#include <vector>

#include "cases/open_case.h"
#include "cases/preview_case.h"
#include "cases/shop.h"
#include "inventory/sell_skin.h"
#include "inventory/skins_json.h"
#include "platform/system/random.h"
#include "shell/fixture.h"

namespace cases::testing {

using platform::SceneObject;
using platform::http::FakeAnswer;
using shell::Main;
using shell::testing::ShellTest;
using shell::testing::picture;
using skins_json::ImageUrl;
using skins_json::Skin;
using skins_json::SkinFields;
namespace ui = platform::ui;

// The items have to be finished JSON, as they are joined unquoted: {"1", "2"} gives [1,2], and no
// items give [].
inline std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return "[" + out + "]";
}

// All values are strings because Case() puts them between quotes, numbers included. They are not
// escaped, so they may hold no quotes or backslashes.
struct CaseFields {
    std::string id = "c1";
    std::string name = "Recruit";
    std::string price = "5";
    std::string points = "0";
    std::string available = "1";
};
inline std::string CaseImage(const std::string& id) { return "http://127.0.0.1:1/case/" + id + ".png"; }
inline std::string Case(const CaseFields& c) {
    return R"({"ID":")" + c.id + R"(","Image":")" + CaseImage(c.id) + R"(","Points":")" + c.points + R"(","Name":")" +
           c.name + R"(","Price":")" + c.price + R"(","Available":")" + c.available + R"("})";
}
// Both case lists take finished objects from Case(). Without real cases the answer still has the
// key, with an empty array.
inline std::string Rank(const std::string& id, const std::string& points, const std::string& range,
                        const std::vector<std::string>& cases, const std::vector<std::string>& realCases = {}) {
    return R"({"ID":")" + id + R"(","Image":"http://127.0.0.1:1/rank/)" + id + R"(.png","Title_en":"Rank )" + id +
           R"(","Title_ru":"Ранг )" + id + R"(","Points":")" + points + R"(","RangePoints":")" + range +
           R"(","Cases":)" + Join(cases) + R"(,"RealCases":)" + Join(realCases) + "}";
}

// The skins of an opening's row: `count` entries with ids "r0", "r1", ...; the won skin
// stands at count - 5.
inline std::vector<std::string> LootRow(int count, const SkinFields& won) {
    std::vector<std::string> row;
    // With a count of 40 the won skin takes index 35 and "r35" does not occur. A count below 5
    // would leave the won skin out, as the index never goes negative.
    for (int i = 0; i < count; ++i) {
        SkinFields s{.id = "r" + std::to_string(i), .name_en = "Row " + std::to_string(i), .rarity = "common"};
        row.push_back(Skin(i == count - 5 ? won : s));
    }
    return row;
}

class CasesTest : public ShellTest {
protected:
    // The session, the shop (one rank with one ordinary case by default) and every picture.
    void SetUp() override {
        // Only the stored user and the language are set here. The session and shop answers are
        // left to each test, so it can change them before Open().
        StoredUser();
        SetLanguage("English");
    }
    // Takes the whole array as text, such as Join({Rank(...)}).
    void ScriptShop(const std::string& ranks) { http->script("/shop.php", FakeAnswer::ok(ranks)); }
    void ScriptPictures() {
        // Every picture the tests name answers with a small picture.
        for (const char* id : {"c1", "c2", "c3", "r1", "free"})
            http->script(CaseImage(id), FakeAnswer::image(picture()));
        // Covers "r0" to "r59", so a LootRow() of up to 60 entries finds all its pictures.
        for (int i = 0; i < 60; ++i) http->script(ImageUrl("r" + std::to_string(i)), FakeAnswer::image(picture()));
        for (const char* id : {"17", "knife", "won"}) http->script(ImageUrl(id), FakeAnswer::image(picture()));
        for (int i = 1; i <= 4; ++i)
            http->script("http://127.0.0.1:1/rank/" + std::to_string(i) + ".png", FakeAnswer::image(picture()));
    }
    // Starts the game with the user's extra fields and shows the shop.
    void Open(const std::string& userExtra = "") {
        // The session has to be scripted before Start(), which begins the game that asks for it.
        ScriptSession(shell::testing::user_json("u-1", "c0de-secret", userExtra));
        ScriptPictures();
        Start();
        // A fixed seed makes the random choices of an opening the same on every run. It is set
        // before the shop is shown, so before any case can be opened.
        harness->services().set<platform::system::Random>(std::make_shared<platform::system::SeededRandom>(7));
        Run(2);
        ShowShop();
    }
    void ShowShop() {
        // Going by way of home means the shop is entered afresh even when it was already showing.
        Tap(At("SideMenu/Grid/HomeButton"));
        Tap(At("SideMenu/Grid/ShopButton"));
        Run(1);
    }

    SceneObject* ShopGrid() const { return At("Sections/Shop/ShopPart/ShopView/ShopGrid"); }
    std::vector<SceneObject*> Blocks() const { return ShopGrid()->children(); }
    std::vector<SceneObject*> CellsOf(SceneObject* block) const { return block->find_child("CasesGrid")->children(); }
    SceneObject* PreviewPart() const { return At("Sections/Shop/PreviewPart"); }
    SceneObject* OpenButton() const { return At("Sections/Shop/PreviewPart/OpenButton"); }
    bool OpenEnabled() const { return OpenButton()->get_component<ui::Button>()->enabled(); }
    std::string OpenCaption() const { return LabelText(OpenButton()->find_child("Label")); }
    SceneObject* LootGrid() const { return At("Sections/Shop/PreviewPart/LootView/LootGrid"); }
    std::string ItemsCounter() const { return LabelText(At("Sections/Shop/PreviewPart/ItemsCounter")); }
    SceneObject* Row() const { return At("Sections/Shop/PreviewPart/RowView/Row"); }
    SceneObject* RowView() const { return At("Sections/Shop/PreviewPart/RowView"); }
    SceneObject* Block() const { return At("Sections/Shop/PreviewPart/RewardedBlock"); }
    // The modal comes from the static member in Main, not from a path; the pointer does not own
    // it.
    SceneObject* Modal() const { return Main::universalSkinModal.get(); }
    // Shown is told by the modal's position alone, compared exactly, so a modal still on its way
    // does not count.
    bool ModalShown() const { return Modal()->local_position() == Main::kSkinModalShown; }
    // Counts exact names over everything in the list, so a test after one sound in particular
    // should compare with the count before it.
    std::size_t Played(const std::string& clip) const {
        return std::size_t(std::count(audio->played.begin(), audio->played.end(), clip));
    }
};

}  // namespace cases::testing
