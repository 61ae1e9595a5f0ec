// Requests per second on loopback with 8 concurrent keep-alive clients, one player each.
// Target: at least 5,000 per second for "getUserData". Only answers that are the expected
// record count (the player's own UID in the user record, the loot in an opening): the server
// answers a refusal with status 200 too, so a broken session would otherwise count as a success.
// The floor: bare cpp-httplib with the same worker threads and settings answering each post
// with the same body the server gave for that player; target: ours at least 0.4x its rate.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "server/server.h"

namespace {

constexpr int kClients = 8;

struct Bench {
    std::string dir;
    std::unique_ptr<skins::server::Server> server;
    std::vector<std::pair<std::string, std::string>> players;  // UID, code

    Bench() {
        char pattern[] = "/tmp/skins-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        skins::server::Options options;
        options.db_path = dir + "/bench.db";
        options.log_level = platform::LogLevel::Error;
        server = std::make_unique<skins::server::Server>(options);
        if (!server->start()) std::abort();
        httplib::Client client("127.0.0.1", server->port());
        for (int i = 0; i < kClients; ++i) {
            auto res = client.Post("/skins/api/v11/user.php", "action=create", "application/x-www-form-urlencoded");
            if (!res) std::abort();
            auto user = nlohmann::json::parse(res->body);
            players.emplace_back(user["UID"], user["Code"]);
        }
        // Money for every opening the benchmark makes.
        sqlite3* db = nullptr;
        sqlite3_open(options.db_path.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "UPDATE users SET balance_cents = 100000000000", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Bench() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// The same answers from bare cpp-httplib: what the server gave each player, by UID.
struct BareServer {
    httplib::Server http;
    std::thread thread;
    std::map<std::string, std::string> answers;

    explicit BareServer(Bench& b) {
        httplib::Client client("127.0.0.1", b.server->port());
        for (const auto& [uid, code] : b.players) {
            auto res = client.Post("/skins/api/v11/user.php", "UID=" + uid + "&code=" + code + "&action=getUserData",
                                   "application/x-www-form-urlencoded");
            if (!res) std::abort();
            answers[uid] = res->body;
        }
        http.new_task_queue = [] { return new httplib::ThreadPool(16); };
        http.set_keep_alive_max_count(10000);
        http.set_keep_alive_timeout(1);
        http.set_tcp_nodelay(true);
        http.Post("/skins/api/v11/user.php", [this](const httplib::Request& req, httplib::Response& res) {
            auto it = answers.find(req.get_param_value("UID"));
            res.set_content(it == answers.end() ? std::string("{}") : it->second, "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~BareServer() {
        http.stop();
        thread.join();
    }
    int port = 0;
};

std::map<std::string, double> g_rate;  // requests per second, by benchmark

// `expected(uid)`: a text that only the expected record holds.
template <class Expected>
void run(benchmark::State& state, int port, const std::string& endpoint, const std::string& extra, Expected expected) {
    Bench& b = bench();
    const auto& [uid, code] = b.players[static_cast<std::size_t>(state.thread_index()) % b.players.size()];
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::string body = "UID=" + uid + "&code=" + code + extra;
    const std::string marker = expected(uid);
    std::int64_t failed = 0;
    for (auto _ : state) {
        auto res = client.Post(endpoint.c_str(), body, "application/x-www-form-urlencoded");
        if (!res || res->status != 200 || res->body.find(marker) == std::string::npos) ++failed;
        benchmark::DoNotOptimize(res);
    }
    state.SetItemsProcessed(state.iterations() - failed);
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
    if (failed > 0) state.SkipWithError("answers other than the player's record");
}

std::string own_uid(const std::string& uid) { return "\"UID\":\"" + uid + "\""; }

// Requests per second over all the clients of a run, from the reporter.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto items = r.counters.find("items_per_second");
            if (!r.error_occurred && items != r.counters.end()) g_rate[r.run_name.function_name] = items->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void BM_GetUserData(benchmark::State& state) {
    run(state, bench().server->port(), "/skins/api/v11/user.php", "&action=getUserData", own_uid);
    state.SetLabel("target >= 5000 requests/s in total");
}

void BM_BareHttplibSameAnswer(benchmark::State& state) {
    static BareServer bare(bench());
    run(state, bare.port, "/skins/api/v11/user.php", "&action=getUserData", own_uid);
    state.SetLabel("floor: bare cpp-httplib, the same body");
}

void BM_OpenCase(benchmark::State& state) {
    run(state, bench().server->port(), "/skins/api/v11/user.php", "&action=openCase&caseId=1&rewarded=FALSE",
        [](const std::string&) { return std::string("\"loot\":[{"); });
}

BENCHMARK(BM_GetUserData)->Threads(kClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareHttplibSameAnswer)->Threads(kClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCase)->Threads(kClients)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    if (!skins::bench::run_benchmarks(argc, argv, &reporter)) return 1;
    if (g_rate.count("BM_GetUserData") && g_rate.count("BM_BareHttplibSameAnswer")) {
        skins::bench::report({"demo server getUserData (8 clients)", g_rate["BM_GetUserData"],
                              g_rate["BM_BareHttplibSameAnswer"], "req/s", skins::bench::Bound::Ratio, false, 0.4});
    }
    return 0;
}
