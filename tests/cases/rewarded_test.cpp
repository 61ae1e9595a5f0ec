// The free case offered after an opening: the block, its countdown, the advertisement and
// the rewarded preview.

#include "cases_fixture.h"

namespace cases::testing {
namespace {

// The price of 4 keeps the win far from the 100 that arms the rate prompt, so no rate modal covers
// the offer.
const SkinFields kWon{.id = "won", .name_en = "Asiimov", .type = "AWP", .price = "4", .rarity = "ancient"};

// Each test goes through OpenPreview and then opens the case. The offer arrives inside that
// answer, so its countdown is already running while the reveal plays.
class FreeCase : public CasesTest {
protected:
    void SetUp() override {
        CasesTest::SetUp();
        ads->set_connected(true);
    }
    // The preview of the $5 case on screen, and an opening that offers the free case "free".
    void OpenPreview() {
        // There are no real cases here, so cell 0 is c1 and cell 1 is c3.
        ScriptShop(Join({Rank("1", "0", "0", {Case({.id = "c1"}), Case({.id = "c3", .name = "Other"})})}));
        http->script("/previewCase.php", FakeAnswer::ok(Join({Skin({})})));
        // The offered case costs 9 and needs 900 points, while the answer leaves the user with 7.5
        // and 60. By the ordinary rules it could not be opened, so an enabled button proves that
        // the offer was applied.
        http->script("/user.php", "openCase",
                     FakeAnswer::ok(R"({"balance":"7.5","exp":"60","loot":)" + Join(LootRow(40, kWon)) +
                                    R"(,"result":)" + Skin(kWon) + R"(,"rewardedCase":)" +
                                    Case({.id = "free", .name = "Gift", .price = "9", .points = "900"}) + "}"));
        Open();
        Tap(CellsOf(Blocks()[0])[0]);
        Run(1);
    }
    // Takes 7.5 seconds in all, which leaves about 12.5 of the offer's twenty.
    void OpenAndReveal() {
        Tap(OpenButton());
        Run(7);
        Main::CloseSkinModal();
        Run(0.5);
    }
    SceneObject* Base() const { return Block()->find_child("base"); }
    std::string Countdown() const { return LabelText(Base()->find_child("TimerCountdown")); }
    float BlockAlpha() const { return Block()->get_component<ui::Panel>()->alpha(); }
    bool BlockTappable() const { return Base()->get_component<ui::BoxCollider>()->enabled(); }
    std::size_t Reports() const { return http->requests_to("/quiz.php", "rewarded_case").size(); }
};

TEST_F(FreeCase, TheOfferShowsForTwentySecondsAndCannotBeTappedDuringTheReveal) {
    OpenPreview();
    Tap(OpenButton());
    // Long enough for the answer to arrive and far too short for the reveal to end.
    Run(0.2);
    ASSERT_TRUE(Block()->active_self());
    EXPECT_EQ(Countdown(), "20s");
    EXPECT_EQ(Base()->get_component<PreviewCaseHandler>()->caseForOpen.ID, "free");
    EXPECT_EQ(Base()->find_child("Container")->child_count(), 1u);
    // Dimmed and without a working collider until the reveal is over, so a tap can't replace the
    // case while its row is rolling.
    EXPECT_FLOAT_EQ(BlockAlpha(), 0.6f);
    EXPECT_FALSE(BlockTappable());

    Run(7);  // the reveal ends
    EXPECT_FLOAT_EQ(BlockAlpha(), 1);
    EXPECT_TRUE(BlockTappable());
    // 7.2 seconds have passed, so 12.8 are left, and the label rounds up to 13.
    EXPECT_EQ(Countdown(), "13s");
    // Brings the total to 19.7 seconds, just inside the offer; the next second takes it to 20.7
    // and past the end.
    Run(12.5);
    EXPECT_TRUE(Block()->active_self());
    Run(1);
    EXPECT_FALSE(Block()->active_self());
    // The case picture goes with the block, so the next offer starts with an empty container.
    EXPECT_EQ(Base()->find_child("Container")->child_count(), 0u);
}

TEST_F(FreeCase, WithoutAReadyAdvertisementTheFreePreviewOpensAtOnce) {
    // Has to be set before the game opens, so that no advertisement is ready when the offer is
    // tapped.
    ads->set_fill("free_case", false);
    OpenPreview();
    OpenAndReveal();
    ASSERT_TRUE(Block()->active_self());
    Tap(Base());
    Run(1);
    EXPECT_FALSE(Block()->active_self());
    EXPECT_EQ(PreviewCase::caseItem.ID, "free");
    EXPECT_EQ(OpenCaption(), "Free open");
    EXPECT_TRUE(OpenEnabled());  // whatever the rank and the money
    // With no advertisement watched there is nothing to report to the server.
    EXPECT_EQ(Reports(), 0u);
    EXPECT_EQ(ads->count("show_content free_case"), 0u);
}

TEST_F(FreeCase, TheClosedAdvertisementIsReportedOnceAndGrantsTheFreeOpening) {
    OpenPreview();
    OpenAndReveal();
    ASSERT_TRUE(Block()->active_self());
    EXPECT_EQ(ads->count("create_placement free_case"), 1u);
    Tap(Base());
    Run(1);
    ASSERT_NE(ads->showing(), nullptr);
    // Watching takes longer than the countdown: the offer waits for the player.
    Run(25);
    // 33.5 seconds have passed since the opening, well over the twenty, so the countdown must
    // stand still while the advertisement is on.
    EXPECT_TRUE(Block()->active_self());

    // Closing the advertisement, not tapping the offer, is what sends the report and opens the
    // free preview.
    ASSERT_TRUE(ads->dismiss_showing());
    Run(1);
    auto reports = http->requests_to("/quiz.php", "rewarded_case");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].field_names(), (std::vector<std::string>{"action", "UID", "code"}));
    // A used placement is replaced by a new one, ready for the next offer.
    EXPECT_EQ(ads->count("create_placement free_case"), 2u);
    EXPECT_FALSE(Block()->active_self());
    EXPECT_EQ(PreviewCase::caseItem.ID, "free");
    EXPECT_EQ(OpenCaption(), "Free open");

