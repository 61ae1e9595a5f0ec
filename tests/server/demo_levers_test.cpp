// The demo levers: each changes what the player's next request sees, a refused one changes
// nothing, and seeded withdrawals follow the clock like real ones.

#include "server/demo_levers.h"

#include <functional>

#include "server/game.h"

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

SkinPick pick(std::optional<std::int64_t> id, std::optional<std::string> rarity = {}, std::optional<std::string> kind = {}) {
    SkinPick p;
    p.id = id;
    p.rarity = std::move(rarity);
    p.kind = std::move(kind);
    return p;
}

class DemoLeversTest : public ServerTest {
protected:
    DemoLevers& levers() { return *server_->levers(); }
    Json inventory(const Player& p) { return act(p, "inventory.php", "").json(); }
    Json withdrawals(const Player& p) { return act(p, "user.php", "getWithdrawals").json(); }
};

TEST_F(DemoLeversTest, GiftsShowInTheNextRequests) {
    Player p = create();
    ASSERT_TRUE(levers().give_money(p.uid, 10'050));
    ASSERT_TRUE(levers().give_credits(p.uid, 700));
    auto after = levers().give_experience(p.uid, 160);
    ASSERT_TRUE(after) << after.error();
    // The lever answers what the player's next getUserData answers, but never the code.
    EXPECT_FALSE(after->contains("Code"));
    Json u = user(p);
    EXPECT_EQ(u["Balance"], "125.50");
    EXPECT_EQ(u["VcBalance"], "700");
    EXPECT_EQ(u["Exp"], "160");
    EXPECT_EQ(u["Rank"]["Title_en"], "Corporal");  // 150 points and up
    EXPECT_EQ(u["Balance"], (*after)["Balance"]);
    EXPECT_EQ(u["Rank"], Json::parse((*after)["Rank"].dump()));
}

// The user record is written in two ways (as text for the answers, as a record for the
// levers): the same keys, in the same order, with the same values.
TEST_F(DemoLeversTest, PlayerRecordIsTheUserRecordWithoutTheCode) {
    Player p = create(), q = create();
    ASSERT_TRUE(levers().give_skin(p.uid, pick(5)));
    ASSERT_TRUE(levers().give_experience(p.uid, 500));
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", "https://trade.example/offer/new/?partner=42&token=Ab_c-9"}}).status, 200);
    ASSERT_EQ(act(p, "user.php", "usePromo", {{"promo", user(q)["Promo"]}}).status, 200);
    auto answered = nlohmann::ordered_json::parse(act(p, "user.php", "getUserData").body);
    EXPECT_EQ(answered["Code"], p.code);
    answered.erase("Code");
    auto record = levers().player(p.uid);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->dump(), answered.dump());
}

TEST_F(DemoLeversTest, SkinsByIdRarityOrKindLandInTheInventory) {
    Player p = create();
    auto by_id = levers().give_skin(p.uid, pick(5));
    ASSERT_TRUE(by_id) << by_id.error();
    auto rifle = levers().give_skin(p.uid, pick({}, "LEGENDARY", "rifle"));
    ASSERT_TRUE(rifle) << rifle.error();
    auto knife = levers().give_skin(p.uid, pick({}, {}, "Knife"));
    ASSERT_TRUE(knife) << knife.error();
    EXPECT_EQ((*rifle)["Rarity"], "legendary");
    EXPECT_EQ((*knife)["IsKnife"], "1");

    Json items = inventory(p);
    ASSERT_EQ(items.size(), 3u);
    // Newest first; the item ids the levers answered are the ones the sale takes.
    EXPECT_EQ(items[0]["ID"], (*knife)["ID"].get<std::string>());
    EXPECT_EQ(items[1]["Name_en"], (*rifle)["Name_en"].get<std::string>());
    EXPECT_EQ(act(p, "user.php", "sellSkin", {{"skinId", (*by_id)["ID"].get<std::string>()}}).status, 200);
    EXPECT_EQ(inventory(p).size(), 2u);
}

TEST_F(DemoLeversTest, RefusedLeversChangeNothing) {
    Player p = create();
    ASSERT_TRUE(levers().give_skin(p.uid, pick(1)));
    Json before = user(p);
    std::size_t items = inventory(p).size();
    struct Case {
        const char* what;
        std::function<bool()> lever;
    };
    const Case cases[] = {
        {"negative money", [&] { return bool(levers().give_money(p.uid, -100)); }},
        {"zero money", [&] { return bool(levers().give_money(p.uid, 0)); }},
        {"too much money", [&] { return bool(levers().give_money(p.uid, DemoLevers::kMaxMoneyCents + 1)); }},
        {"negative credits", [&] { return bool(levers().give_credits(p.uid, -1)); }},
        {"negative experience", [&] { return bool(levers().give_experience(p.uid, -5)); }},
        {"unknown skin", [&] { return bool(levers().give_skin(p.uid, pick(100000))); }},
        {"unknown rarity", [&] { return bool(levers().give_skin(p.uid, pick({}, "golden"))); }},
        {"kind of no skin of the rarity", [&] { return bool(levers().give_skin(p.uid, pick({}, "common", "Knife"))); }},
        {"unknown player", [&] { return bool(levers().give_money(std::string(32, 'a'), 100)); }},
        {"unknown status", [&] { return bool(levers().seed_withdrawals(p.uid, 7, {})); }},
        {"no withdrawals", [&] { return bool(levers().seed_withdrawals(p.uid, CREATED, {}, 0)); }},
        {"withdrawal of an unknown skin", [&] { return bool(levers().seed_withdrawals(p.uid, CREATED, pick(0))); }},
        {"percent over 100", [&] { return bool(levers().set_problem_percent(101)); }},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.lever()) << c.what;
    // Credits past the server's own bound of the mirror: refused whole, not clamped.
    ASSERT_TRUE(levers().give_credits(p.uid, DemoLevers::kMaxCredits));
    EXPECT_FALSE(levers().give_credits(p.uid, 1));
    Json after = user(p);
    after["VcBalance"] = before["VcBalance"];
    EXPECT_EQ(after, before);
    EXPECT_EQ(inventory(p).size(), items);
    EXPECT_EQ(act(p, "user.php", "getWithdrawals").body, "");
    EXPECT_EQ(levers().problem_percent(), 0);
}

TEST_F(DemoLeversTest, SeededWithdrawalsMoveOnWithTheClock) {
    Player p = create();
    auto made = levers().seed_withdrawals(p.uid, CREATED, pick({}, "rare"), 2);
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->size(), 2u);
    auto problem = levers().seed_withdrawals(p.uid, PROBLEMS, {});
    ASSERT_TRUE(problem);
    Json list = withdrawals(p);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["Status"], PROBLEMS);
    EXPECT_EQ(list[1]["Status"], CREATED);
    EXPECT_EQ(list[1]["Skin"]["Rarity"], "rare");

    // Every new one runs into a problem now; the others follow the usual times.
    ASSERT_TRUE(levers().set_problem_percent(100));
    clock.advance_ms(rules::kWithdrawalCreatedMs);
    list = withdrawals(p);
    EXPECT_EQ(list[1]["Status"], PROBLEMS);
    EXPECT_EQ(list[2]["Status"], PROBLEMS);
    // Three days in the problem state: declined, and the skin comes back.
    clock.advance_ms(rules::kWithdrawalProblemMs);
    list = withdrawals(p);
    EXPECT_EQ(list[0]["Status"], DECLINED);
    EXPECT_EQ(inventory(p).size(), 3u);
    // A seeded problem is a problem like any other: saving the trade link restarts it.
    Player q = create();
    ASSERT_TRUE(levers().seed_withdrawals(q.uid, PROBLEMS, {}));
    act(q, "user.php", "saveProfile", {{"tradeLink", "https://trade.example/offer/new/?partner=42&token=Ab_c-9"}});
    clock.advance_ms(1);
    EXPECT_EQ(withdrawals(q)[0]["Status"], CREATED);  // a saved link restarts problem withdrawals
}

TEST_F(DemoLeversTest, StatusNames) {
    EXPECT_EQ(withdrawal_status("problems"), PROBLEMS);
    EXPECT_EQ(withdrawal_status("TRADING"), TRADING);
    EXPECT_EQ(withdrawal_status("3"), RESOLVED);
    EXPECT_EQ(withdrawal_status("5"), std::nullopt);
    EXPECT_EQ(withdrawal_status("done"), std::nullopt);
}

TEST(DemoLeversOff, OnlyWithTheOption) {
    Options options;
    options.db_path = ":memory:";
    Server server(options);
    EXPECT_EQ(server.levers(), nullptr);
}

}  // namespace
}  // namespace skins::server::testing
