// Requests per second on loopback with 8 concurrent keep-alive clients, one player each.
// Target: at least 5,000 per second for "getUserData".

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

void run(benchmark::State& state, const std::string& endpoint, const std::string& extra) {
    Bench& b = bench();
    const auto& [uid, code] = b.players[static_cast<std::size_t>(state.thread_index()) % b.players.size()];
    httplib::Client client("127.0.0.1", b.server->port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::string body = "UID=" + uid + "&code=" + code + extra;
    std::int64_t failed = 0;
    for (auto _ : state) {
        auto res = client.Post(endpoint.c_str(), body, "application/x-www-form-urlencoded");
        if (!res || res->status != 200) ++failed;
        benchmark::DoNotOptimize(res);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}

void BM_GetUserData(benchmark::State& state) {
    run(state, "/skins/api/v11/user.php", "&action=getUserData");
    state.SetLabel("target >= 5000 requests/s in total");
}

void BM_OpenCase(benchmark::State& state) { run(state, "/skins/api/v11/user.php", "&action=openCase&caseId=1&rewarded=FALSE"); }

BENCHMARK(BM_GetUserData)->Threads(kClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCase)->Threads(kClients)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
