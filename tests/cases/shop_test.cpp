// The case shop: rank blocks, locks, the rank bar and the case cells.

#include "cases_fixture.h"

namespace cases::testing {
namespace {

// Checks how the shop turns the fetched list of ranks into blocks of case cells. The user's
// experience decides which blocks are locked and which single block carries the progress bar; the
// price, kind and availability of a case decide how its cell looks. Several tests change the
// experience directly and call ShowShop, which rebuilds the blocks from the stored list without
// another request. The last tests cover lists that arrive late or can't be read, where the loading
// cover must still go away.
class ShopScreen : public CasesTest {
protected:
    bool Locked(SceneObject* cell) const { return cell->find_child("Lock")->active_self(); }
    SceneObject* Slider(SceneObject* block) const { return block->find_child("Slider"); }
};

TEST_F(ShopScreen, LocksAndTheBarFollowTheExperience) {
    ScriptShop(Join({Rank("1", "0", "0", {Case({.id = "c1"})}), Rank("2", "50", "50", {Case({.id = "c2"})}),
                     Rank("3", "150", "100", {Case({.id = "c3"})}, {Case({.id = "c1"})}),
                     // Real cases alone make no block.
                     Rank("4", "400", "250", {}, {Case({.id = "c2"})})}));
    Open();
    struct Case {
        const char* exp;
        std::vector<bool> locked;  // per block
        int bar;                   // the block showing the bar, -1 for none
        const char* percent;
    };
    // The bar measures the way to the first rank not yet reached, from its points minus its range.
    // For rank 2 that start is 50 - 50 = 0, so 40 gives 40 / 50 = 80%. At 50 the bar belongs to
    // rank 3, which starts at 150 - 100 = 50, hence 0%. At 160 only rank 4 is left, and it has no
    // block to carry a bar.
    const Case cases[] = {
        {"40", {false, true, true}, 1, "80.00%"},
        // At a rank's points it is reached: the bar moves on to the next rank.
        {"50", {false, false, true}, 2, "0.00%"},
        {"160", {false, false, false}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exp);
        shell::UserControlller::currentUser.Exp = c.exp;
        ShowShop();
        auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), 3u);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            // The lock applies to the whole block, so both the ordinary and the real cell of rank
            // 3 are checked.
            for (SceneObject* cell : CellsOf(blocks[b])) EXPECT_EQ(Locked(cell), c.locked[b]) << "block " << b;
            EXPECT_EQ(Slider(blocks[b])->active_self(), int(b) == c.bar) << "block " << b;
        }
        if (c.bar >= 0) {
            EXPECT_EQ(LabelText(Slider(blocks[std::size_t(c.bar)])->find_child("Percents")), c.percent);
        }
        EXPECT_EQ(LabelText(blocks[2]->find_child("RankTitle")), "Rank 3");
        EXPECT_FALSE(LoadingShown());
    }
    // The list was fetched once; showing the shop again rebuilds it from the stored list.
    EXPECT_EQ(http->requests_to("/shop.php").size(), 1u);
}

TEST_F(ShopScreen, TheBarValueStaysWithinItsRangeAndMovesThePercentLabel) {
    // Rank 1 runs from 0 to 100, so the experience reads directly as a percentage. Rank 2 has a
    // range of 0 and is used for the division.
    ScriptShop(Join({Rank("1", "100", "100", {Case({.id = "c1"})}), Rank("2", "200", "0", {Case({.id = "c2"})})}));
    Open();
    struct Case {
        const char* exp;
        int block;
        float value;
        const char* percent;
        float x;  // bar 560 wide, label 120 wide
    };
    // The label follows the end of the bar, counted from its middle: 0.11 * 560 - 280 = -218.4. At
    // 0.1 the same sum gives -224, and the label's width of 120 is added to make -104, so it
    // doesn't hang over the left edge.
    const Case cases[] = {
        // Up to 0.1 the label is moved right by its width.
        {"10", 0, 0.1f, "10.00%", 0.1f * 560 - 280 + 120},
        {"11", 0, 0.11f, "11.00%", 0.11f * 560 - 280},
        // Below the range's start: an empty bar, not a negative one.
        {"-50", 0, 0, "0.00%", -280 + 120},
        // A range of 0 does not divide.
        {"150", 1, 0, "0.00%", -280 + 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exp);
        shell::UserControlller::currentUser.Exp = c.exp;
        ShowShop();
        SceneObject* slider = Slider(Blocks()[std::size_t(c.block)]);
        ASSERT_TRUE(slider->active_self());
        EXPECT_FLOAT_EQ(slider->get_component<ui::ProgressBar>()->value(), c.value);
        SceneObject* percents = slider->find_child("Percents");
        EXPECT_EQ(LabelText(percents), c.percent);
        EXPECT_NEAR(percents->local_position().x, c.x, 1e-3);
        EXPECT_EQ(percents->local_position().y, 34);
    }
}

