// The rules the server decides: case openings, the free case, real cases and withdrawals,
// the roulette, the trade link, promo codes, the daily bonus, the quiz and the credit mirror.

#include <set>

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

// Drives a real server through its HTTP form actions and compares what each reply claims with what
// a later read of the player shows. A test creates its own players, sends actions with act(), and
// re-reads state with user(); set_money() and sql() write straight to the database to reach states
// that would take many requests. Time moves only when a test advances the fixture's manual clock,
// so expiries and withdrawal steps are checked without waiting. Refusals are matched by HTTP
// status or by the exact error body, often followed by a check that nothing changed. The roulette
// payout table is also tested directly, without a server.
const char* const kLink = "https://trade.example/offer/new/?partner=1234567&token=Ab_c-9";

// Money arrives as JSON text. get<std::string>() throws on a JSON number, so using this helper
// also checks that the field was sent as a string.
double number(const Json& text) { return std::stod(text.get<std::string>()); }
// Rounds rather than truncates, because decimal amounts are inexact in binary: "1.15" times 100 is
// 114.99999999999999, which a cast would turn into 114 instead of 115.
long long cents(const Json& text) { return std::llround(number(text) * 100); }

// Adds shortcuts for the shop listing and for case openings that are expected to succeed. Refused
// openings go through act() directly, since open() marks a status other than 200 as a failure.
class RulesTest : public ServerTest {
protected:
    Json shop() { return get("/skins/api/v11/shop.php").json(); }
    Json open(const Player& p, const std::string& case_id, const char* rewarded = "FALSE") {
        // `rewarded` is sent as the text "TRUE" or "FALSE"; "TRUE" asks to use a free-case offer
        // instead of paying.
        Answer a = act(p, "user.php", "openCase", {{"caseId", case_id}, {"rewarded", rewarded}});
        EXPECT_EQ(a.status, 200) << a.body;
        return a.json();
    }
    // The first ordinary case of the rank at `index` whose Available is `available`.
    Json find_case(std::size_t rank, bool real, const char* available) {
        // The reply is kept in a local because the loop below holds references into it; looping
        // straight over shop()[rank] would leave them dangling before C++23. `rank` is a
        // zero-based position in the listing, not a rank ID, and `real` switches from "Cases" to
        // "RealCases".
        Json all = shop();
        for (const Json& c : all[rank][real ? "RealCases" : "Cases"])
            if (c["Available"] == available) return c;
        // Null means that nothing matched. Check is_null() before reading a field, as converting a
        // null ID to a string throws.
        return Json();
    }
};

// Follows one paid opening through the reply, the inventory and the user record, which must all
// agree. The strip has 40 entries and the prize sits at index 40 - 5 = 35.
TEST_F(RulesTest, OpeningPutsThePrizeFifthFromTheEndAndPaysForIt) {
    Player p = create();
    Json before = user(p);
    Json c = shop()[0]["Cases"][0];
    Json answer = open(p, c["ID"]);

    // Comparing the whole key set catches an extra field as well as a missing one.
    std::set<std::string> keys;
    for (auto& [key, value] : answer.items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"balance", "inventoryCost", "exp", "rank", "loot", "result", "rewardedCase"}));
    ASSERT_EQ(answer["loot"].size(), 40u);
    EXPECT_EQ(answer["loot"][35], answer["result"]);
    EXPECT_EQ(cents(answer["balance"]), cents(before["Balance"]) - cents(c["Price"]));
    EXPECT_GT(std::stoi(answer["exp"].get<std::string>()), 0);
    // Holds only because the new player's inventory contains nothing but this prize, so its total
    // cost is the prize's price.
    EXPECT_EQ(answer["inventoryCost"], answer["result"]["Price"]);
    EXPECT_EQ(answer["rank"]["ID"], "1");

    // The inventory endpoint is called with an empty action, which makes act() leave the action
    // field out of the form.
    Json inventory = act(p, "inventory.php", "").json();
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0], answer["result"]);  // the prize's ID is the item to sell
    Json after = user(p);
    EXPECT_EQ(after["Balance"], answer["balance"]);
    EXPECT_EQ(after["Exp"], answer["exp"]);
    EXPECT_EQ(after["Skins"], "1");
}

