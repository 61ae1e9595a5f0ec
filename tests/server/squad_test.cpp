// The squad: soldier prices, the slots' fitting rules, power and the hourly income buffer.

#include <cmath>
#include <set>

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

// These tests play one squad through the form endpoints and compare money in whole cents, parsed
// from the answers' decimal text and rounded, so that "0.29" times 100 gives 29 and not 28. The
// fixture gives each test a player with money and one bought soldier. Tests then put skins
// straight into the database, equip them through the squad endpoint and read back slots, power and
// balance. Income is checked by moving the manual clock between requests, so the elapsed hours are
// exact.
long long cents(const Json& text) { return std::llround(std::stod(text.get<std::string>()) * 100); }

class SquadTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        p = create();
        // 200000 cents are 2000 dollars, enough for all four soldiers at 100 + 200 + 300 + 400 =
        // 1000 dollars.
        set_money(p, 200000);
        Answer a = act(p, "squad.php", "addSoldier");
        ASSERT_EQ(a.status, 200);
        // The conversion to std::string throws if the ID is not a JSON string, and the ID later
        // goes back as a form field.
        soldier = a.json()["Soldiers"][0]["ID"];
    }
    // The status is the expected one, so refusals are tested through here too. A refused request
    // yields a null Json, so callers read fields only when they expect 200.
    Json set_item(const std::string& slot, const std::string& item, int status = 200) {
        Answer a = act(p, "squad.php", "setItem", {{"slot", slot}, {"skinId", item}, {"soldierId", soldier}});
        EXPECT_EQ(a.status, status) << slot << " " << a.body;
        return a.status == 200 ? a.json() : Json();
    }
    Player p;
    std::string soldier;
};

TEST_F(SquadTest, SoldiersCostOneToFourHundredAndTheSquadHoldsFour) {
    Json squad = act(p, "squad.php", "getSquad").json();
    std::set<std::string> keys;
    for (auto& [key, value] : squad.items()) keys.insert(key);
    // Comparing whole sets catches an extra key as well as a missing one.
    EXPECT_EQ(keys, (std::set<std::string>{"Soldiers", "Balance", "CurrentBuffer", "BufferMax"}));
    EXPECT_EQ(cents(squad["Balance"]), 200000 - 10000);
    // The balance goes from 190000 to 170000, 140000 and 100000 cents as each price rises by 100
    // dollars.
    for (long long price : {20000, 30000, 40000}) {
        long long before = cents(user(p)["Balance"]);
        Json after = act(p, "squad.php", "addSoldier").json();
        EXPECT_EQ(cents(after["Balance"]), before - price);
    }
    Json full = act(p, "squad.php", "getSquad").json();
    ASSERT_EQ(full["Soldiers"].size(), 4u);
    for (const Json& s : full["Soldiers"]) {
        EXPECT_TRUE(s["ID"].is_string());
        EXPECT_TRUE(s["Image"].is_string());
        EXPECT_TRUE(s["Power"].is_number_integer());
    }
    long long left = cents(user(p)["Balance"]);
    // 1000 dollars are still left, so this refusal comes from the limit of four and not from a
    // lack of money.
    EXPECT_EQ(act(p, "squad.php", "addSoldier").status, 409);
    EXPECT_EQ(cents(user(p)["Balance"]), left);

    Player poor = create();  // 25 dollars: not enough for the first soldier
    EXPECT_EQ(act(poor, "squad.php", "addSoldier").status, 409);
    EXPECT_TRUE(act(poor, "squad.php", "getSquad").json()["Soldiers"].empty());
}

TEST_F(SquadTest, SlotsTakeOnlyFittingSkins) {
    // Each pair is a slot and the kind of skin it takes; the two differ only for the knives, where
    // one kind serves both slots.
    const std::pair<const char*, const char*> fits[] = {
        {"Pistol", "Pistol"}, {"Rifle", "Rifle"},   {"Smg", "Smg"},       {"Heavy", "Heavy"},
        {"KnifeLeft", "Knife"}, {"KnifeRight", "Knife"}, {"Sniper", "Sniper"}, {"Gloves", "Gloves"}};
    // This rifle stays unequipped during the loop, so it is on hand as the wrong kind for each
    // slot but Rifle.
    std::string rifle = grant_skin(p, "Rifle", 5);
    int nth = 0;
    long long power = 0;
    for (const auto& [slot, kind] : fits) {
        // The alternating offset gives KnifeLeft the first knife of the catalog (4 % 2 = 0) and
        // KnifeRight the second (5 % 2 = 1).
        std::string item = grant_skin(p, kind, nth++ % 2);
        Json filtered = act(p, "squad.php", "getFilteredInventory", {{"slot", slot}}).json();
        bool listed = false;
        for (const Json& s : filtered) listed = listed || s["ID"] == item;
        EXPECT_TRUE(listed) << slot;
        if (std::string(slot) != "Rifle") {
            for (const Json& s : filtered) EXPECT_NE(s["ID"], rifle) << slot;
            set_item(slot, rifle, 409);
        }
        Json s = set_item(slot, item);
        ASSERT_TRUE(s[slot].is_object()) << slot;
        EXPECT_EQ(s[slot]["ID"], item);
        // Slots fill up one after another on the same soldier, so power must rise strictly with
        // each step.
        EXPECT_GT(s["Power"].get<long long>(), power);
        power = s["Power"];
    }
    // With eight slots filled, 800 allows an average of 100 a slot.
    EXPECT_LE(power, 800);
    // An equipped skin is not offered again and cannot go into a second slot.
    std::string knife = act(p, "squad.php", "getSoldier", {{"soldierId", soldier}}).json()["KnifeLeft"]["ID"];
    for (const Json& s : act(p, "squad.php", "getFilteredInventory", {{"slot", "KnifeRight"}}).json())
        EXPECT_NE(s["ID"], knife);
    // A knife fits this slot by kind, so the refusal cannot come from the fitting rule.
    set_item("KnifeRight", knife, 409);

    Json removed = act(p, "squad.php", "removeItem", {{"soldierId", soldier}, {"slot", "Pistol"}}).json();
    EXPECT_TRUE(removed["Pistol"].is_null());
    EXPECT_LT(removed["Power"].get<long long>(), power);
}

