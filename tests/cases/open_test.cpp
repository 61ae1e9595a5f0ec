// Opening a case: the request, the user's new state, the reveal row and the reveal.

#include "cases/spin_roll_handler.h"
#include "cases_fixture.h"

namespace cases::testing {
namespace {

using inventory::SellSkin;
using shell::UserControlller;

// Its ID and title match the rank the test user starts with, so a successful opening leaves the
// rank as it was. Numbers are quoted here, as they are in the rest of the answer.
const char* kSameRank = R"({"ID":"1","Image":"http://127.0.0.1:1/rank/1.png","Points":"0","RangePoints":"100","Title_en":"Recruit","Title_ru":"Новобранец"})";

// The row (loot) and the won skin (result) are passed separately, so a test can make the won entry
// of the row differ from the result. The balance is put between quotes, but extra goes in raw just
// before the closing brace, so it has to begin with a comma.
std::string OpenAnswer(const std::vector<std::string>& loot, const SkinFields& result, const std::string& balance = "7.5",
                       const std::string& extra = "") {
    return R"({"balance":")" + balance + R"(","inventoryCost":"17.5","exp":"60","rank":)" + kSameRank +
           R"(,"loot":)" + Join(loot) + R"(,"result":)" + Skin(result) + extra + "}";
}

// The price of 40 stays under the 100 that arms the rate prompt, so no second modal gets in the
// way. It also fits the sale below: 7.50 plus 40 gives 47.50.
const SkinFields kWon{.id = "won", .name_en = "Asiimov", .type = "AWP", .price = "40", .rarity = "ancient"};

// A test first calls OpenPreview, then scripts the answer, then calls TapOpen and RunReveal. The
// helpers read the row and the modal from the live scene, so they show what the player would see.
class Opening : public CasesTest {
protected:
    // The shop with one ordinary case ($5) and one real case (40 credits), and the preview of
    // the ordinary one on screen.
    void OpenPreview(const std::string& userExtra = "", bool real = false) {
        // The first list holds the rank's ordinary cases and the second its real ones.
        ScriptShop(Join({Rank("1", "0", "0", {Case({.id = "c1"})}, {Case({.id = "c2", .name = "Elite", .price = "40"})})}));
        // Scripted without an action, so the same contents answer the preview of an ordinary and
        // of a real case.
        http->script("/previewCase.php", FakeAnswer::ok(Join({Skin({})})));
        Open(userExtra);
        // The shop puts the real case ahead of the ordinary one, so cell 0 is c2 and cell 1 is c1.
        Tap(CellsOf(Blocks()[0])[real ? 0 : 1]);
        Run(1);
        ASSERT_TRUE(PreviewPart()->active_self());
        // Drops the sounds made on the way here, so that Played counts those of the opening alone.
        audio->played.clear();
    }
    void TapOpen() { Tap(OpenButton()); }
    // The roll, the centring and the modal's slide. (Not until idle: the rank bar's flash on
    // the hidden home section waits for that section.)
    void RunReveal() { Run(7); }
    std::vector<SceneObject*> RowCells() const { return Row()->children(); }
    SceneObject* Centred() const { return Row()->get_component<ui::CenterOnChild>()->centered_object(); }
    // Gives -1 for a cell that is not in the row, including a null one when nothing is centred, so
    // such a result can't equal an expected index.
    int IndexOf(SceneObject* cell) const {
        auto cells = RowCells();
        auto it = std::find(cells.begin(), cells.end(), cell);
        return it == cells.end() ? -1 : int(it - cells.begin());
    }
    std::string ModalTitle() const { return LabelText(Modal()->find_child("title")); }
};

// With 40 entries the won cell is at index 40 - 5 = 35.
TEST_F(Opening, AnOrdinaryOpeningShowsTheWonSkinAtTheFifthCellFromTheEnd) {
    OpenPreview();
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, kWon), kWon)));
    TapOpen();
    // No frame has run since the tap: the button has to be off and the cover up at once, or a
    // second tap could send another opening.
    EXPECT_FALSE(OpenEnabled());
    EXPECT_TRUE(LoadingShown());
    auto sent = http->requests_to("/user.php", "openCase");
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole list, so an added, missing or reordered field fails as well.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "caseId", "rewarded"}));
    EXPECT_EQ(sent[0].field("caseId"), "c1");
    EXPECT_EQ(sent[0].field("rewarded"), "FALSE");

    RunReveal();
    const auto& user = UserControlller::currentUser;
    EXPECT_EQ(user.Balance, "7.5");
    EXPECT_EQ(user.Exp, "60");
    EXPECT_EQ(user.InventoryCost, "17.5");
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 7.50");
    ASSERT_EQ(RowCells().size(), 40u);
    EXPECT_EQ(IndexOf(Centred()), 35);
    EXPECT_EQ(Centred()->get_component<SellSkin>()->skinId, "won");
    EXPECT_TRUE(ModalShown());
    EXPECT_EQ(ModalTitle(), "Asiimov");
    EXPECT_EQ(Played("openCase"), 1u);
    EXPECT_FALSE(CommonCaseData::caseOpening);
    EXPECT_FALSE(LoadingShown());
    EXPECT_TRUE(OpenEnabled());  // $7.50 still buys a $5 case
    EXPECT_EQ(OpenCaption(), "Open for $ 5");
    EXPECT_FALSE(Block()->active_self());  // no offer without its ID

    // Sold from the modal: the balance rises, the row stays.
    http->script("/user.php", "sellSkin", FakeAnswer::ok(shell::testing::user_json("u-1", "c0de-secret", R"("Balance":"47.5")")));
    // The modal acts on the won skin, so the request has to carry the ID from the result.
    Tap(Modal()->find_child("buttons/sellButton"));
    Run(1);
    EXPECT_EQ(http->requests_to("/user.php", "sellSkin").back().field("skinId"), "won");
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 47.50");
    EXPECT_EQ(RowCells().size(), 40u);
}