TEST_F(RulesTest, OpeningRefusalsLeaveTheBalance) {
    Player p = create();
    Json locked = shop()[3]["Cases"][0];  // a rank far above a new player
    Json unavailable = find_case(1, false, "0");
    ASSERT_FALSE(unavailable.is_null());
    Json real = shop()[0]["RealCases"][0];
    // Plenty of money, so that lack of funds cannot be the reason for the refusals that follow.
    set_money(p, 100000000);
    Json before = user(p);

    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", locked["ID"]}, {"rewarded", "FALSE"}}).status, 409);
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", unavailable["ID"]}, {"rewarded", "FALSE"}}).body, R"({"error":4})");
    // Real cases are not found by openCase, even with a valid ID; they have their own action,
    // openRealCase.
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", real["ID"]}, {"rewarded", "FALSE"}}).status, 404);
    // No free case has been offered to this player, so asking for one is refused although case 1
    // itself can be opened.
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "TRUE"}}).body, R"({"error":4})");
    // One cent isolates the refusal for lack of money.
    set_money(p, 1);
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}).status, 409);
    // `before` was read with this amount, so it has to be back in place before the whole user
    // records are compared.
    set_money(p, 100000000);
    EXPECT_EQ(user(p), before);
}

TEST_F(RulesTest, ExperienceRaisesTheRank) {
    Player p = create();
    Json next = shop()[1];
    // Leaves the player one point short of the next rank, so whatever positive experience the
    // opening gives crosses the threshold. If the rank needs 100 points, the player starts at 99.
    sql("UPDATE users SET exp = " + std::to_string(std::stoi(next["Points"].get<std::string>()) - 1) + " WHERE uid = '" + p.uid + "'");
    Json answer = open(p, "1");
    EXPECT_EQ(answer["rank"]["ID"], next["ID"]);
    EXPECT_EQ(answer["rank"]["Points"], next["Points"]);
    EXPECT_EQ(user(p)["Rank"], answer["rank"]);
}

TEST_F(RulesTest, OfferedCaseOpensFreeExactlyOnce) {
    Player p = create();
    set_money(p, 100000000);
    Json offer;
    // Offers come by chance, so case 1 is opened until one appears. An opening without an offer
    // returns an object with no "ID", and stopping at the first hit keeps that offer the pending
    // one.
    for (int i = 0; i < 80 && !offer.contains("ID"); ++i) offer = open(p, "1")["rewardedCase"];
    ASSERT_TRUE(offer.contains("ID")) << "no free case offered in 80 openings";
    for (const char* key : {"ID", "Image", "Points", "Name", "Price", "Available"}) EXPECT_TRUE(offer[key].is_string()) << key;

    // Read after the paid openings, so that the free one can be shown to cost nothing.
    long long money = cents(user(p)["Balance"]);
    // Picks an ID that differs from the offered one, so the refusal is about the mismatch. The
    // successful opening after it shows that a wrong attempt does not use up the offer.
    std::string other = offer["ID"] == "1" ? "2" : "1";
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", other}, {"rewarded", "TRUE"}}).body, R"({"error":4})");
    Json free_open = open(p, offer["ID"], "TRUE");
    EXPECT_EQ(cents(free_open["balance"]), money);
    EXPECT_EQ(free_open["rewardedCase"], Json::object());  // a free opening offers nothing new
    // The same request that just succeeded is now refused, because the opening consumed the offer.
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", offer["ID"]}, {"rewarded", "TRUE"}}).body, R"({"error":4})");
}

TEST_F(RulesTest, OfferExpires) {
    Player p = create();
    set_money(p, 100000000);
    Json offer;
    for (int i = 0; i < 80 && !offer.contains("ID"); ++i) offer = open(p, "1")["rewardedCase"];
    ASSERT_TRUE(offer.contains("ID"));
    // Eleven minutes, or 660000 ms. The test shows that an offer is dead by then, not the exact
    // moment it lapses.
    clock.advance_ms(11 * 60 * 1000);
    EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", offer["ID"]}, {"rewarded", "TRUE"}}).body, R"({"error":4})");
}

