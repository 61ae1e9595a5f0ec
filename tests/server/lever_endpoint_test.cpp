// The levers of skins-server --levers over HTTP: each lever, the refusals, the loopback-only
// rule, and a withdrawal brought to Resolved by the clock lever alone.

#include <ifaddrs.h>
#include <netinet/in.h>

#include <functional>

#include "raw_socket.h"
#include "server/clock.h"
#include "server_fixture.h"

namespace skins::server::testing {
namespace {

// Posts JSON commands to the lever path of a server started in the test process, then checks the
// effect through the game's own endpoints, the saved clock offset or the lever's answer. The
// fixture keeps one clock that the server reads and the lever moves, and restarting it builds a
// new clock from the offset file beside the database. Helpers below carry a command to an HTTP
// status and a parsed body. The peer rule is tested twice: as a plain function on address texts,
// and over raw sockets whose local address is chosen by binding.
struct LeverAnswer {
    int status = 0;
    Json body;
};

class LeverEndpointTest : public ServerTest {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/skins-lever-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        start_levers();
    }
    void start_levers(const std::string& host = "127.0.0.1") {
        // The old server goes first: it holds a raw pointer to the clock that the next line
        // replaces and destroys.
        server_.reset();
        // Starting from the saved offset is what lets a restart within one test carry on from
        // earlier clock moves.
        lever_clock_ = std::make_unique<OffsetWallClock>(load_clock_offset_ms(clock_file()));
        Options options;
        options.host = host;
        options.db_path = db_path();
        options.log_level = platform::LogLevel::Error;
        // The clock test expects TRADING and then RESOLVED, so chance must not turn its withdrawal
        // into a problem.
        options.withdrawal_problem_percent = 0;
        options.lever_endpoint = true;
        // Both options point at one object, so a move made through the lever shows in the time the
        // server reads.
        options.clock = lever_clock_.get();
        options.lever_clock = lever_clock_.get();
        options.lever_clock_file = clock_file();
        server_ = std::make_unique<Server>(options);
        auto started = server_->start();
        ASSERT_TRUE(started) << started.error();
    }
    std::string clock_file() const { return db_path() + ".clock-offset"; }

    // A non-empty raw replaces the command as the body, which allows text that is not a JSON
    // object. An empty raw means "use command", so an empty body cannot be sent this way.
    LeverAnswer lever(const Json& command, const std::string& raw = "") {
        httplib::Client client("127.0.0.1", port());
        auto res = client.Post("/skins/levers", raw.empty() ? command.dump() : raw, "application/json");
        // No answer at all gives status 0, which matches none of the expected statuses.
        if (!res) return {};
        // With exceptions off, a body that is not JSON becomes a discarded value instead of
        // throwing here.
        return {res->status, Json::parse(res->body, nullptr, false)};
    }