TEST_F(SquadTest, SoldierRecordCarriesEverySlotAndTheLookChanges) {
    Json s = act(p, "squad.php", "getSoldier", {{"soldierId", soldier}}).json();
    // Indexing a non-const Json adds a missing key as null, so contains must run first to tell an
    // empty slot from an absent one.
    for (const char* slot : {"Pistol", "Rifle", "Smg", "Heavy", "KnifeLeft", "KnifeRight", "Sniper", "Gloves"})
        EXPECT_TRUE(s.contains(slot) && s[slot].is_null()) << slot;
    EXPECT_EQ(s["Power"], 0);
    // The pistol goes on before the look changes, to show that the change keeps equipment and
    // power.
    std::string item = grant_skin(p, "Pistol");
    set_item("Pistol", item);
    Json changed = act(p, "squad.php", "changeSoldierSkin", {{"soldierId", soldier}}).json();
    EXPECT_NE(changed["ImageFull"], s["ImageFull"]);
    EXPECT_NE(changed["Image"], s["Image"]);
    EXPECT_EQ(changed["Pistol"]["ID"], item);
    EXPECT_GT(changed["Power"].get<int>(), 0);
}

TEST_F(SquadTest, PowerEarnsATenthOfItselfPerHourUpToTheCap) {
    for (const char* kind : {"Pistol", "Rifle", "Sniper"}) set_item(kind, grant_skin(p, kind));
    long long power = act(p, "squad.php", "getSoldier", {{"soldierId", soldier}}).json()["Power"];
    ASSERT_GT(power, 0);
    // The clock has not moved since the skins were equipped, so nothing is earned yet.
    EXPECT_EQ(act(p, "squad.php", "getSquad").json()["CurrentBuffer"], "0.00");

    clock.advance_hours(1);
    Json squad = act(p, "squad.php", "getSquad").json();
    // A power of 150 would earn 15 dollars in the hour, which is 1500 cents.
    EXPECT_EQ(cents(squad["CurrentBuffer"]), power * 10);  // power / 10 dollars
    EXPECT_EQ(user(p)["CurrentBuffer"], squad["CurrentBuffer"]);

    // Uncapped, 500 hours would earn 50 dollars per point of power; the buffer must stop at its
    // maximum.
    clock.advance_hours(500);
    squad = act(p, "squad.php", "getSquad").json();
    EXPECT_EQ(squad["CurrentBuffer"], squad["BufferMax"]);

    long long before = cents(user(p)["Balance"]);
    Json collected = act(p, "user.php", "useBuffer").json();
    EXPECT_EQ(cents(collected["Balance"]), before + cents(squad["BufferMax"]));
    EXPECT_EQ(collected["CurrentBuffer"], "0.00");
    EXPECT_EQ(act(p, "user.php", "useBuffer").json()["Balance"], collected["Balance"]);  // nothing twice
}

TEST_F(SquadTest, IncomeBeforeAnUnequipIsKept) {
    std::string item = grant_skin(p, "Rifle");
    long long power = set_item("Rifle", item)["Power"];
    clock.advance_hours(2);
    act(p, "squad.php", "removeItem", {{"soldierId", soldier}, {"slot", "Rifle"}});
    clock.advance_hours(2);
    // Only the two hours with the rifle on count: a power of 60 gives 1200 cents. Applying the
    // current power to the whole time would give 0, and the old power would give double.
    EXPECT_EQ(cents(act(p, "squad.php", "getSquad").json()["CurrentBuffer"]), power * 20);
}

TEST_F(SquadTest, SellingAnEquippedSkinTakesItOffTheSoldier) {
    std::string item = grant_skin(p, "Smg");
    set_item("Smg", item);
    // The sale goes through the user endpoint, yet it must also clear the slot that the squad
    // endpoint reports.
    ASSERT_EQ(act(p, "user.php", "sellSkin", {{"skinId", item}}).status, 200);
    Json s = act(p, "squad.php", "getSoldier", {{"soldierId", soldier}}).json();
    EXPECT_TRUE(s["Smg"].is_null());
    EXPECT_EQ(s["Power"], 0);
}

}  // namespace
}  // namespace skins::server::testing