// Before its first opening the closed reveal row says what it is for; the hint goes with the row.
TEST_F(Opening, TheRevealRowSaysWhatToDoBeforeItsFirstOpening) {
    OpenPreview();
    SceneObject* hint = At("Sections/Shop/PreviewPart/DoorMask/Door/EmptyHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->active_in_hierarchy());
    EXPECT_EQ(LabelText(hint), "Open the case to win a skin");
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, kWon), kWon)));
    TapOpen();
    RunReveal();
    ASSERT_EQ(RowCells().size(), 40u);
    // Checks the whole chain of parents, since the hint may keep its own active flag while the
    // object that holds it is switched off.
    EXPECT_FALSE(hint->active_in_hierarchy());
}

// Five is the shortest row that has a won cell (index 0). 40 and 41 check that the stop and the
// ticking cells follow the length of the row.
TEST_F(Opening, TheRowTicksAndStopsInsideTheWonCell) {
    OpenPreview();
    // The three answers are used up in this order, one for each opening of the loop below. The
    // balance of 100 keeps the $5 case affordable each time.
    for (int count : {5, 40, 41})
        http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(count, kWon), kWon, "100")));
    for (int count : {5, 40, 41}) {
        SCOPED_TRACE(count);
        if (ModalShown()) Main::CloseSkinModal();
        Run(0.5);
        TapOpen();
        // The roll starts once every picture is in: catch the spring's target.
        auto* spring = RowView()->get_component<ui::SpringMove>();
        // Waits for the roll's own target, for at most 120 steps. At 40 cells the target lies near
        // -7,800, so the loop ends early. At five cells it is 700 - c, which is above zero, so all
        // the steps run before the target is read.
        for (int i = 0; i < 120 && !(spring->enabled() && spring->target().x < 0); ++i) Step();
        ASSERT_TRUE(spring->enabled());
        // Stop point: c past the won cell's leading edge, 10 <= c < 230 (cells of 240, view of 1400).
        const float c = -spring->target().x - 240.f * float(count - 5) + 700;
        // For 40 cells the won cell begins at 240 * 35 = 8400 and the middle of the view is at
        // 700. A target of -7800 gives c = 7800 - 8400 + 700 = 100, which is inside the cell. The
        // limits keep the stop at least 10 from either edge.
        EXPECT_GE(c, 10);
        EXPECT_LT(c, 230);
        EXPECT_EQ(spring->target().y, 300);

        auto cells = RowCells();
        ASSERT_EQ(cells.size(), std::size_t(count));
        // n counts from 1, as CellTicks expects, while the vector counts from 0.
        for (int n = 1; n <= count; ++n) {
            EXPECT_EQ(cells[std::size_t(n - 1)]->get_component<SpinRollHandler>() != nullptr,
                      SpinRollHandler::CellTicks(n, count))
                << "cell " << n;
            // Only the won cell can be sold. For 40 cells that is n = 36, which is index 35.
            EXPECT_EQ(cells[std::size_t(n - 1)]->get_component<SellSkin>() != nullptr, n == count - 4) << "cell " << n;
        }
        RunReveal();
        EXPECT_EQ(IndexOf(Centred()), count - 5);
        EXPECT_EQ(ModalTitle(), "Asiimov");
    }
    // The sounds are not cleared between the rounds, so this covers the three rolls together.
    EXPECT_GT(Played("roll"), 0u);
}