    Tap(OpenButton());
    Run(1);
    auto opened = http->requests_to("/user.php", "openCase");
    // The first openCase request was the paid one that brought the offer, so the last one is the
    // free opening.
    EXPECT_EQ(opened.back().field("caseId"), "free");
    EXPECT_EQ(opened.back().field("rewarded"), "TRUE");
    // A later close of some advertisement grants nothing more: the hidden block stopped listening.
    Run(7);
    EXPECT_EQ(Reports(), 1u);
}

TEST_F(FreeCase, MoreTapsWhileTheAdvertisementIsOnGrantNothingMore) {
    OpenPreview();
    OpenAndReveal();
    Tap(Base());
    Tap(Base());  // a double tap: the advertisement of the first is already on
    Run(1);
    Tap(Base());  // and during it
    ASSERT_NE(ads->showing(), nullptr);
    EXPECT_EQ(ads->count("show_content free_case"), 1u);
    EXPECT_TRUE(Block()->active_self());  // not granted before the advertisement is closed
    // The preview must still hold the paid case here: the free one replaces it only after the
    // close.
    EXPECT_NE(PreviewCase::caseItem.ID, "free");
    ASSERT_TRUE(ads->dismiss_showing());
    Run(1);
    EXPECT_EQ(Reports(), 1u);
    EXPECT_EQ(PreviewCase::caseItem.ID, "free");
}

TEST_F(FreeCase, PreviewingAnotherCaseHidesTheOffer) {
    OpenPreview();
    OpenAndReveal();
    ASSERT_TRUE(Block()->active_self());
    Tap(At("Sections/Shop/PreviewPart/BackButton"));
    Tap(CellsOf(Blocks()[0])[1]);
    Run(1);
    // The offer belongs to the opening that brought it and goes away as soon as another case is
    // previewed, even with time left on its countdown.
    EXPECT_FALSE(Block()->active_self());
    EXPECT_EQ(PreviewCase::caseItem.ID, "c3");
}

}  // namespace
}  // namespace cases::testing
