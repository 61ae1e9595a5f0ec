// The squad list: cells and the add cell, the buffer and income texts, buying a soldier and
// collecting the buffer, and what every failure leaves on screen.

#include "squad_fixture.h"

namespace squad::testing {
namespace {

// Each case replaces the balance and the scripted squad, then reopens the screen, so the cells are
// built afresh from that pair. One running app serves all the cases.
TEST_F(SquadTest, ListShowsSoldiersAndTheAddCellByCountAndBalance) {
    struct Case {
        int soldiers;
        const char* balance;
        bool add_cell;
        bool add_enabled;
        const char* price;
    };
    // The price is 100 times the number of the next soldier: with 3 held, the fourth costs 400. A
    // balance equal to the price is enough, so 399 leaves the button off and 400.00 turns it on.
    // The comparison must be numeric, since as text "1000" would sort below "400". Four soldiers
    // fill the squad, and then no balance brings the add cell back.
    const Case cases[] = {
        {0, "99.99", true, false, "$ 100"}, {0, "100", true, true, "$ 100"},  {0, "250", true, true, "$ 100"},
        {3, "399", true, false, "$ 400"},   {3, "400.00", true, true, "$ 400"}, {3, "1000", true, true, "$ 400"},
        {4, "10", false, false, ""},        {4, "400", false, false, ""},      {4, "5000", false, false, ""},
    };
    StartWithBalance("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.soldiers) + " soldiers, balance " + c.balance);
        // The balance is written straight into the shared current user, so it has to be set before
        // the reopen that reads it.
        shell::UserControlller::currentUser.Balance = c.balance;
        http->clear_scripts();
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json(std::vector<int>(c.soldiers, 10))));
        ReopenSquad();
        auto cells = Cells();
        // An assertion that stops the test, because the loop below indexes the cells by soldier
        // number. With 3 soldiers there must be 4 cells, with 4 soldiers still 4.
        ASSERT_EQ(cells.size(), std::size_t(c.soldiers + (c.add_cell ? 1 : 0)));
        for (int i = 0; i < c.soldiers; ++i) {
            EXPECT_EQ(cells[i]->name(), "squad_list_item");
            EXPECT_EQ(cells[i]->get_component<OpenSoldierEquipment>()->soldierId, std::to_string(i + 1));
            EXPECT_EQ(LabelText(cells[i]->find_child("tag/Power")), "10");
        }
        EXPECT_EQ(AddCell() != nullptr, c.add_cell);
        EXPECT_EQ(AddEnabled(), c.add_enabled);
        // A full squad has no add cell, so its price label can be looked up only when the case
        // expects one.
        if (c.add_cell) {
            EXPECT_EQ(LabelText(AddCell()->find_child("price")), c.price);
        }
        EXPECT_FALSE(LoadingShown());
    }
}

TEST_F(SquadTest, BufferAndIncomeTexts) {
    struct Case {
        std::vector<int> powers;
        const char* buffer;
        bool collect;
        const char* buffer_text;
        const char* income;
    };
    // Hourly income is a tenth of the summed power: 10 + 25 + 5 gives 4, and 7 + 8 gives 1.50.
    // Whole amounts drop their cents, others keep two digits. The smallest positive buffer, 0.01,
    // already allows a collect, while "0" and "0.00" both forbid it. A buffer above its maximum is
    // shown as it is, 12.50 of 10, and not cut down.
    const Case cases[] = {
        {{}, "0", false, "$ 0 / $ 10", "+$ 0 per hour"},
        {{10, 25, 5}, "0.00", false, "$ 0 / $ 10", "+$ 4 per hour"},
        {{7, 8}, "0.01", true, "$ 0.01 / $ 10", "+$ 1.50 per hour"},
        {{100, 100, 100, 100}, "12.5", true, "$ 12.50 / $ 10", "+$ 40 per hour"},
    };
    StartWithBalance("50");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        http->clear_scripts();
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json(c.powers, c.buffer, "10.00")));
        ReopenSquad();
        EXPECT_EQ(CollectEnabled(), c.collect);
        EXPECT_EQ(Text("Sections/Squad/List/BufferStatus"), c.buffer_text);
        EXPECT_EQ(Text("Sections/Squad/List/PowerStatus"), c.income);
    }
}