TEST_F(Opening, TheRevealRunsOncePerOpening) {
    OpenPreview();
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, kWon), kWon)));
    TapOpen();
    RunReveal();
    ASSERT_TRUE(ModalShown());
    Main::CloseSkinModal();
    Run(0.5);
    // The player drags the row and lets go: it recentres, nothing is revealed again.
    auto* view = RowView()->get_component<ui::ScrollView>();
    // Letting go makes the row centre a cell again, as the end of a roll does. That second
    // centring must not be taken for another reveal.
    view->drag({300, 0, 0});
    view->end_drag();
    RunReveal();
    EXPECT_FALSE(ModalShown());
    EXPECT_EQ(Played("openCase"), 1u);
}

// The answer has already changed the account by the time the player leaves, so the win must not be
// lost: the row is built and revealed once the shop is back on screen.
TEST_F(Opening, AnOpeningLeftBeforeItsRowIsBuiltIsShownOnReturn) {
    OpenPreview();
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, kWon), kWon)));
    TapOpen();
    Run(0.1);  // the answer is in; the door is closing
    // Going home hides the shop section while its door is still moving, before the row has any
    // cells.
    Tap(At("SideMenu/Grid/HomeButton"));
    Run(2);
    Tap(At("SideMenu/Grid/ShopButton"));
    RunReveal();
    EXPECT_EQ(RowCells().size(), 40u);
    EXPECT_TRUE(ModalShown());
    EXPECT_EQ(ModalTitle(), "Asiimov");
    EXPECT_FALSE(LoadingShown());
}

// The row holds a placeholder at the won place and the real knife comes only in the result. The
// cell therefore has to take its title and picture from the result.
TEST_F(Opening, AKnifeIsRevealedWithItsOwnPictureAndName) {
    OpenPreview();
    SkinFields knife{.id = "knife", .name_en = "Karambit", .type = "Knife", .price = "300", .rarity = "immortal", .knife = "1"};
    SkinFields placeholder{.id = "r1", .name_en = "Mystery", .type = "Knife", .rarity = "immortal", .knife = "1"};
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, placeholder), knife)));
    TapOpen();
    RunReveal();
    SceneObject* won = RowCells()[35];
    EXPECT_EQ(LabelText(won->find_child("rarityBg/title")), "Knife | Karambit");
    // A single child shows that the knife's picture replaced the placeholder's and was not laid on
    // top of it.
    ASSERT_EQ(won->find_child("Container")->child_count(), 1u);
    const auto* cached = shell::UtilsCommon::FindPreloadedTexture(ImageUrl("knife"));
    ASSERT_NE(cached, nullptr);
    // Compares the texture itself: the cell, its SellSkin and the preloaded entry share one.
    EXPECT_EQ(won->find_child("Container/Texture")->get_component<ui::TextureWidget>()->texture(), cached->texture);
    EXPECT_EQ(won->get_component<SellSkin>()->skinTexture, cached->texture);
    EXPECT_TRUE(ModalShown());
    EXPECT_EQ(ModalTitle(), "Karambit");
}

