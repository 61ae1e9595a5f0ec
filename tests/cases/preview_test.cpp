// The case preview: its contents, the back button and the open button's rules.

#include "cases_fixture.h"

namespace cases::testing {
namespace {

using shell::RgbColor;
using shell::testing::ColorNear;

// OpenShop sets up one rank with both kinds of case; each test scripts the contents answers it
// needs. The grid is read afresh on every call of Cells, so lists taken before a new preview
// should not be reused.
class Preview : public CasesTest {
protected:
    // The ordinary case asks for 100 points while the user has 50, and it is marked unavailable,
    // so it is both locked and out of stock. The real case comes first in the block: cell 0 is c2,
    // cell 1 is c1.
    void OpenShop(const std::string& userExtra = "") {
        ScriptShop(Join({Rank("1", "100", "100", {Case({.id = "c1", .points = "100", .available = "0"})},
                              {Case({.id = "c2", .name = "Elite", .price = "40"})})}));
        Open(userExtra);
    }
    std::vector<SceneObject*> Cells() const { return LootGrid()->children(); }
    std::string Title(SceneObject* cell) const { return LabelText(cell->find_child("rarityBg/title")); }
    platform::Color ColorOf(SceneObject* o) const { return o->get_component<ui::Widget>()->color(); }
};

// The lock and the stock limit only the opening; the contents can still be looked at.
TEST_F(Preview, ATappedCaseListsItsContentsEvenWhenLockedAndUnavailable) {
    SkinFields knife{.id = "knife", .name_en = "Karambit", .type = "Knife", .rarity = "immortal", .knife = "1"};
    // Category 2 brings the StatTrak prefix, and the made-up rarity shows which colour is used
    // when the name is unknown.
    SkinFields statTrak{.id = "r1", .name_en = "Howl", .type = "M4A4", .rarity = "nonesuch", .category = 2};
    http->script("/previewCase.php", "previewCase", FakeAnswer::ok(Join({Skin({}), Skin(knife), Skin(statTrak)})));
    OpenShop();
    SceneObject* locked = CellsOf(Blocks()[0])[1];
    ASSERT_TRUE(locked->find_child("Lock")->active_self());
    audio->played.clear();
    Tap(locked);
    Run(1);

    EXPECT_EQ(Played("clickIn"), 1u);
    auto sent = http->requests_to("/previewCase.php");
    ASSERT_EQ(sent.size(), 1u);
    // The contents are asked for without the user's UID and code, unlike an opening.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"action", "caseId"}));
    EXPECT_EQ(sent[0].action(), "previewCase");
    EXPECT_EQ(sent[0].field("caseId"), "c1");
    EXPECT_FALSE(At("Sections/Shop/ShopPart")->active_self());
    EXPECT_TRUE(PreviewPart()->active_self());

    EXPECT_EQ(ItemsCounter(), "Items in Recruit case: 3");
    auto cells = Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(Title(cells[0]), "AK-47 | Redline");
    EXPECT_EQ(Title(cells[1]), "Karambit");  // a knife without its type
    // The raw text starts with eight characters of colour markup, and [-] ends the coloured
    // prefix. The plain text on the next line has both removed.
    EXPECT_EQ(LabelText(cells[2]->find_child("rarityBg/title")).find("StatTrak [-]M4A4 | Howl"), 8u);
    EXPECT_EQ(cells[2]->find_child("rarityBg/title")->get_component<ui::Label>()->plain_text(), "StatTrak M4A4 | Howl");
    // Each title, its prefix included, reads on its rarity's colour.
    for (SceneObject* cell : cells)
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("rarityBg/title"),
                                            cell->find_child("rarityBg")->get_component<ui::Widget>()->color()));
    // The rarity sets the colour of the cell: the last of these three is the grey used for a
    // rarity that is not known.
    EXPECT_TRUE(ColorNear(ColorOf(cells[0]), RgbColor(0xD32CE6)));
    EXPECT_TRUE(ColorNear(ColorOf(cells[1]->find_child("rarityBg")), RgbColor(0xE4AE39)));
    EXPECT_TRUE(ColorNear(ColorOf(cells[2]), RgbColor(0x6F6F6F)));
    EXPECT_NE(cells[0]->find_child("Container/Texture"), nullptr);
    EXPECT_FALSE(LoadingShown());

    // The back button brings the shop back; a real case asks for the real contents.
    Tap(At("Sections/Shop/PreviewPart/BackButton"));
    EXPECT_TRUE(At("Sections/Shop/ShopPart")->active_self());
    EXPECT_FALSE(PreviewPart()->active_self());
    Tap(CellsOf(Blocks()[0])[0]);
    Run(1);
    // The same page serves both kinds of case, and only the action tells them apart.
    EXPECT_EQ(http->requests().back().action(), "previewRealCase");
    EXPECT_EQ(http->requests().back().field("caseId"), "c2");
}