TEST_F(SquadTest, IncomeInRoublesAndPowerSumsWithoutOverflow) {
    // The helper gives the bare quotient, 15 / 10 as "1.5"; the label in the test above shows the
    // same income as 1.50, so the second digit is added after this call.
    EXPECT_EQ(GenerateSquadGrid::IncomeText(15), "1.5");
    EXPECT_EQ(GenerateSquadGrid::IncomeText(20), "2");
    SetLanguage("Русский");
    StartWithBalance("50");
    // Two soldiers at the largest 32-bit value: a plain int addition would already overflow at the
    // second one.
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({2147483647, 2147483647})));
    OpenSquad();
    // The sum is held at the largest 32-bit power instead of wrapping round to a negative one.
    EXPECT_EQ(Grid()->get_component<GenerateSquadGrid>()->totalPower, 2147483647);
    EXPECT_EQ(Text("Sections/Squad/List/PowerStatus").find('-'), std::string::npos);
    EXPECT_NE(Text("Sections/Squad/List/PowerStatus").find(" каждый час"), std::string::npos);
}

TEST_F(SquadTest, GetSquadSendsTheCredentialsAndReloadsOnEveryVisit) {
    StartWithBalance("50");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({10})));
    OpenSquad();
    // The second visit must send its own request even though a squad is already held from the
    // first.
    ReopenSquad();
    auto sent = http->requests_to("/squad.php", "getSquad");
    ASSERT_EQ(sent.size(), 2u);
    // The whole vector is compared, so an added, missing or reordered field fails the test.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action"}));
    EXPECT_EQ(sent[0].field("UID"), "u-1");
    EXPECT_EQ(sent[0].field("code"), "c0de-secret");
}

TEST_F(SquadTest, FailedOrUnreadableSquadRebuildsFromTheSquadHeld) {
    // The last answer is well-formed JSON with an unreadable buffer. It must be refused as a
    // whole: taking its empty soldier list would leave just the add cell instead of three cells.
    const FakeAnswer failures[] = {
        FakeAnswer::connection_error(), FakeAnswer::http_status(500), FakeAnswer::ok(""), FakeAnswer::ok(R"({"error":2})"),
        FakeAnswer::garbage(), FakeAnswer::ok(R"({"Soldiers":[],"CurrentBuffer":"x","BufferMax":"10"})"),
    };
    StartWithBalance("500");
    // This good answer is loaded once and becomes the squad held, which each failure below has to
    // fall back on: two soldiers plus the add cell, and a buffer of 3.
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({10, 20}, "3.00")));
    OpenSquad();
    for (const FakeAnswer& failure : failures) {
        SCOPED_TRACE(failure.body);
        http->clear_scripts();
        http->script("/squad.php", "getSquad", failure);
        ReopenSquad();
        EXPECT_EQ(Cells().size(), 3u);
        EXPECT_EQ(Text("Sections/Squad/List/BufferStatus"), "$ 3 / $ 10");
        EXPECT_FALSE(LoadingShown());
    }
}

TEST_F(SquadTest, NoSquadHeldLeavesTheListEmpty) {
    // The balance would cover a first soldier, so the missing add cell comes from having no squad
    // and not from a lack of money.
    StartWithBalance("500");
    http->script("/squad.php", "getSquad", FakeAnswer::connection_error());
    OpenSquad();
    EXPECT_TRUE(Cells().empty());
    EXPECT_FALSE(CollectEnabled());
    EXPECT_EQ(Text("Sections/Squad/List/BufferStatus"), "");
    EXPECT_FALSE(LoadingShown());
}

