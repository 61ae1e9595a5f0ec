// Requests served side by side: many players' actions at once on one record, and reads
// while writes run. Every accepted action is one whole step of the record; no read sees a
// step half done.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

long long cents_of(const Json& text) { return std::llround(std::stod(text.get<std::string>()) * 100); }

using ParallelTest = ServerTest;

// 64 clients of one player at once (a player on many devices, taps doubled): openings,
// sales (each skin sold twice at once), roulette spins and reads. The final record must be
// the start plus exactly the steps the answers accepted, replayed in any order.
TEST_F(ParallelTest, SixtyFourClientsOfOnePlayerEndInTheReplayOfTheAcceptedAnswers) {
    Player p = create();
    Json shop = get("/skins/api/v11/shop.php").json();
    const long long case_price = cents_of(shop[0]["Cases"][0]["Price"]);
    // Money for 30 openings while the 64 clients' first openings arrive together, so some are
    // refused whatever the later draws and spins pay (with money for 60, a lucky knife sold early
    // could keep every opening affordable and the refusal path went untested now and then).
    const long long start_money = case_price * 30;
    set_money(p, start_money);
    const Json start = user(p);

    struct Accepted {
        long long money = 0;  // the sum of the accepted steps' changes
        long long exp = 0;
        std::map<std::string, long long> won;  // item id -> price
        std::multiset<std::string> sold;
        int refused_openings = 0;
    } accepted;
    std::mutex mutex;
    std::atomic<int> unanswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 64; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                Answer opened = act(p, "user.php", "openCase", {{"caseId", shop[0]["Cases"][0]["ID"]}, {"rewarded", "FALSE"}});
                if (opened.status == 0) ++unanswered;
                std::string item;
                if (opened.status == 200) {
                    Json o = opened.json();
                    item = o["result"]["ID"];
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted.money -= case_price;
                    accepted.exp += 5 + case_price / 100;
                    accepted.won[item] = cents_of(o["result"]["Price"]);
                } else {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++accepted.refused_openings;
                }
                const char* bids[] = {"even", "odd", "zero"};
                const int stake = 1 + (t + round) % 3;
                Answer spun = act(p, "user.php", "spinRoulette", {{"bid", bids[(t + round) % 3]}, {"amount", std::to_string(stake)}});
                if (spun.status == 0) ++unanswered;
                if (spun.status == 200) {
                    Json s = spun.json();
                    int result = std::stoi(s["result"].get<std::string>());
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted.money += stake * 100LL * (roulette_multiplier(bids[(t + round) % 3], result) - 1);
                }
                if (item.empty() || round == 2) continue;  // the last round's prizes stay
                for (int tap = 0; tap < 2; ++tap) {  // a double tap on Sell
                    Answer sale = act(p, "user.php", "sellSkin", {{"skinId", item}});
                    if (sale.status == 0) ++unanswered;
                    if (sale.status != 200) continue;
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted.money += accepted.won[item];
                    accepted.sold.insert(item);
                }
                if (user(p)["UID"] != p.uid) ++unanswered;
            }
        });
    for (auto& t : threads) t.join();

    EXPECT_EQ(unanswered, 0);
    EXPECT_GT(accepted.refused_openings, 0);  // the money ran out at some point
    for (const std::string& item : accepted.sold) EXPECT_EQ(accepted.sold.count(item), 1u) << "sold twice: " << item;
    std::map<std::string, long long> kept = accepted.won;
    for (const std::string& item : accepted.sold) kept.erase(item);
    long long kept_value = 0;
    for (const auto& [item, price] : kept) kept_value += price;

    Json end = user(p);
    EXPECT_EQ(cents_of(end["Balance"]), cents_of(start["Balance"]) + accepted.money);
    EXPECT_GE(cents_of(end["Balance"]), 0);
    EXPECT_EQ(std::stoll(end["Exp"].get<std::string>()), std::stoll(start["Exp"].get<std::string>()) + accepted.exp);
    EXPECT_EQ(end["Skins"], std::to_string(kept.size()));
    EXPECT_EQ(cents_of(end["InventoryCost"]), kept_value);
    std::set<std::string> listed;
    for (const Json& s : act(p, "inventory.php", "").json()) listed.insert(s["ID"].get<std::string>());
    std::set<std::string> expected;
    for (const auto& [item, price] : kept) expected.insert(item);
    EXPECT_EQ(listed, expected);
}

// Sales move a skin's price from the inventory's value into the balance in one step, so
// Balance + InventoryCost is the same in every state a read can see; a read that saw one half
// of a sale would show another sum.
TEST_F(ParallelTest, ReadsWhileWritesRunSeeWholeSteps) {
    Player p = create();
    std::vector<std::string> items;
    for (int i = 0; i < 40; ++i) items.push_back(grant_skin(p, i % 2 ? "Rifle" : "Pistol", i / 2));
    const Json start = user(p);
    const long long total = cents_of(start["Balance"]) + cents_of(start["InventoryCost"]);
    ASSERT_EQ(start["Skins"], "40");

    std::atomic<bool> selling{true};
    std::atomic<int> reads{0}, torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([&] {
            while (selling) {
                Json u = user(p);
                ++reads;
                if (cents_of(u["Balance"]) + cents_of(u["InventoryCost"]) != total) ++torn;
                Json squad = act(p, "squad.php", "getFilteredInventory", {{"slot", "Rifle"}}).json();
                if (!squad.is_array()) ++torn;
            }
        });
    std::vector<std::thread> sellers;
    for (int s = 0; s < 8; ++s)
        sellers.emplace_back([&, s] {
            for (std::size_t i = static_cast<std::size_t>(s); i < items.size(); i += 8)
                EXPECT_EQ(act(p, "user.php", "sellSkin", {{"skinId", items[i]}}).status, 200);
        });
    for (auto& t : sellers) t.join();
    selling = false;
    for (auto& t : readers) t.join();

    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    Json end = user(p);
    EXPECT_EQ(end["Skins"], "0");
    EXPECT_EQ(end["InventoryCost"], "0.00");
    EXPECT_EQ(cents_of(end["Balance"]), total);
}

}  // namespace
}  // namespace skins::server::testing
