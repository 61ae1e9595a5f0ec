// The demo server under 8 and 64 concurrent keep-alive clients on loopback, one player each,
// beside a floor measured in the same run: bare cpp-httplib answering each post with the
// fixed body the server gave that player for the same action, with a worker thread per
// client (its best setting: fewer threads leave kept-alive clients waiting). Both sides get
// exactly the same requests from the same client, headers included; the client asks for no
// compression, so neither side spends time compressing.
// Only answers that are the expected record count (the player's own UID in the user record,
// the loot in an opening): the server answers a refusal with status 200 too, so a broken
// session would otherwise count as a success.
// Targets: getUserData at least 0.5x its floor, openCase at least 0.25x; p99 latency reported.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "server/server.h"

namespace {

constexpr int kMostClients = 64;
const httplib::Headers kHeaders = {{"Accept-Encoding", "identity"}};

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
        for (int i = 0; i < kMostClients; ++i) {
            auto res = client.Post("/skins/api/v11/user.php", kHeaders, "action=create", "application/x-www-form-urlencoded");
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

const char* const kUserData = "&action=getUserData";
const char* const kOpenCase = "&action=openCase&caseId=1&rewarded=FALSE";

// Bare cpp-httplib: for each player, the body the server gave for `extra`.
struct BareServer {
    httplib::Server http;
    std::thread thread;
    std::map<std::string, std::string> answers;
    int port = 0;

    BareServer(Bench& b, const std::string& extra) {
        httplib::Client client("127.0.0.1", b.server->port());
        for (const auto& [uid, code] : b.players) {
            auto res = client.Post("/skins/api/v11/user.php", kHeaders, "UID=" + uid + "&code=" + code + extra,
                                   "application/x-www-form-urlencoded");
            if (!res) std::abort();
            answers[uid] = res->body;
        }
        http.new_task_queue = [] { return new httplib::ThreadPool(kMostClients + 4); };
        http.set_keep_alive_max_count(1'000'000);
        http.set_keep_alive_timeout(5);
        http.set_tcp_nodelay(true);
        http.Post("/skins/api/v11/user.php", [this](const httplib::Request& req, httplib::Response& res) {
            auto it = answers.find(req.get_param_value("UID"));
            res.set_content(it == answers.end() ? std::string("{}") : it->second, "application/json; charset=utf-8");
        });
        // The library listens with a backlog of 5, which a burst of 64 connecting clients
        // overflows: the floor gets the server's backlog too (listen() again sets it).
        int listening = -1;
        http.set_socket_options([&listening](int fd) {
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            listening = fd;
        });
        port = http.bind_to_any_port("127.0.0.1");
        if (listening >= 0) ::listen(listening, 1024);
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~BareServer() {
        http.stop();
        thread.join();
    }
};

struct Figures {
    double rate = 0;    // requests per second over all clients
    double p99_ms = 0;  // of every request of the run
};
std::map<std::string, Figures> g_figures;  // by benchmark name and client count
std::mutex g_latency_mutex;
std::map<std::string, std::vector<double>> g_latencies;

// `expected(uid)`: a text that only the expected record holds.
template <class Expected>
void run(benchmark::State& state, const char* name, int port, const std::string& extra, Expected expected) {
    Bench& b = bench();
    const auto& [uid, code] = b.players[static_cast<std::size_t>(state.thread_index()) % b.players.size()];
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_decompress(false);
    std::string body = "UID=" + uid + "&code=" + code + extra;
    const std::string marker = expected(uid);
    std::int64_t failed = 0;
    std::vector<double> latencies;
    latencies.reserve(1 << 16);
    for (auto _ : state) {
        auto sent = std::chrono::steady_clock::now();
        auto res = client.Post("/skins/api/v11/user.php", kHeaders, body, "application/x-www-form-urlencoded");
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        if (!res || res->status != 200 || res->body.find(marker) == std::string::npos) {
            if (failed == 0 && std::getenv("BENCH_DEBUG"))
                std::fprintf(stderr, "%s: %s\n", name, res ? (std::to_string(res->status) + " " + res->body.substr(0, 80)).c_str() : httplib::to_string(res.error()).c_str());
            ++failed;
        }
        benchmark::DoNotOptimize(res);
    }
    state.SetItemsProcessed(state.iterations() - failed);
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
    {
        std::lock_guard<std::mutex> lock(g_latency_mutex);
        // The runs that size the iteration count add theirs too: the same requests, more of them.
        auto& all = g_latencies[std::string(name) + "/" + std::to_string(state.threads())];
        all.insert(all.end(), latencies.begin(), latencies.end());
    }
    if (failed > 0) state.SkipWithError("answers other than the player's record");
}

std::string own_uid(const std::string& uid) { return "\"UID\":\"" + uid + "\""; }
std::string loot(const std::string&) { return "\"loot\":[{"; }

double p99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::size_t at = std::min(v.size() - 1, v.size() * 99 / 100);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

// Requests per second over all the clients of a run, from the reporter; p99 from the
// latencies the run's threads kept.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto items = r.counters.find("items_per_second");
            if (r.error_occurred || items == r.counters.end()) continue;
            const std::string key = r.run_name.function_name + "/" + std::to_string(r.threads);
            Figures& f = g_figures[key];
            f.rate = items->second;
            std::lock_guard<std::mutex> lock(g_latency_mutex);
            f.p99_ms = p99(g_latencies[key]);
            g_latencies.erase(key);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void BM_GetUserData(benchmark::State& state) { run(state, "BM_GetUserData", bench().server->port(), kUserData, own_uid); }

void BM_BareGetUserData(benchmark::State& state) {
    static BareServer bare(bench(), kUserData);
    run(state, "BM_BareGetUserData", bare.port, kUserData, own_uid);
    state.SetLabel("floor: bare cpp-httplib, the same body");
}

void BM_OpenCase(benchmark::State& state) { run(state, "BM_OpenCase", bench().server->port(), kOpenCase, loot); }

void BM_BareOpenCase(benchmark::State& state) {
    static BareServer bare(bench(), kOpenCase);
    run(state, "BM_BareOpenCase", bare.port, kOpenCase, loot);
    state.SetLabel("floor: bare cpp-httplib, the same body");
}

BENCHMARK(BM_GetUserData)->Threads(8)->Threads(kMostClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareGetUserData)->Threads(8)->Threads(kMostClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCase)->Threads(8)->Threads(kMostClients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareOpenCase)->Threads(8)->Threads(kMostClients)->UseRealTime()->MinTime(2.0);

void report_pair(const std::string& action, const std::string& ours, const std::string& floor, int clients, double target) {
    auto o = g_figures.find(ours + "/" + std::to_string(clients));
    auto f = g_figures.find(floor + "/" + std::to_string(clients));
    if (o == g_figures.end() || f == g_figures.end()) return;
    const std::string what = "demo server " + action + " (" + std::to_string(clients) + " clients)";
    skins::bench::report({what, o->second.rate, f->second.rate, "req/s", skins::bench::Bound::Ratio, false, target});
    // No target is set for the tail; 20 ms (a frame and a little) is where a player would notice.
    skins::bench::report({what + " p99", o->second.p99_ms, f->second.p99_ms, "ms", skins::bench::Bound::Ours, true, 20});
}

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    if (!skins::bench::run_benchmarks(argc, argv, &reporter)) return 1;
    for (int clients : {8, kMostClients}) {
        report_pair("getUserData", "BM_GetUserData", "BM_BareGetUserData", clients, 0.5);
        report_pair("openCase", "BM_OpenCase", "BM_BareOpenCase", clients, 0.25);
    }
    return 0;
}