// Walks the preconditions in the order the server checks them. With neither link nor credits the
// answer is the link error; once the link is saved, the missing credits give 409.
TEST_F(RulesTest, RealCaseNeedsTradeLinkAndCreditsAndCreatesAWithdrawal) {
    Player p = create();
    Json real = find_case(0, true, "1");
    ASSERT_FALSE(real.is_null());
    long long price = std::stoll(real["Price"].get<std::string>());

    EXPECT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real["ID"]}}).body, R"({"error":5})");
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);
    EXPECT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real["ID"]}}).status, 409);  // no credits yet
    // Three credits more than the price, so the balance left after the opening is a recognisable
    // "3".
    ASSERT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", std::to_string(price + 3)}}).status, 200);
    Json unavailable = find_case(0, true, "0");
    // The first rank may have no unavailable real case, in which case this check is skipped rather
    // than failed.
    if (!unavailable.is_null()) {
        EXPECT_EQ(act(p, "user.php", "openRealCase", {{"caseId", unavailable["ID"]}}).body, R"({"error":4})");
    }

    Answer none = act(p, "user.php", "getWithdrawals");
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body, "");  // nothing to list: the client shows its empty-list label
    Answer a = act(p, "user.php", "openRealCase", {{"caseId", real["ID"]}});
    ASSERT_EQ(a.status, 200) << a.body;
    Json answer = a.json();
    EXPECT_EQ(answer.size(), 2u);
    ASSERT_EQ(answer["loot"].size(), 40u);
    EXPECT_EQ(answer["loot"][35], answer["result"]);
    Json u = user(p);
    EXPECT_EQ(u["VcBalance"], "3");
    // The spent credits are also recorded as a debit, which stays until resetVcDebit clears it;
    // listing the withdrawals does not touch it.
    EXPECT_EQ(u["VcDebit"], std::to_string(price));
    // The prize goes into a withdrawal and not into the inventory, so trying to sell it by its ID
    // is refused as well.
    EXPECT_TRUE(act(p, "inventory.php", "").json().empty());
    EXPECT_EQ(act(p, "user.php", "sellSkin", {{"skinId", answer["result"]["ID"]}}).status, 400);

    Json withdrawals = act(p, "user.php", "getWithdrawals").json();
    ASSERT_EQ(withdrawals.size(), 1u);
    // Status is a JSON number, while the ID and the dates are strings.
    EXPECT_EQ(withdrawals[0]["Status"], 0);
    EXPECT_EQ(withdrawals[0]["Skin"]["Name_en"], answer["result"]["Name_en"]);
    for (const char* key : {"ID", "CreationDate", "LastChangeDate"}) EXPECT_TRUE(withdrawals[0][key].is_string()) << key;
    EXPECT_EQ(user(p)["VcDebit"], std::to_string(price));
    ASSERT_EQ(act(p, "user.php", "resetVcDebit").status, 200);
    EXPECT_EQ(user(p)["VcDebit"], "0");
}

// Steps one withdrawal along its normal path, with problem_percent at its default of 0. Status is
// 0 at 0 and 4 minutes, 1 at 6 minutes and 3 at 37 minutes.
TEST_F(RulesTest, WithdrawalsAdvanceWithTime) {
    Player p = create();
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);
    ASSERT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", "100000"}}).status, 200);
    std::string real = find_case(0, true, "1")["ID"];
    ASSERT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real}}).status, 200);
    // Asks the server again on each call, so every check sees the status for the current clock
    // time.
    auto status = [&] { return act(p, "user.php", "getWithdrawals").json()[0]["Status"].get<int>(); };
    EXPECT_EQ(status(), 0);
    clock.advance_ms(4 * 60 * 1000);
    EXPECT_EQ(status(), 0);
    clock.advance_ms(2 * 60 * 1000);
    EXPECT_EQ(status(), 1);  // trade sent
    clock.advance_ms(31 * 60 * 1000);
    EXPECT_EQ(status(), 3);  // resolved
}

// Runs the same kind of server with the withdrawal problem rate at 100 percent, so the problem
// path no longer depends on chance.
class ProblemTest : public RulesTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which starts the server and passes the value in its
        // options; a later change would not reach the running server.
        problem_percent = 100;
        RulesTest::SetUp();
    }
};

TEST_F(ProblemTest, AccountProblemBlocksRealCasesUntilTheLinkIsSavedAgain) {
    Player p = create();
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);
    ASSERT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", "100000"}}).status, 200);
    std::string real = find_case(0, true, "1")["ID"];
    ASSERT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real}}).status, 200);
    clock.advance_ms(6 * 60 * 1000);
    // Six minutes in, where a trouble-free withdrawal shows 1, this one shows 4.
    EXPECT_EQ(act(p, "user.php", "getWithdrawals").json()[0]["Status"], 4);
    Json before = user(p);
    EXPECT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real}}).body, R"({"error":8})");
    // The refused opening took no credits and changed nothing else in the user record.
    EXPECT_EQ(user(p), before);

    // Saving the link again is enough to clear the problem, even when the text is the same. The
    // stuck withdrawal returns to status 0 and real cases open again.
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);
    EXPECT_EQ(act(p, "user.php", "getWithdrawals").json()[0]["Status"], 0);
    EXPECT_EQ(act(p, "user.php", "openRealCase", {{"caseId", real}}).status, 200);
}