TEST_F(ShopScreen, RealCasesComeFirstAndUnavailableCasesAreDimmed) {
    ScriptShop(Join({Rank("1", "0", "0",
                          {Case({.id = "c3", .name = "Big", .price = "12345.6"}),
                           Case({.id = "c2", .name = "Off", .available = "0"})},
                          {Case({.id = "c1", .name = "Real", .price = "40"})})}));
    Open();
    ASSERT_EQ(Blocks().size(), 1u);
    auto cells = CellsOf(Blocks()[0]);
    ASSERT_EQ(cells.size(), 3u);
    struct Expect {
        const char* id;
        bool real;
        const char* price;
        const char* title;
        float alpha;
    };
    // The real case leads although it was passed last, and its price has no currency sign. The
    // ordinary ones keep their order. 12345.6 is shortened to 12.3k, and an unavailable case shows
    // a notice in place of its name but keeps its price.
    const Expect expected[] = {{"c1", true, "40", "Real", 1},
                               {"c3", false, "$ 12.3k", "Big", 1},
                               {"c2", false, "$ 5", "Unavailable now", 0.35f}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        auto* handler = cells[i]->get_component<PreviewCaseHandler>();
        EXPECT_EQ(handler->caseForOpen.ID, expected[i].id);
        EXPECT_EQ(handler->realCase, expected[i].real);
        EXPECT_EQ(LabelText(cells[i]->find_child("price")), expected[i].price);
        EXPECT_EQ(LabelText(cells[i]->find_child("title")), expected[i].title);
        EXPECT_FLOAT_EQ(cells[i]->get_component<ui::Sprite>()->alpha(), expected[i].alpha);
        EXPECT_NE(cells[i]->find_child("Container/Texture"), nullptr);
    }
    // Only the cell's sprite is dimmed; the notice on it stays fully opaque so that it can be
    // read.
    EXPECT_EQ(cells[2]->find_child("title")->get_component<ui::Label>()->color(), (platform::Color{1, 1, 1, 1}));
}

TEST_F(ShopScreen, AListArrivingAfterThePlayerLeftUncoversTheScreen) {
    // The answer is held back for 150 polls, long enough for the player to be on the home section
    // when it arrives.
    http->script("/shop.php", FakeAnswer::ok(Join({Rank("1", "0", "0", {Case({})})})).delayed_polls(150));
    Open();
    Tap(At("SideMenu/Grid/HomeButton"));
    Run(3);
    EXPECT_FALSE(LoadingShown());
    // No blocks are built for a section that isn't on screen. They appear once the player returns.
    EXPECT_TRUE(Blocks().empty());
    Tap(At("SideMenu/Grid/ShopButton"));
    Run(1);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_FALSE(LoadingShown());
}

TEST_F(ShopScreen, AListThatCannotBeReadLeavesTheShopEmptyAndUncovered) {
    // The last entry is valid JSON, but an error object where a list of ranks belongs. It must be
    // treated like the answers that can't be read at all.
    const FakeAnswer failures[] = {FakeAnswer::connection_error(), FakeAnswer::http_status(500), FakeAnswer::ok(""),
                                   FakeAnswer::garbage(), FakeAnswer::ok(R"({"error":2})")};
    for (const FakeAnswer& failure : failures) {
        SCOPED_TRACE(failure.status);
        http->clear_scripts();
        http->script("/shop.php", failure);
        Open();
        EXPECT_TRUE(Blocks().empty());
        EXPECT_FALSE(LoadingShown());
        // Ends the app so that the next failure meets a fresh start, not a shop that has already
        // tried to load.
        Stop();
    }
}

}  // namespace
}  // namespace cases::testing