// Escape on the preview goes back to the shop as its back button does; on the shop it
// does nothing.
TEST_F(Preview, EscapeGoesBackFromThePreviewToTheShop) {
    http->script("/previewCase.php", "previewCase", FakeAnswer::ok(Join({Skin({})})));
    OpenShop();
    Tap(CellsOf(Blocks()[0])[1]);
    Run(1);
    ASSERT_TRUE(PreviewPart()->active_self());
    // press_key tells whether something took the key: true on the preview here, false at the end,
    // when the shop has no use for it.
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(0.5);
    EXPECT_FALSE(PreviewPart()->active_self());
    EXPECT_TRUE(At("Sections/Shop/ShopPart")->active_self());
    EXPECT_FALSE(ui::press_key(*runtime, ui::Key::Escape));
}

// The real case fills the grid with two cells first, so the ordinary one can pass only if the old
// cells are removed even though no new ones arrive.
TEST_F(Preview, ACaseWithoutContentsNeverListsThePreviousOnes) {
    http->script("/previewCase.php", "previewRealCase", FakeAnswer::ok(Join({Skin({}), Skin({.id = "r1"})})));
    http->script("/previewCase.php", "previewCase", FakeAnswer::ok(""));
    OpenShop();
    Tap(CellsOf(Blocks()[0])[0]);
    Run(1);
    ASSERT_EQ(Cells().size(), 2u);
    Tap(At("Sections/Shop/PreviewPart/BackButton"));
    Tap(CellsOf(Blocks()[0])[1]);
    Run(1);
    EXPECT_TRUE(Cells().empty());
    // An answer with nothing in it counts as a case of zero items, while a failed request gets a
    // message of its own in place of the count.
    EXPECT_EQ(ItemsCounter(), "Items in Recruit case: 0");
    EXPECT_FALSE(LoadingShown());
}

TEST_F(Preview, ContentsThatCannotBeFetchedUncoverTheScreenAndSaySo) {
    // Each round starts the game anew in OpenShop and stops it at the end, so nothing of one
    // failure carries over into the next.
    for (const FakeAnswer& failure :
         {FakeAnswer::connection_error(), FakeAnswer::http_status(404), FakeAnswer::garbage()}) {
        SCOPED_TRACE(failure.status);
        // Has to come before OpenShop, which scripts the shop's own answer.
        http->clear_scripts();
        http->script("/previewCase.php", failure);
        OpenShop();
        Tap(CellsOf(Blocks()[0])[1]);
        Run(1);
        EXPECT_TRUE(Cells().empty());
        EXPECT_EQ(ItemsCounter(), "The case contents could not be loaded");
        EXPECT_FALSE(LoadingShown());
        // The reload button asks again.
        const std::size_t asked = http->requests_to("/previewCase.php").size();
        Tap(At("Sections/Shop/PreviewPart/ReloadButton"));
        Run(1);
        // Compared with the count taken just before the tap, so the check holds however many
        // requests the first load made.
        EXPECT_EQ(http->requests_to("/previewCase.php").size(), asked + 1);
        Stop();
    }
}

// The contents dragged past their end and left by Back while they spring back: the game is
// idle with the preview hidden (the spring waits), and the contents settle once a preview is
// shown again.
TEST_F(Preview, ContentsLeftMidSpringLetTheGameBecomeIdle) {
    http->script("/previewCase.php", "previewRealCase", FakeAnswer::ok(Join({Skin({}), Skin({.id = "r1"})})));
    OpenShop();
    Tap(CellsOf(Blocks()[0])[0]);
    Run(1);
    SceneObject* view = At("Sections/Shop/PreviewPart/LootView");
    // The drag has to begin at a point on the view, and its world position gives one.
    const platform::Vec3 at = view->world_position();
    // Runs a single step after letting go, so the contents are still on their way back when it
    // returns.
    auto drag_past_the_end = [&] {
        ui::drag(*runtime, at.x, at.y, 0, 500);
        ui::release(*runtime);
        Step();
    };
    // Where a spring-back ends when the player stays.
    drag_past_the_end();
    // The first pass stays on the preview until everything is at rest, which gives the position
    // the second pass has to reach.
    ASSERT_TRUE(harness->run_until_idle(10));
    const platform::Vec3 settled = view->local_position();

    drag_past_the_end();
    // Makes sure that the second drag moved the contents; without it the test could pass with no
    // spring running.
    ASSERT_NE(view->local_position(), settled);
    ASSERT_FALSE(runtime->idle());  // springing back
    Tap(At("Sections/Shop/PreviewPart/BackButton"));
    // A spring on a hidden object must not count as work in progress, or the game would never come
    // to rest here.
    EXPECT_TRUE(harness->run_until_idle(5));
    Tap(CellsOf(Blocks()[0])[0]);
    EXPECT_TRUE(harness->run_until_idle(10));
    // The spring was put off, not dropped: the contents end at the same place as when the player
    // stayed.
    EXPECT_EQ(view->local_position(), settled);
}