// The limit includes 100 itself, 99.99 falls just short, and a price that is no number does not
// arm the prompt. An app already rated stays unarmed even at 250.
TEST_F(Opening, AWinOfAHundredArmsTheRatePromptUntilTheAppIsRated) {
    struct Case {
        const char* price;
        int rated;
        bool armed;
    };
    const Case cases[] = {{"100", 0, true}, {"99.99", 0, false}, {"250", 1, false}, {"free", 0, false}};
    OpenPreview();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        ASSERT_TRUE(prefs->SetInt("app_rated", c.rated));
        SkinFields won = kWon;
        won.price = c.price;
        // Clearing drops the picture answers as well, so they are scripted again before the roll,
        // which waits for its pictures.
        http->clear_scripts();
        ScriptPictures();
        http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, won), won, "100")));
        TapOpen();
        RunReveal();
        // Read before the skin modal is closed, because closing it is what brings the rate modal
        // in.
        EXPECT_EQ(CommonCaseData::rateModalWillOpenSoon, c.armed);
        Main::CloseSkinModal();
        Run(0.7);  // the skin modal's slide out, then the rate modal's slide in
        EXPECT_EQ(Main::rateModal.get()->local_position() == Main::kRateModalShown, c.armed);
        Main::HideRateModal();
        Run(0.5);
    }
}

TEST_F(Opening, ARewardedOpeningIsSentOnce) {
    OpenPreview();
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(40, kWon), kWon)));
    // Previews the same case again as a rewarded one (second argument) that is not real (third).
    PreviewCase::Preview(PreviewCase::caseItem, true, false);
    Run(1);
    EXPECT_EQ(OpenCaption(), "Free open");
    TapOpen();
    RunReveal();
    Main::CloseSkinModal();
    Run(0.5);
    // The balance of 7.50 left by the first opening still pays for this $5 one, so the second
    // request shows whether the free mark was used up.
    TapOpen();
    RunReveal();
    auto sent = http->requests_to("/user.php", "openCase");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("rewarded"), "TRUE");
    EXPECT_EQ(sent[1].field("rewarded"), "FALSE");
}

TEST_F(Opening, AnOpeningThatShowsNoRowUncoversTheScreenAndChangesNothing) {
    struct Case {
        const char* what;
        // errorShown is true only for the answer that carries an error code; the other failures
        // raise no error notification.
        FakeAnswer answer;
        bool errorShown;
    };
    const Case cases[] = {
        {"connection error", FakeAnswer::connection_error(), false},
        {"refused", FakeAnswer::http_status(409), false},
        {"empty", FakeAnswer::ok(""), false},
        // Read as an opening, it would wipe the balance, the experience and the rank.
        {"case not available", FakeAnswer::ok(R"({"error":4})"), true},
        {"no JSON", FakeAnswer::garbage(), false},
        {"a text where a row belongs", FakeAnswer::ok(R"({"balance":"7.5","loot":"none"})"), false},
    };
    OpenPreview();
    // A copy, not a reference, so that it keeps the values from before the failed openings.
    const auto before = UserControlller::currentUser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        http->clear_scripts();
        http->script("/user.php", "openCase", c.answer);
        TapOpen();
        Run(1);
        EXPECT_FALSE(LoadingShown());
        EXPECT_TRUE(RowCells().empty());
        EXPECT_EQ(UserControlller::currentUser.Balance, before.Balance);
        EXPECT_EQ(UserControlller::currentUser.Exp, before.Exp);
        // The rank may be absent, so this has to stop the test before the next line reads through
        // it.
        ASSERT_TRUE(UserControlller::currentUser.Rank);
        EXPECT_EQ(UserControlller::currentUser.Rank->ID, before.Rank->ID);
        EXPECT_FALSE(CommonCaseData::caseOpening);
        EXPECT_TRUE(OpenEnabled()) << "the player may try again";
        EXPECT_EQ(At("ErrorNotification")->local_position() == shell::kNotificationShown, c.errorShown);
        // Gives the error notification time to leave; otherwise the next case, which expects none,
        // would still find it on screen.
        Run(4);
    }
}