TEST_F(ProblemTest, UnfixedProblemIsDeclinedAndTheSkinComesBack) {
    Player p = create();
    ASSERT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);
    ASSERT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", "100000"}}).status, 200);
    Json prize = act(p, "user.php", "openRealCase", {{"caseId", find_case(0, true, "1")["ID"]}}).json()["result"];
    // Four days, or 96 hours, without saving the link again. The withdrawal ends in status 2 and
    // the prize turns up in the ordinary inventory.
    clock.advance_hours(24 * 4);
    EXPECT_EQ(act(p, "user.php", "getWithdrawals").json()[0]["Status"], 2);
    Json inventory = act(p, "inventory.php", "").json();
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0]["Name_en"], prize["Name_en"]);
}

TEST_F(RulesTest, RoulettePaysByTheNumberAtTheFifthCellFromTheEnd) {
    Player p = create();
    // 100000 dollars. The 120 spins at 10 dollars can lose 1200 at most, so no spin is refused for
    // lack of money.
    set_money(p, 10000000);
    std::set<std::string> seen_results;
    for (const char* bid : {"even", "odd", "zero"}) {
        for (int i = 0; i < 40; ++i) {
            long long before = cents(user(p)["Balance"]);
            Answer a = act(p, "user.php", "spinRoulette", {{"bid", bid}, {"amount", "10"}});
            ASSERT_EQ(a.status, 200);
            Json spin = a.json();
            ASSERT_EQ(spin.size(), 3u);
            ASSERT_EQ(spin["row"].size(), 30u);
            for (const Json& n : spin["row"]) {
                ASSERT_TRUE(n.is_number_integer());
                EXPECT_GE(n.get<int>(), 0);
                EXPECT_LE(n.get<int>(), 36);
            }
            int result = std::stoi(spin["result"].get<std::string>());
            // The strip has 30 cells, so the fifth from the end is index 25. Cells are JSON
            // integers while the result is text, hence the conversion.
            EXPECT_EQ(spin["row"][25].get<int>(), result);
            // The stake of 1000 cents is taken first and the multiplier applies to the whole
            // stake. A win on even or odd at 2 nets +1000, a win on zero at 14 nets +13000, and a
            // loss at 0 nets -1000.
            EXPECT_EQ(cents(spin["balance"]), before - 1000 + 1000 * roulette_multiplier(bid, result)) << bid << " " << result;
            EXPECT_EQ(user(p)["Balance"], spin["balance"]);
            seen_results.insert(spin["result"]);
        }
    }
    // A loose check that the wheel varies: more than 10 different numbers out of 37 over 120
    // spins.
    EXPECT_GT(seen_results.size(), 10u);
    // One cent short of the 10 dollar stake, to hit the boundary exactly.
    set_money(p, 999);
    EXPECT_EQ(act(p, "user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "10"}}).status, 409);
    EXPECT_EQ(sql_number("SELECT balance_cents FROM users WHERE uid = '" + p.uid + "'"), 999);
}

// The server pays what the client announces: its win sound counts 0 as even.
TEST(RouletteRule, BetsWinAsTheClientAnnounces) {
    struct Case {
        const char* bid;
        int result;
        int multiplier;
    };
    // Zero is the special row: it wins for "even" and "zero" but loses for "odd". The ends of the
    // range, 1, 35 and 36, guard against parity slips.
    const Case cases[] = {
        {"even", 0, 2},  {"even", 2, 2},  {"even", 36, 2}, {"even", 1, 0},  {"even", 35, 0},
        {"odd", 0, 0},   {"odd", 1, 2},   {"odd", 35, 2},  {"odd", 36, 0},
        {"zero", 0, 14}, {"zero", 1, 0},  {"zero", 36, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(roulette_multiplier(c.bid, c.result), c.multiplier) << c.bid << " on " << c.result;
}

TEST_F(RulesTest, TradeLinkMustHaveTheRightFormAndBelongToOneAccount) {
    Player p = create(), q = create();
    // Apart from the empty string, these are near misses of an accepted link: wrong scheme, a
    // partner that is empty, not numeric, negative, missing or repeated, a token that is missing,
    // too short or contains a space, an extra parameter, a host without a dot, and a quote in the
    // path.
    const char* const bad[] = {
        "",
        "http://trade.example/offer?partner=1&token=abcd",
        "https://trade.example/offer?partner=&token=abcd",
        "https://trade.example/offer?partner=12a&token=abcd",
        "https://trade.example/offer?partner=-5&token=abcd",
        "https://trade.example/offer?partner=12",
        "https://trade.example/offer?token=abcd",
        "https://trade.example/offer?partner=12&token=ab",
        "https://trade.example/offer?partner=12&token=abcd&x=1",
        "https://trade.example/offer?partner=12&token=ab cd",
        "https://trade.example/offer?partner=12&partner=13&token=abcd",
        "https://tradeexample/offer?partner=12&token=abcd",
        "https://trade.example/of'fer?partner=12&token=abcd",
        "javascript:alert(1)",
    };
    for (const char* link : bad)
        EXPECT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", link}}).body, R"({"error":5})") << link;
    // Well formed apart from its length of 344 characters, so the refusal comes from the length
    // limit.
    std::string over_long = "https://trade.example/" + std::string(300, 'a') + "?partner=12&token=abcd";
    EXPECT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", over_long}}).body, R"({"error":5})");
    EXPECT_EQ(user(p)["TradeLink"], "");

    Json saved = act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).json();
    EXPECT_EQ(saved["TradeLink"], kLink);
    EXPECT_EQ(saved["Code"], p.code);
    EXPECT_EQ(act(p, "user.php", "saveProfile", {{"tradeLink", kLink}}).status, 200);  // saving again is fine
    // The same trading account in another spelling is still a duplicate.
    EXPECT_EQ(act(q, "user.php", "saveProfile", {{"tradeLink", "https://trade.example/x?token=zzzz&partner=1234567"}}).body,
              R"({"error":6})");
    // The duplicate was refused without being stored, so the second player still has no link.
    EXPECT_EQ(user(q)["TradeLink"], "");
}

// PromoBonus tracks what can be claimed: 3 after entering someone's code, 1 when a referral is
// waiting, and 2 once the bonus has been collected.
TEST_F(RulesTest, PromoCodesGiveWelcomeAndReferralBonusesOnce) {
    Player a = create(), b = create(), c = create();
    std::string a_code = user(a)["Promo"], b_code = user(b)["Promo"];
    EXPECT_EQ(act(b, "user.php", "usePromo", {{"promo", b_code}}).body, R"({"error":1})");
    EXPECT_EQ(act(b, "user.php", "usePromo", {{"promo", "NOSUCH99"}}).body, R"({"error":0})");
    EXPECT_EQ(act(b, "user.php", "usePromo", {{"promo", ""}}).body, R"({"error":0})");
    EXPECT_EQ(act(b, "user.php", "usePromo", {{"promo", "x'; DROP TABLE users; --"}}).body, R"({"error":0})");
    EXPECT_EQ(act(b, "user.php", "getPromoBonus").body, R"({"error":3})");

    std::string typed = a_code;
    // Codes are accepted in lower case and reported back in their original spelling. The cast to
    // unsigned char is needed because std::tolower is undefined for negative values.
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Json entered = act(b, "user.php", "usePromo", {{"promo", typed}}).json();
    EXPECT_EQ(entered["PromoBonus"], 3);
    EXPECT_EQ(entered["PromoEntered"], a_code);
    EXPECT_EQ(user(a)["PromoBonus"], 1);
    // Only one code can be entered per player, so a second valid code is refused too.
    EXPECT_EQ(act(b, "user.php", "usePromo", {{"promo", user(c)["Promo"]}}).body, R"({"error":3})");
    EXPECT_EQ(act(a, "user.php", "usePromo", {{"promo", b_code}}).body, R"({"error":3})");  // no mutual referral

    EXPECT_EQ(act(b, "user.php", "getPromoBonus").json()["PromoBonus"], 2);
    EXPECT_EQ(act(b, "user.php", "getPromoBonus").body, R"({"error":3})");
    EXPECT_EQ(act(a, "user.php", "getPromoBonus").json()["PromoBonus"], 2);
    EXPECT_EQ(act(a, "user.php", "getPromoBonus").body, R"({"error":3})");

    // A second referral waits on its own.
    ASSERT_EQ(act(c, "user.php", "usePromo", {{"promo", a_code}}).status, 200);
    // The owner had already collected and stood at 2; a new referral makes a bonus claimable
    // again.
    EXPECT_EQ(user(a)["PromoBonus"], 1);
}

TEST_F(RulesTest, DailyBonusOncePerDay) {
    Player p = create();
    Json u = user(p);
    EXPECT_EQ(u["DailyBonus"], "1.00");
    Json after = act(p, "user.php", "getDailyBonus").json();
    EXPECT_EQ(cents(after["Balance"]), cents(u["Balance"]) + 100);
    EXPECT_EQ(after["DailyBonus"], "0");
    EXPECT_EQ(act(p, "user.php", "getDailyBonus").status, 409);
    // Just under a day after the claim it is still refused; the next 0.2 hours bring the total to
    // 24.1. The refused attempts do not restart the wait.
    clock.advance_hours(23.9);
    EXPECT_EQ(user(p)["DailyBonus"], "0");
    EXPECT_EQ(act(p, "user.php", "getDailyBonus").status, 409);
    clock.advance_hours(0.2);
    EXPECT_EQ(user(p)["DailyBonus"], "1.00");
    EXPECT_EQ(act(p, "user.php", "getDailyBonus").status, 200);
    EXPECT_EQ(cents(user(p)["Balance"]), cents(u["Balance"]) + 200);
}

TEST_F(RulesTest, QuizKeepsTheCountedHighscoreAndPaysForRightGuesses) {
    Player p = create();
    long long money = cents(user(p)["Balance"]);
    // Reports one answer: `right` is the text "true" or "false", and `claimed` is the highscore
    // the client says it has.
    auto guess = [&](const char* right, int claimed) {
        EXPECT_EQ(act(p, "quiz.php", "guess", {{"guessed", right}, {"highscore", std::to_string(claimed)}}).status, 200);
    };
    guess("true", 1);
    guess("true", 2);
    guess("false", 2);
    // Without this the wrong guess would end the run. Continuing keeps its count of 2, so the next
    // right guess makes 3.
    EXPECT_EQ(act(p, "quiz.php", "rewarded_continue").status, 200);
    guess("true", 3);  // the continued run goes on
    Json u = user(p);
    EXPECT_EQ(u["Highscore"], "3");
    // What the lose menu shows for a run of 3: "+15 EXP" and "+3" dollars.
    EXPECT_EQ(u["Exp"], "15");
    EXPECT_EQ(cents(u["Balance"]), money + 300);

    // This wrong guess is not followed by a continue, so the run is over and counting starts
    // afresh.
    guess("false", 3);
    guess("true", 500);  // a new run: one right guess cannot make a record of 500
    EXPECT_EQ(user(p)["Highscore"], "3");
    EXPECT_EQ(act(p, "quiz.php", "rewarded_case").status, 200);
}

TEST_F(RulesTest, SlidesAreCatalogSkinsInTheOrderAsked) {
    // The IDs are deliberately out of numeric order, so a reply sorted by ID would fail. No player
    // is needed, so the form goes through post() without UID or code.
    Json slides = post("quiz.php", {{"action", "show"}, {"slides", "17,3,42,8,25,11"}}).json();
    ASSERT_EQ(slides.size(), 6u);
    const char* ids[] = {"17", "3", "42", "8", "25", "11"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(slides[i]["ID"], ids[i]);
        EXPECT_NE(slides[i]["Image"].get<std::string>().find("/92fx69fdpx2x"), std::string::npos);
    }
}

// The credit balance is replaced by what the client sends, not added to: after 250, sending 0
// gives 0.
TEST_F(RulesTest, CreditMirrorFollowsTheClient) {
    Player p = create();
    EXPECT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", "250"}}).json()["VcBalance"], "250");
    EXPECT_EQ(act(p, "user.php", "updateVcBalance", {{"balance", "0"}}).json()["VcBalance"], "0");
    EXPECT_EQ(act(p, "user.php", "publishGPGStatus").status, 200);
}

TEST_F(RulesTest, PreviewListsTheCaseContents) {
    // Previews also work without a player. Ordinary and real cases use different actions on the
    // same endpoint, and the fields checked here, IsKnife included, are sent as strings.
    Json skins = post("previewCase.php", {{"action", "previewCase"}, {"caseId", "1"}}).json();
    ASSERT_GE(skins.size(), 5u);
    for (const Json& s : skins)
        for (const char* key : {"ID", "Image", "Name_en", "Name_ru", "Price", "Quality", "Rarity", "Type", "IsKnife"})
            EXPECT_TRUE(s[key].is_string()) << key;
    Json real = post("previewCase.php", {{"action", "previewRealCase"}, {"caseId", shop()[0]["RealCases"][0]["ID"]}}).json();
    EXPECT_GE(real.size(), 5u);
}

}  // namespace
}  // namespace skins::server::testing