    std::unique_ptr<OffsetWallClock> lever_clock_;
};

TEST_F(LeverEndpointTest, EachLeverChangesWhatThePlayerSeesNext) {
    Player p = create();
    struct Case {
        Json command;
        std::function<void(const Json& answer)> check;
    };
    // The order matters, as all cases act on one player: the second money lever adds 0.50 to the
    // 125.00 left by the first, and the skin_id case expects an inventory of exactly one, so it
    // must run before the rarity case grants another.
    const Case cases[] = {
        {{{"lever", "money"}, {"amount", 100}}, [&](const Json&) { EXPECT_EQ(user(p)["Balance"], "125.00"); }},
        {{{"lever", "money"}, {"amount", "0.50"}}, [&](const Json&) { EXPECT_EQ(user(p)["Balance"], "125.50"); }},
        {{{"lever", "credits"}, {"amount", 700}}, [&](const Json&) { EXPECT_EQ(user(p)["VcBalance"], "700"); }},
        {{{"lever", "experience"}, {"amount", 160}}, [&](const Json&) { EXPECT_EQ(user(p)["Rank"]["Title_en"], "Corporal"); }},
        {{{"lever", "skin"}, {"skin_id", 5}},
         [&](const Json& a) {
             Json items = act(p, "inventory.php", "").json();
             // A failed ASSERT leaves only this lambda, which is enough to keep items[0] from
             // being read on an empty list.
             ASSERT_EQ(items.size(), 1u);
             EXPECT_EQ(items[0]["ID"], a["item"]["ID"]);
         }},
        {{{"lever", "skin"}, {"rarity", "legendary"}, {"kind", "Rifle"}},
         [&](const Json& a) { EXPECT_EQ(a["item"]["Rarity"], "legendary"); }},
        {{{"lever", "withdrawals"}, {"status", "PROBLEMS"}, {"count", 2}},
         [&](const Json&) {
             Json list = act(p, "user.php", "getWithdrawals").json();
             ASSERT_EQ(list.size(), 2u);
             EXPECT_EQ(list[0]["Status"], PROBLEMS);
         }},
        {{{"lever", "problem_chance"}, {"percent", 100}}, [&](const Json& a) { EXPECT_EQ(a["problem_percent"], 100); }},
        {{{"lever", "clock"}, {"seconds", 60}}, [&](const Json& a) { EXPECT_TRUE(a["clock"].is_string()); }},
        {{{"lever", "player"}},
         [&](const Json& a) {
             EXPECT_EQ(a["player"]["UID"], p.uid);
             EXPECT_FALSE(a["player"].contains("Code"));  // the code never leaves through a lever
         }},
        {{{"lever", "server"}}, [&](const Json& a) { EXPECT_EQ(a["base_url"], server_->base_url()); }},
    };
    for (const Case& c : cases) {
        Json command = c.command;
        // Every command gets the uid, even those such as clock and server that concern no player;
        // they must accept it.
        command["uid"] = p.uid;
        SCOPED_TRACE(command.dump());
        LeverAnswer a = lever(command);
        // Stops the whole test, since later cases build on the state this one should have left.
        ASSERT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["ok"], true);
        c.check(a.body);
    }
}

TEST_F(LeverEndpointTest, RefusedCommandsChangeNothing) {
    Player p = create();
    Json before = snapshot(*this, p);
    // Several values sit just past a limit: 100 percent is accepted in the test above and 101 is
    // refused here. 400 * 24 * 3600 is 34,560,000 seconds, more than the 31,536,000 of a 365-day
    // year, and still fits an int.
    const std::pair<Json, const char*> cases[] = {
        {{{"lever", "money"}, {"uid", p.uid}, {"amount", -5}}, "negative money"},
        {{{"lever", "money"}, {"uid", p.uid}, {"amount", "1.234"}}, "three decimals"},
        {{{"lever", "money"}, {"amount", 5}}, "no player named"},
        {{{"lever", "money"}, {"uid", std::string(32, 'a')}, {"amount", 5}}, "unknown player"},
        {{{"lever", "skin"}, {"uid", p.uid}, {"skin_id", 99999}}, "unknown skin"},
        {{{"lever", "withdrawals"}, {"uid", p.uid}, {"status", "DONE"}}, "unknown status"},
        {{{"lever", "clock"}, {"seconds", -5}}, "clock backwards"},
        {{{"lever", "clock"}, {"seconds", 400 * 24 * 3600}}, "clock past a year"},
        {{{"lever", "problem_chance"}, {"percent", 101}}, "percent over 100"},
        {{{"lever", "teleport"}, {"uid", p.uid}}, "unknown lever"},
        {{{"uid", p.uid}}, "no lever"},
    };
    for (const auto& [command, what] : cases) {
        LeverAnswer a = lever(command);
        EXPECT_EQ(a.status, 400) << what;
        EXPECT_EQ(a.body["ok"], false) << what;
        EXPECT_TRUE(a.body["error"].is_string()) << what;
    }
    // The first is not JSON; the other two are valid JSON but not objects.
    for (const char* raw : {"not json", "[1,2]", "\"money\""}) EXPECT_EQ(lever({}, raw).status, 400) << raw;
    EXPECT_EQ(snapshot(*this, p), before);
    // The player's snapshot need not show a clock move, so the saved offset is checked separately.
    EXPECT_EQ(load_clock_offset_ms(clock_file()), 0);
}

