// 200 sequential requests to a loopback server: GETs over one reused connection, form posts
// each on a fresh one (a post is never repeated by the transport, so it never takes a pooled
// connection; "connections" shows it). The client's overhead per request is the CPU time of
// the calling thread (the server runs on its own thread): target at most 0.5 ms each.
// The floor: bare libcurl (one easy handle, the same requests with the same headers, the
// accepted encodings included, one after another, the GETs on its reused connection, the
// posts each on a fresh one) against the same server; target: our wall time per request at
// most 1.2x the floor's.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <time.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "bench_main.h"
#include "bench_table.h"
#include "platform/core/task.h"
#include "platform/http/curl_http_client.h"

using namespace platform;
using namespace platform::http;

namespace {

// Measures what one request costs through the platform client and through a plain curl handle,
// each against a small server in the same process. A benchmark starts its own Server, sends
// batches of kRequests with one request in flight at a time, and stores the wall time per request
// in g_wall_ms. Once the benchmarks have run, main pairs each figure with its bare counterpart and
// reports the ratio.
constexpr int kRequests = 200;

// main finds the floor by putting "bare " before the kind, so the keys written by run and run_bare
// must keep that spelling. A benchmark that is run again overwrites its entry.
std::map<std::string, double> g_wall_ms;  // wall milliseconds per request, by benchmark

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A connection is counted by its remote port: requests that reuse it insert the same port and
// leave the set unchanged. The set spans all iterations, so 3 iterations of 200 fresh posts can
// approach 600 entries while one reused GET connection stays at 1.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::set<int> client_ports;

    Server() {
        // The server closes a connection after this many requests, and the reconnect would land in
        // the GET timings; 100000 leaves room for 500 iterations of 200.
        http.set_keep_alive_max_count(100000);
        http.set_tcp_nodelay(true);  // else the answer's second write waits for a delayed ACK
        http.Get("/settings.php", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content(R"({"videosPerSession":"2","usdRate":"90.5"})", "application/json");
        });
        http.Post("/user.php", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content(R"({"UID":"u1","Balance":"12.50","VcBalance":"40"})", "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    // stop() makes the listen call return so that join() can finish; destroying a thread that is
    // still joinable would end the program.
    ~Server() {
        http.stop();
        thread.join();
    }
    void note(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        client_ports.insert(req.remote_port);
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// url is taken by value because the coroutine can outlive the caller's temporary string. http,
// done and failed are only referred to, so they must live until the last request; run loops until
// done reaches kRequests, and failed requests count as done so that this loop ends.
Task<> one_after_another(HttpClient& http, std::string url, bool post, int* done, int* failed) {
    const FormFields form = {{"action", "getUserData"}, {"UID", "u1"}, {"code", "c"}};
    for (int i = 0; i < kRequests; ++i) {
        HttpResponse r;
        if (post)
            r = co_await http.post_form(url, form);
        else
            r = co_await http.get_text(url);
        if (r.failed) ++*failed;
        ++*done;
    }
}

void run(benchmark::State& state, bool post) {
    // Destruction runs in reverse order: the task set goes before the scheduler it was built on,
    // and the server goes last, after its client.
    Server server;
    CurlHttpClient http;
    Scheduler scheduler;
    TaskSet tasks(scheduler);
    double cpu = 0, wall = 0;
    int failed = 0;
    for (auto _ : state) {
        int done = 0;
        auto start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_seconds();
        tasks.start(one_after_another(http, server.url(post ? "/user.php" : "/settings.php"), post, &done, &failed));
        double t = 0;
        while (done < kRequests) {
            http.wait(std::chrono::milliseconds(50));
            http.poll();
            // The scheduler gets an invented time, 0.001 further on each pass: 200 passes reach
            // 0.2 whatever the wall clock says.
            scheduler.run_due(t += 0.001);
        }
        cpu += thread_cpu_seconds() - cpu_start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // With 3 iterations n is 600, so 0.12 s of CPU time gives 0.12 / 600 * 1e3 = 0.2 ms per
    // request.
    double n = static_cast<double>(state.iterations()) * kRequests;
    state.counters["client_cpu_ms_per_request"] = cpu / n * 1e3;
    state.counters["wall_ms_per_request"] = wall / n * 1e3;
    state.counters["target_client_ms"] = 0.5;
    state.counters["connections"] = static_cast<double>(server.client_ports.size());
    state.counters["failed"] = failed;
    state.SetItemsProcessed(static_cast<int64_t>(n));
    if (failed > 0) state.SkipWithError("requests failed");
    g_wall_ms[post ? "post" : "get"] = wall / n * 1e3;
}

// libcurl may deliver a body in several pieces, hence the append; returning any other count than
// the bytes offered makes it abort the transfer.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void run_bare(benchmark::State& state, bool post) {
    Server server;
    CURL* curl = curl_easy_init();
    std::string url = server.url(post ? "/user.php" : "/settings.php");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The same request headers as the client sends: every encoding libcurl decodes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "action=getUserData&UID=u1&code=c");
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    int failed = 0;
    double wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            body.clear();
            long status = 0;
            if (curl_easy_perform(curl) != CURLE_OK) ++failed;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 || body.find("\"") == std::string::npos) ++failed;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    curl_easy_cleanup(curl);
    double n = static_cast<double>(state.iterations()) * kRequests;
    state.counters["wall_ms_per_request"] = wall / n * 1e3;
    state.counters["connections"] = static_cast<double>(server.client_ports.size());
    if (failed > 0) state.SkipWithError("requests failed");
    g_wall_ms[post ? "bare post" : "bare get"] = wall / n * 1e3;
}

void BM_Sequential200Gets(benchmark::State& state) { run(state, false); }
void BM_Sequential200FormPosts(benchmark::State& state) { run(state, true); }
void BM_BareCurl200Gets(benchmark::State& state) { run_bare(state, false); }
void BM_BareCurl200FormPosts(benchmark::State& state) { run_bare(state, true); }

}  // namespace

BENCHMARK(BM_Sequential200Gets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurl200Gets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sequential200FormPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurl200FormPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (auto [kind, figure] : {std::pair<std::string, const char*>{"get", "loopback GET"}, {"post", "loopback form post"}}) {
        // Both keys are tested first because operator[] would insert a 0 for a benchmark that a
        // filter left out.
        if (g_wall_ms.count(kind) && g_wall_ms.count("bare " + kind))
            skins::bench::report({figure, g_wall_ms[kind], g_wall_ms["bare " + kind], "ms", skins::bench::Bound::Ratio, true, 1.2});
    }
    curl_global_cleanup();
    return 0;
}
