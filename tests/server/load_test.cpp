// The server under load and under slow clients: every request gets its answer, whether its
// client sends it at once, a while after connecting, or beside clients that trickle bytes.

#include <atomic>
#include <thread>

#include "raw_socket.h"
#include "server_fixture.h"

namespace skins::server::testing {
namespace {

using LoadTest = ServerTest;

std::string form_post(const std::string& endpoint, const std::string& body) {
    return "POST /skins/api/v11/" + endpoint + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The actions that came back as "Empty reply from server" under load: each is answered, also
// when its connection was opened seconds before the request (a busy client sends on its next
// frame; the server used to drop a fresh connection that was silent for one second).
TEST_F(LoadTest, EveryActionIsAnsweredAlsoWhenItsRequestComesLate) {
    Player p = create();
    set_money(p, 100'000'000);
    constexpr int kClients = 64;
    std::vector<std::string> items;
    for (int i = 0; i < kClients; ++i) items.push_back(grant_skin(p, "Rifle", i % 3));
    const std::string who = "UID=" + p.uid + "&code=" + p.code;

    std::vector<RawSocket> early;
    for (int i = 0; i < kClients; ++i) early.emplace_back(port());
    listen_clock.advance_ms(4000);  // within the 5 s a request head has, far past one second
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            const std::string bodies[] = {
                who + "&action=sellSkin&skinId=" + items[static_cast<std::size_t>(i)],
                who + "&action=getFilteredInventory&slot=Rifle",
                who + "&action=updateVcBalance&balance=" + std::to_string(i),
            };
            const char* endpoints[] = {"user.php", "squad.php", "user.php"};
            // The connection opened early, then fresh ones at once, as fast as they go.
            RawSocket& first = early[static_cast<std::size_t>(i)];
            if (first.send(form_post(endpoints[i % 3], bodies[i % 3])) && status_of(first.answer()) == 200) ++answered;
            for (int k = 0; k < 6; ++k) {
                RawSocket s(port());
                if (s.send(form_post(endpoints[(i + k) % 3], bodies[(i + k) % 3]))) {
                    int status = status_of(s.answer());
                    // A second sale of one skin is refused (404), but answered.
                    if (status == 200 || status == 404) ++answered;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered, kClients * 7);
    EXPECT_TRUE(act(p, "inventory.php", "").json().empty());  // every skin sold exactly once
}

// Slow clients hold sockets, not serving threads: sixteen clients sending a byte every 4 s
// stop nobody, and each is cut off 5 s after it connected.
TEST_F(LoadTest, PlayersAreServedWhileSlowClientsTrickleBytes) {
    Player p = create();
    set_money(p, 100'000'000);
    std::vector<RawSocket> slow;
    for (int i = 0; i < 16; ++i) slow.emplace_back(port());
    const std::string head = "POST /skins/api/v11/user.php HTTP/1.1\r\n";
    for (int step = 0; step < 2; ++step) {
        for (RawSocket& s : slow) ASSERT_TRUE(s.send(head.substr(static_cast<std::size_t>(step), 1)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(user(p)["UID"], p.uid);
            EXPECT_EQ(act(p, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}).status, 200);
        }
        listen_clock.advance_ms(4000);
    }
    listen_clock.advance_ms(2000);
    // 10 s after they connected: each has its answer (408) and is closed.
    for (RawSocket& s : slow) {
        EXPECT_EQ(status_of(s.answer()), 408);
        EXPECT_TRUE(s.closed_by_server());
    }
    EXPECT_EQ(user(p)["Skins"], "6");
}

}  // namespace
}  // namespace skins::server::testing