// The withdrawal states follow the server's clock: moved by the lever, kept for the next run.
TEST_F(LeverEndpointTest, TheClockLeverBringsAWithdrawalToResolved) {
    Player p = create();
    ASSERT_EQ(lever({{"lever", "withdrawals"}, {"uid", p.uid}, {"status", "CREATED"}}).status, 200);
    // Asks the server again on each call, so every check sees the state at the clock's current
    // time.
    auto status = [&] { return act(p, "user.php", "getWithdrawals").json()[0]["Status"].get<int>(); };
    EXPECT_EQ(status(), CREATED);
    ASSERT_EQ(lever({{"lever", "clock"}, {"seconds", 300}}).status, 200);
    EXPECT_EQ(status(), TRADING);
    ASSERT_EQ(lever({{"lever", "clock"}, {"seconds", 1800}}).status, 200);
    EXPECT_EQ(status(), RESOLVED);
    // Moves add up and are saved in milliseconds: (300 + 1800) s * 1000 = 2,100,000.
    EXPECT_EQ(load_clock_offset_ms(clock_file()), 2'100'000);

    // A later run goes on from the moves: its clock is never behind the states it stored.
    start_levers();
    // start_levers replaced the clock, so this reads a new object whose offset came from the file.
    EXPECT_GE(lever_clock_->offset_ms(), 2'100'000);
    EXPECT_EQ(status(), RESOLVED);
}

TEST(LoopbackPeer, OnlyLoopbackAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.0.0.2", true},  {"127.255.255.254", true}, {"::1", true},
        {"10.0.0.1", false},  {"192.168.1.7", false}, {"128.0.0.1", false},    {"::2", false},
        {"fe80::1", false},   {"::ffff:10.0.0.1", false}, {"127.0.0", false},  {"127.0.0.1.evil", false},
        {"127.a.0.1", false}, {"", false},
    };
    for (const auto& [address, loopback] : cases) EXPECT_EQ(loopback_peer(address), loopback) << address;
}

// The first IPv4 address of this machine that is not loopback, if it has one.
std::string outside_address() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return "";
    std::string found;
    // The loop ends by its condition and never returns, so the list is always freed below.
    for (ifaddrs* a = all; a != nullptr && found.empty(); a = a->ifa_next) {
        // An interface may have no address at all, hence the null check; other families are
        // skipped because RawSocket connects over IPv4 only.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (!std::string(text).starts_with("127.")) found = text;
    }
    freeifaddrs(all);
    return found;
}

TEST_F(LeverEndpointTest, OnlyLoopbackPeersAreAnswered) {
    const std::string command = R"({"lever":"server"})";
    const std::string request = "POST /skins/levers HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(command.size()) + "\r\n\r\n" + command;
    // Another address of the loopback range is loopback too.
    RawSocket second(port(), "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(second.send(request));
    EXPECT_EQ(status_of(second.answer()), 200);

    const std::string outside = outside_address();
    // Skipping returns from the test here, after the loopback half above has already run.
    if (outside.empty()) GTEST_SKIP() << "no address but loopback here";
    start_levers("0.0.0.0");
    // Binding the local end to the outside address makes the server see a peer that is not
    // loopback, though both ends are on this machine.
    RawSocket remote(port(), outside.c_str(), outside.c_str());
    ASSERT_TRUE(remote.connected());
    ASSERT_TRUE(remote.send(request));
    std::string a = remote.answer();
    EXPECT_EQ(status_of(a), 403) << a;
    EXPECT_NE(a.find("loopback"), std::string::npos);
    // The game's own endpoints still answer it.
    RawSocket player(port(), outside.c_str(), outside.c_str());
    ASSERT_TRUE(player.send("GET /skins/api/v11/settings.php HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(status_of(player.answer()), 200);
}

using LeverEndpointOff = ServerTest;

// The client is on loopback and the command is one the lever server accepts, so the 404 comes from
// the missing path and not from the peer rule (403) or a refused command (400).
TEST_F(LeverEndpointOff, WithoutTheFlagThePathDoesNotExist) {
    httplib::Client client("127.0.0.1", port());
    auto res = client.Post("/skins/levers", R"({"lever":"server"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace skins::server::testing