// Captions, prices and skin names follow the language, while the case name comes from the server
// and stays as it is.
TEST_F(Preview, TheCaseScreensSpeakRussianToRussianPlayers) {
    SetLanguage("Русский");
    http->script("/previewCase.php", FakeAnswer::ok(Join({Skin({})})));
    OpenShop();
    SceneObject* unavailable = CellsOf(Blocks()[0])[1];
    EXPECT_EQ(LabelText(unavailable->find_child("title")), "Недоступен сейчас");
    // The default price of 5 is shown at 75 roubles to the dollar: 5 * 75 = 375.
    EXPECT_EQ(LabelText(unavailable->find_child("price")), "375 RUB");
    Tap(unavailable);
    Run(1);
    EXPECT_EQ(ItemsCounter(), "Предметов в Recruit кейсе: 1");
    EXPECT_EQ(Title(Cells()[0]), "AK-47 | Красная линия");
    EXPECT_EQ(OpenCaption(), "Открыть за 375 RUB");
    // Previews the same item again, first as rewarded and then as real, to reach the other two
    // captions. The user has no trade link, so the real one asks for it.
    PreviewCase::Preview(PreviewCase::caseItem, true, false);
    Run(0.5);
    EXPECT_EQ(OpenCaption(), "Бесплатное открытие");
    PreviewCase::Preview(PreviewCase::caseItem, false, true);
    Run(0.5);
    EXPECT_EQ(OpenCaption(), "Не указана ссылка обмена");
}

// The rows go through Preview directly and do not tap cells, so each one sets the item, the two
// flags and the user by itself.
TEST_F(Preview, TheOpenButtonFollowsTheCaseKindBalancesRankAndTradeLink) {
    http->script("/previewCase.php", FakeAnswer::ok(Join({Skin({})})));
    OpenShop();
    struct ButtonCase {
        const char* what;
        bool rewarded, real;
        CaseFields item;
        const char* userExtra;  // JSON members replacing the user's (Balance 12.5, Exp 50)
        const char* caption;
        bool enabled, icon;
    };
    // Both users hold 40 credits and differ only in the link, so a changed caption can come only
    // from the link.
    const char* linked = R"("VcBalance":"40","TradeLink":"https://trade.example/t?partner=1")";
    const char* unlinked = R"("VcBalance":"40","TradeLink":"")";
    // The limits are inclusive: 12.5 buys at 12.50 and 50 points pass at 50, while 12.51 or 51 do
    // not. A rewarded opening skips the price and the points, and for a real case the link as
    // well, though its caption still asks for the link. Numbers that can't be read turn the button
    // off.
    const ButtonCase cases[] = {
        {"price equal to the balance", false, false, {.price = "12.5", .points = "50"}, "", "Open for $ 12.50", true, false},
        {"price above the balance", false, false, {.price = "12.51"}, "", "Open for $ 12.51", false, false},
        {"experience below the case's", false, false, {.points = "51"}, "", "Open for $ 5", false, false},
        {"unavailable ordinary case", false, false, {.available = "0"}, "", "Open for $ 5", true, false},
        {"real case at the credit balance", false, true, {.price = "40"}, linked, "Open for 40", true, true},
        {"real case above the credits", false, true, {.price = "41"}, linked, "Open for 41", false, true},
        {"real case unavailable", false, true, {.price = "40", .available = "0"}, linked, "Open for 40", false, true},
        {"real case without a trade link", false, true, {.price = "1"}, unlinked, "Trade link required before", false,
         false},
        {"rewarded, too poor and too new", true, false, {.price = "99", .points = "900"}, "", "Free open", true, false},
        {"rewarded real case unlinked", true, true, {.price = "99"}, unlinked, "Trade link required before", true,
         false},
        {"rewarded real case linked", true, true, {.price = "99"}, linked, "Open for 99", true, true},
        {"unreadable price", false, false, {.price = "cheap"}, "", "Open for cheap", false, false},
        {"unreadable experience", false, false, {}, R"("Exp":"lots")", "Open for $ 5", false, false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto user = shell::UserControlller::DecodeUser(shell::testing::user_json("u-1", "c0de-secret", c.userExtra));
        ASSERT_TRUE(user);
        // Has to be set before Preview is called, since the caption and the button are worked out
        // from the current user.
        shell::UserControlller::currentUser = *user;
        auto item = platform::json::decode_strict<Shop::CaseItem>(testing::Case(c.item));
        ASSERT_TRUE(item);
        PreviewCase::Preview(*item, c.rewarded, c.real);
        Run(0.5);
        EXPECT_EQ(OpenCaption(), c.caption);
        EXPECT_EQ(OpenEnabled(), c.enabled);
        // The icon is hidden by its alpha and stays in the scene, so it can be found in both
        // states.
        EXPECT_FLOAT_EQ(OpenButton()->find_child("creditIcon")->get_component<ui::Widget>()->alpha(), c.icon ? 1 : 0);
        // The label makes room for the icon when there is one and otherwise goes back to its zero
        // position. A leftover shift from an earlier row would fail here.
        EXPECT_EQ(OpenButton()->find_child("Label")->local_position(),
                  c.icon ? CommonCaseData::kLabelWithIcon : platform::Vec3{});
    }
}

}  // namespace
}  // namespace cases::testing