TEST_F(SquadTest, BuyingASoldierUpdatesBalanceCellsAndPrice) {
    StartWithBalance("150");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({})));
    // The purchase answer carries the new squad and the new balance together. From 150 the first
    // soldier leaves 50, the next one costs 200, and so the rebuilt add cell is disabled.
    http->script("/squad.php", "addSoldier", FakeAnswer::ok(squad_json({10}, "0", "10", "50.00")));
    OpenSquad();
    ASSERT_TRUE(AddEnabled());
    // Drops the sounds played while opening, so that the comparison below sees just those of the
    // purchase.
    audio->played.clear();
    Tap(AddCell());
    Run(1);
    EXPECT_EQ(audio->played, std::vector<std::string>{"coin"});
    auto sent = http->requests_to("/squad.php", "addSoldier");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action"}));
    EXPECT_EQ(shell::UserControlller::currentUser.Balance, "50.00");
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 50");
    EXPECT_EQ(Cells().size(), 2u);
    EXPECT_EQ(LabelText(AddCell()->find_child("price")), "$ 200");
    EXPECT_FALSE(AddEnabled());
    EXPECT_FALSE(LoadingShown());
}

TEST_F(SquadTest, DoubleTapOnTheAddCellBuysOneSoldier) {
    StartWithBalance("1000");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({})));
    // The delay keeps the purchase in flight across the step below, so the third tap meets a
    // pending request and not a finished one.
    http->script("/squad.php", "addSoldier", FakeAnswer::ok(squad_json({10}, "0", "10", "900.00")).delayed_polls(5));
    OpenSquad();
    // The pointer is kept because all three taps must hit the same cell; once the answer arrives
    // the list is rebuilt and this cell must not be used again.
    SceneObject* cell = AddCell();
    Tap(cell);
    Tap(cell);
    Step();
    Tap(cell);
    Run(1);
    EXPECT_EQ(http->requests_to("/squad.php", "addSoldier").size(), 1u);
    // The rebuild gives the new add cell its button by the rule.
    EXPECT_TRUE(AddEnabled());
}

// One action of the squad at a time: a purchase tapped while a collect is on its way does not
// start, and its button is given back for a tap after the collect.
TEST_F(SquadTest, PurchaseDuringACollectWaitsForTheNextTap) {
    // One soldier is held, so the next costs 200 and the balance covers it throughout. A purchase
    // that does not start is therefore held back by the running collect alone.
    StartWithBalance("1000");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({10}, "4.00", "10.00")));
    http->script("/user.php", "useBuffer",
                 FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("Balance":"1004.00","CurrentBuffer":"0")")).delayed_polls(30));
    http->script("/squad.php", "addSoldier", FakeAnswer::ok(squad_json({10, 10}, "0", "10", "800.00")));
    OpenSquad();
    Tap(At("Sections/Squad/List/UseButton"));
    Step();
    Tap(AddCell());
    EXPECT_TRUE(AddEnabled());
    Run(1);
    // The collect has ended by now, so zero requests also shows that the blocked tap was dropped
    // and not queued to run later.
    EXPECT_EQ(http->requests_to("/squad.php", "addSoldier").size(), 0u);
    ASSERT_TRUE(AddEnabled());
    Tap(AddCell());
    Run(1);
    EXPECT_EQ(http->requests_to("/squad.php", "addSoldier").size(), 1u);
}

TEST_F(SquadTest, FailedPurchaseChangesNothingAndGivesTheButtonBack) {
    const FakeAnswer failures[] = {
        FakeAnswer::connection_error(), FakeAnswer::http_status(409), FakeAnswer::ok(""),
        FakeAnswer::ok(R"({"error":2})"), FakeAnswer::garbage(),
    };
    for (const FakeAnswer& failure : failures) {
        SCOPED_TRACE(failure.body + failure.error);
        // Each failure gets a freshly started app, paired with the stop at the end of the loop, so
        // nothing left by one failure can hide the effect of the next.
        StartWithBalance("150");
        http->clear_scripts();
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({})));
        http->script("/squad.php", "addSoldier", failure);
        OpenSquad();
        SceneObject* cell = AddCell();
        Tap(cell);
        Run(1);
        EXPECT_EQ(AddCell(), cell);  // not rebuilt
        EXPECT_TRUE(AddEnabled());
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(shell::UserControlller::currentUser.Balance, "150");
        Stop();
        http->clear_requests();
    }
}