// Each field is judged by itself: "lots" is no amount and "6.5" is no whole number, so the user
// keeps 12.5 and 50 while the row from the same answer is still shown.
TEST_F(Opening, OnlyReadableFieldsAreWrittenAndAShortRowBuildsNone) {
    OpenPreview();
    // Unreadable balance and experience, no rank: the user keeps them; the row is shown.
    http->script("/user.php", "openCase",
                 FakeAnswer::ok(R"({"balance":"lots","exp":"6.5","inventoryCost":"","loot":)" + Join(LootRow(40, kWon)) +
                                R"(,"result":)" + Skin(kWon) + "}"));
    // Four entries: the won cell (index L - 5) does not exist.
    http->script("/user.php", "openCase", FakeAnswer::ok(OpenAnswer(LootRow(4, kWon), kWon, "3")));
    TapOpen();
    RunReveal();
    // A reference to the live user, so the check after the second opening sees the new balance.
    const auto& user = UserControlller::currentUser;
    EXPECT_EQ(user.Balance, "12.5");
    EXPECT_EQ(user.Exp, "50");
    EXPECT_EQ(user.InventoryCost, "0");
    ASSERT_TRUE(user.Rank);
    EXPECT_EQ(user.Rank->Title_en, "Recruit");
    EXPECT_EQ(RowCells().size(), 40u);
    EXPECT_TRUE(ModalShown());
    // The modal has to be closed here, or the later check that the short row shows none would find
    // this one.
    Main::CloseSkinModal();
    Run(0.5);

    TapOpen();
    // One second is enough, since without a row there is no roll to wait for.
    Run(1);
    EXPECT_EQ(http->requests_to("/user.php", "openCase").size(), 2u);
    EXPECT_FALSE(LoadingShown());
    EXPECT_FALSE(ModalShown());
    EXPECT_EQ(user.Balance, "3") << "the server's word on the money still counts";
    EXPECT_FALSE(CommonCaseData::caseOpening);
}

class RealOpening : public Opening {
protected:
    // Members spliced into the user's JSON. The open button needs both: credits that cover the
    // price (40 against 40) and a trade link that is not empty.
    const char* kLinked = R"("VcBalance":"40","TradeLink":"https://trade.example/t?partner=1")";
};

TEST_F(RealOpening, ARealCaseSpendsTheCreditsAndTellsOfTheWithdrawal) {
    OpenPreview(kLinked, true);
    ASSERT_TRUE(OpenEnabled());
    SkinFields won = kWon;
    // Well above the 100 that arms the rate prompt for an ordinary case, so the check below proves
    // that a real case leaves it off.
    won.price = "500";
    http->script("/user.php", "openRealCase", FakeAnswer::ok(R"({"loot":)" + Join(LootRow(40, won)) + R"(,"result":)" + Skin(won) + "}"));
    TapOpen();
    auto sent = http->requests_to("/user.php", "openRealCase");
    ASSERT_EQ(sent.size(), 1u);
    // Unlike an ordinary opening, this request carries no rewarded field.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "caseId"}));
    EXPECT_EQ(sent[0].field("caseId"), "c2");
    RunReveal();
    // The price is taken from the credits held by the ads service, once, and the money balance
    // further down stays at 12.5.
    EXPECT_EQ(ads->count("spend 40"), 1u);
    EXPECT_EQ(IndexOf(Centred()), 35);
    EXPECT_FALSE(ModalShown());
    EXPECT_EQ(LabelText(At("SuccessNotification/Label")), "Skin withdrawal request successfully created.");
    EXPECT_FALSE(CommonCaseData::rateModalWillOpenSoon);
    EXPECT_EQ(UserControlller::currentUser.Balance, "12.5");
}

TEST_F(RealOpening, AKnifeFromARealCaseAlsoTellsOfTheWithdrawal) {
    OpenPreview(kLinked, true);
    SkinFields knife{.id = "knife", .name_en = "Karambit", .type = "Knife", .rarity = "immortal", .knife = "1"};
    http->script("/user.php", "openRealCase", FakeAnswer::ok(R"({"loot":)" + Join(LootRow(40, knife)) + R"(,"result":)" + Skin(knife) + "}"));
    TapOpen();
    RunReveal();
    EXPECT_EQ(LabelText(RowCells()[35]->find_child("rarityBg/title")), "Knife | Karambit");
    EXPECT_FALSE(ModalShown());
    EXPECT_EQ(LabelText(At("SuccessNotification/Label")), "Skin withdrawal request successfully created.");
}

TEST_F(RealOpening, ARefusedRealCaseSpendsNothing) {
    OpenPreview(kLinked, true);
    http->script("/user.php", "openRealCase", FakeAnswer::ok(R"({"error":8})"));
    TapOpen();
    Run(1);
    // Credits are spent on a good answer and not on the tap, so a refusal leaves them whole and
    // the button comes back on.
    EXPECT_EQ(ads->count("spend 40"), 0u);
    EXPECT_TRUE(RowCells().empty());
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(At("ErrorNotification")->local_position(), shell::kNotificationShown);
    EXPECT_TRUE(OpenEnabled());
}

}  // namespace
}  // namespace cases::testing