TEST_F(SquadTest, PurchaseAnswerWithoutBalanceKeepsTheBalance) {
    StartWithBalance("150");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({})));
    // The answer has no balance field, and a soldier with no image and zero power. The balance
    // must stay as it was, and the soldier still gets a cell beside the add cell.
    http->script("/squad.php", "addSoldier",
                 FakeAnswer::ok(R"({"Soldiers":[{"ID":"1","Image":"","Power":0}],"CurrentBuffer":"0","BufferMax":"10"})"));
    OpenSquad();
    Tap(AddCell());
    Run(1);
    EXPECT_EQ(shell::UserControlller::currentUser.Balance, "150");
    EXPECT_EQ(Cells().size(), 2u);
}

TEST_F(SquadTest, CollectingTakesTheBufferFromTheUserAndTheSoldiersFromTheSquadHeld) {
    StartWithBalance("10");
    http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({10, 20}, "4.00", "10.00")));
    // This answer describes the user and lists no soldiers. The buffer and its new maximum of 12
    // are taken from it, while the two soldiers stay from the squad loaded earlier, giving three
    // cells with the add cell.
    http->script("/user.php", "useBuffer",
                 FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("Balance":"14.00","CurrentBuffer":"0","BufferMax":"12")")));
    OpenSquad();
    ASSERT_TRUE(CollectEnabled());
    audio->played.clear();
    Tap(At("Sections/Squad/List/UseButton"));
    Run(1);
    // The click sounds for the tap itself and the coin for the successful answer, in that order;
    // the failing collects below must stop at the click.
    EXPECT_EQ(audio->played, (std::vector<std::string>{"clickIn", "coin"}));
    EXPECT_EQ(http->requests_to("/user.php", "useBuffer")[0].field_names(),
              (std::vector<std::string>{"UID", "code", "action"}));
    EXPECT_EQ(Text("Sections/Squad/List/BufferStatus"), "$ 0 / $ 12");
    EXPECT_FALSE(CollectEnabled());
    EXPECT_EQ(Cells().size(), 3u);
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 14");
    EXPECT_FALSE(LoadingShown());
}

TEST_F(SquadTest, FailedCollectChangesNothing) {
    const FakeAnswer failures[] = {
        FakeAnswer::connection_error(), FakeAnswer::http_status(400), FakeAnswer::ok(""), FakeAnswer::ok(R"({"error":2})"),
        FakeAnswer::garbage(),
        // A user without the buffer would write nothing readable over the squad's copy.
        FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("CurrentBuffer":null)")),
    };
    for (const FakeAnswer& failure : failures) {
        SCOPED_TRACE(failure.body + failure.error);
        StartWithBalance("10");
        http->clear_scripts();
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({10}, "4.00", "10.00")));
        http->script("/user.php", "useBuffer", failure);
        OpenSquad();
        audio->played.clear();
        Tap(At("Sections/Squad/List/UseButton"));
        Run(1);
        EXPECT_EQ(audio->played, std::vector<std::string>{"clickIn"});
        // The buffer keeps its 4 after a failure, so the player can still collect it later.
        EXPECT_EQ(Text("Sections/Squad/List/BufferStatus"), "$ 4 / $ 10");
        EXPECT_EQ(shell::UserControlller::currentUser.Balance, "10");
        EXPECT_FALSE(LoadingShown());
        Stop();
    }
}

}  // namespace
}  // namespace squad::testing
