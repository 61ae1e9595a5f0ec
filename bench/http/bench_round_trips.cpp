// Round trips per player's action over https, through a loopback relay that holds every byte
// for half the round-trip time in each direction (0 and 50 ms RTT), against a TLS server with
// a CA made in the run. Beside it, bare libcurl on the same relay: a fresh connection per post
// (TCP, TLS and the request: three round trips) and a reused one (the request alone: one).
//
// "Warm" is the game after its start: requests have been made, the player reads the screen
// for a moment (`kReadingMs`), then acts. Target: an action at most 2 round trips warm, and at
// most 2 connections open per player at rest (after a burst of pictures and a few actions).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/http/loopback.h"
#include "../../tests/http/tls_ca.h"
#include "bench_main.h"
#include "bench_table.h"
#include "platform/core/task.h"
#include "platform/http/curl_http_client.h"

using namespace platform;
using namespace platform::http;

namespace {

// Times one form post over https for the game's client and for bare libcurl, at each delay under
// test. Every benchmark run builds its own TLS server and a relay in front of it, and the requests
// go to the relay's port, so both kinds of client meet the same delay. The averages land in
// `g_figures`, keyed by RTT, and `main` compares them once all benchmarks have run. The 0 ms run
// is the baseline that lets `main` turn the extra milliseconds at 50 ms into round trips.
constexpr int kReadingMs = 400;

// A TCP relay on 127.0.0.1 that delays each direction by `one_way`.
class DelayRelay {
public:
    DelayRelay(int target_port, std::chrono::milliseconds one_way) : target_(target_port), delay_(one_way) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        // The address was bound with port 0, so the kernel chose a free port; getsockname is how
        // the relay learns which one.
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last: the loop uses the listener, the mutex and the vectors, all of which are
        // ready by the time the constructor's body runs.
        accept_thread_ = std::thread([this] { accept_loop(); });
    }
    // The order matters. The accept thread is joined first, so no connection or thread can be
    // added afterwards. Shutting the sockets down then ends every blocked recv, each reader queues
    // its end piece, and the writers run out. The descriptors are closed only after all joins, so
    // no thread can touch a number the system has given to something else.
    ~DelayRelay() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        accept_thread_.join();
        {
            std::lock_guard lock(mutex_);
            for (auto& c : connections_) {
                ::shutdown(c->client, SHUT_RDWR);
                ::shutdown(c->server, SHUT_RDWR);
            }
        }
        for (auto& t : threads_) t.join();
        for (auto& c : connections_) {
            ::close(c->client);
            ::close(c->server);
        }
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    int open_now() const { return open_; }

private:
    // `at` is when the bytes were read (or may first count as sent), not when they leave; the
    // writer adds the delay.
    struct Piece {
        std::chrono::steady_clock::time_point at;
        std::string bytes;  // empty: the end of this direction
    };
    // A queue between one reader thread and one writer thread. It has no size limit, so the reader
    // goes on reading while earlier pieces wait out their delay.
    struct Direction {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Piece> pieces;
    };
    // Shared by the relay's list and the four threads that serve it. `up` carries client to
    // server, `down` server to client; `ended` counts the writers that have finished.
    struct Connection {
        int client = -1, server = -1;
        // A real TCP handshake takes a round trip before the client may send: what it sends
        // sooner (the relay accepted at once) goes on no sooner than that.
        std::chrono::steady_clock::time_point may_send;
        Direction up, down;
        std::atomic<int> ended{0};
    };

    void accept_loop() {
        while (!stopping_) {
            int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(target_));
            // If the server can't be reached, the client's socket is closed too and the connection
            // is not counted in `accepted_` or `open_`.
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            // Without this, Nagle's algorithm could hold back small pieces and add waiting beyond
            // the delay the relay is meant to give.
            int on = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto conn = std::make_shared<Connection>();
            conn->client = c;
            conn->server = s;
            // Two one-way delays make one round trip. At 50 ms RTT, bytes read right after the
            // accept are stamped 50 ms and reach the server at 75 ms; an answer read at once is
            // back at 100 ms, two round trips for the handshake and the first exchange.
            conn->may_send = std::chrono::steady_clock::now() + 2 * delay_;
            ++accepted_;
            // Counted before the threads start, so a writer's decrement can't come ahead of it.
            ++open_;
            std::lock_guard lock(mutex_);
            connections_.push_back(conn);
            threads_.emplace_back([this, conn] { read(conn->client, conn->up, *conn, true); });
            threads_.emplace_back([this, conn] { write(conn->server, conn->up, *conn); });
            threads_.emplace_back([this, conn] { read(conn->server, conn->down, *conn, false); });
            threads_.emplace_back([this, conn] { write(conn->client, conn->down, *conn); });
        }
    }
    // Stamps and queues whatever arrives until the connection ends. A closed peer and a recv error
    // are treated alike: both queue an empty piece, which tells the writer to finish.
    void read(int from, Direction& d, Connection& c, bool upstream) {
        char buf[16384];
        while (true) {
            ssize_t n = ::recv(from, buf, sizeof buf, 0);
            auto now = std::chrono::steady_clock::now();
            // Raising the stamp keeps the stamps in queue order, as later reads get the same floor
            // or a later time.
            if (upstream && now < c.may_send) now = c.may_send;
            Piece p{now, n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string()};
            {
                std::lock_guard lock(d.mutex);
                d.pieces.push_back(std::move(p));
            }
            d.cv.notify_one();
            if (n <= 0) return;
        }
    }
    // Sends each piece at its own stamp plus the delay, so delays don't add up: with 25 ms one
    // way, pieces read at 0 and 3 ms leave at 25 and 28 ms.
    void write(int to, Direction& d, Connection& c) {
        while (true) {
            Piece p;
            {
                std::unique_lock lock(d.mutex);
                d.cv.wait(lock, [&] { return !d.pieces.empty(); });
                p = std::move(d.pieces.front());
                d.pieces.pop_front();
            }
            // The lock is already released here, so the reader can queue more during the sleep.
            std::this_thread::sleep_until(p.at + delay_);
            if (p.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                break;
            }
            std::size_t sent = 0;
            while (sent < p.bytes.size()) {
                // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise
                // SIGPIPE would end the whole process.
                ssize_t n = ::send(to, p.bytes.data() + sent, p.bytes.size() - sent, MSG_NOSIGNAL);
                // A failed send drops only this piece; the outer loop keeps emptying the queue
                // until it meets the end piece, so the connection is still counted as ended.
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
        }
        // Each connection has two writers, and the second to finish lowers the count. One closed
        // half alone still counts as open.
        if (++c.ended == 2) --open_;
    }

    int target_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    // Atomic because the benchmark's thread reads them while the relay's threads change them.
    std::atomic<int> accepted_{0}, open_{0};
    std::thread accept_thread_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
};

// The members initialise in the order declared: the CA issues the identity, and the server is
// built from its certificate and key. Keep that order.
struct TlsServer {
    test_http::TestCa ca;
    test_http::TlsIdentity identity = ca.issue({"localhost", "127.0.0.1"});
    httplib::SSLServer http{identity.cert, identity.key};
    std::thread thread;
    int port = 0;

    TlsServer() {
        http.set_keep_alive_max_count(100000);
        // Far longer than the 400 ms reading pause and the one-second rest, so the server's own
        // timeout doesn't close connections before the count at rest is taken.
        http.set_keep_alive_timeout(30);
        http.set_tcp_nodelay(true);
        http.Post("/user.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"UID":"u1","Balance":"12.50","VcBalance":"40"})", "application/json");
        });
        http.Get("/img.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2000, 'p'), "application/octet-stream");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~TlsServer() {
        http.stop();
        thread.join();
    }
};

// Filled by separate benchmarks for the same RTT. A time still at 0, or `at_rest` at -1, means
// that benchmark didn't run.
struct Figures {
    double ours_ms = 0, fresh_ms = 0, reused_ms = 0;
    int ours_failed = 0;
    int at_rest = -1;
};
std::map<int, Figures> g_figures;  // by RTT in ms

// The game's client: a start (a GET), then `actions` posts, each after the reading time.
void ours(benchmark::State& state, int rtt_ms) {
    TlsServer server;
    // Integer halves: 50 gives 25 ms each way, while an odd RTT would lose a millisecond. Declared
    // after the server, so it is destroyed first.
    DelayRelay relay(server.port, std::chrono::milliseconds(rtt_ms / 2));
    const std::string base = "https://127.0.0.1:" + std::to_string(relay.port());
    const int actions = rtt_ms == 0 ? 20 : 6;
    double total_ms = 0;
    int measured = 0, failed = 0, at_rest = -1;
    for (auto _ : state) {
        HttpSettings settings;
        settings.ca_bundle = server.ca.pem_path;
        // A new client for each iteration, so none starts with connections left from the one
        // before.
        CurlHttpClient http(settings);
        Scheduler scheduler;
        TaskSet tasks(scheduler);
        double t = 0;
        // Drives one request to its end on this thread. The task writes through pointers to `out`
        // and `done`, so the loop must not return before `done` changes.
        auto run = [&](Completion<HttpResponse> request) {
            HttpResponse out;
            int done = 0;
            tasks.start(test_http::store_answer(std::move(request), &out, &done));
            while (done == 0) {
                http.wait(std::chrono::milliseconds(1));
                http.poll();
                scheduler.run_due(t += 0.001);
            }
            return out;
        };
        // Polls rather than sleeping, so the client and the scheduler get their turns during the
        // pause as they would in a running game.
        auto idle = [&](int ms) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < until) {
                http.wait(std::chrono::milliseconds(5));
                http.poll();
                scheduler.run_due(t += 0.005);
            }
        };
        // The start: the user's data (a post), then a picture.
        if (run(http.post_form(base + "/user.php", {{"action", "getUserData"}, {"UID", "u1"}, {"code", "c"}})).failed)
            ++failed;
        if (run(http.get_text(base + "/img.png")).failed) ++failed;
        for (int i = 0; i < actions; ++i) {
            idle(kReadingMs);
            // Started after the reading pause, so only the post itself is measured.
            auto start = std::chrono::steady_clock::now();
            if (run(http.post_form(base + "/user.php", {{"action", "getUserData"}, {"UID", "u1"}, {"code", "c"}})).failed)
                ++failed;
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++measured;
        }
        // A burst of pictures at once, then rest.
        std::vector<HttpResponse> pictures(8);
        int done = 0;
        for (auto& p : pictures) tasks.start(test_http::store_answer(http.get_image(base + "/img.png"), &p, &done));
        while (done < 8) {
            http.wait(std::chrono::milliseconds(1));
            http.poll();
            scheduler.run_due(t += 0.001);
        }
        // Time for surplus connections to close, and for the relay to pass each ending on after
        // its delay.
        idle(1000);
        // Read while `http` is still alive; past the end of this block its destructor would have
        // changed the count.
        at_rest = relay.open_now();
    }
    Figures& f = g_figures[rtt_ms];
    f.ours_ms = total_ms / measured;
    f.ours_failed = failed;
    f.at_rest = at_rest;
    state.counters["ms_per_action"] = f.ours_ms;
    state.counters["connections_at_rest"] = at_rest;
    state.counters["connections_made"] = relay.accepted();
    if (failed > 0) state.SkipWithError("requests failed");
}

// libcurl takes any return other than the full byte count as a write error and fails the transfer.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Bare libcurl, one easy handle: each post on a fresh connection (its TLS session resumed
// from the handle's cache), or all on one reused connection.
void bare(benchmark::State& state, int rtt_ms, bool fresh) {
    TlsServer server;
    DelayRelay relay(server.port, std::chrono::milliseconds(rtt_ms / 2));
    const std::string url = "https://127.0.0.1:" + std::to_string(relay.port()) + "/user.php";
    const int actions = rtt_ms == 0 ? 20 : 6;
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, server.ca.pem_path.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // libcurl keeps this pointer without copying the data; a string literal outlives the handle.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "action=getUserData&UID=u1&code=c");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (fresh) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_perform(curl);  // warm: the session (and for reuse, the connection) is there
    double total_ms = 0;
    int measured = 0, failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < actions; ++i) {
            body.clear();
            auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(curl) != CURLE_OK) ++failed;
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++measured;
        }
    }
    curl_easy_cleanup(curl);
    (fresh ? g_figures[rtt_ms].fresh_ms : g_figures[rtt_ms].reused_ms) = total_ms / measured;
    state.counters["ms_per_action"] = total_ms / measured;
    if (failed > 0) state.SkipWithError("requests failed");
}

void BM_ActionOurs(benchmark::State& s) { ours(s, static_cast<int>(s.range(0))); }
void BM_ActionBareCurlFresh(benchmark::State& s) { bare(s, static_cast<int>(s.range(0)), true); }
void BM_ActionBareCurlReused(benchmark::State& s) { bare(s, static_cast<int>(s.range(0)), false); }

}  // namespace

// One iteration is enough, as each one averages several actions. At 50 ms RTT the pauses alone
// take 6 x 400 ms plus the 1000 ms rest, 3.4 s.
BENCHMARK(BM_ActionOurs)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ActionBareCurlFresh)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ActionBareCurlReused)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    using skins::bench::Bound;
    // Null when no 0 ms benchmark ran; the delayed runs then fall back to the plain ratio against
    // a fresh connection below.
    const Figures* local = g_figures.count(0) ? &g_figures[0] : nullptr;
    for (auto& [rtt, f] : g_figures) {
        // A filter on the command line may have left out one of the three benchmarks; without all
        // three times there is nothing to compare.
        if (f.ours_ms <= 0 || f.fresh_ms <= 0 || f.reused_ms <= 0) continue;
        const std::string at = std::to_string(rtt) + " ms RTT";
        std::printf("action over https at %s: ours %.1f ms, bare curl fresh %.1f ms, reused %.1f ms\n", at.c_str(),
                    f.ours_ms, f.fresh_ms, f.reused_ms);
        // For example, 105 ms at 50 ms RTT against 5 ms at 0 is 100 ms of added delay, so 2 round
        // trips.
        if (rtt > 0 && local) {
            // Round trips: the time the delay added (over the same work at 0 ms), in RTTs. The
            // floor is bare curl's fresh connection (TCP, TLS, request: 3); the target 2.
            skins::bench::report({"action over https, warm, " + at + " (round trips)", (f.ours_ms - local->ours_ms) / rtt,
                                  (f.fresh_ms - local->fresh_ms) / rtt, "RTT", Bound::Ours, true, 2.0});
            skins::bench::report({"action over https, warm, " + at + ", vs a reused connection", f.ours_ms,
                                  f.reused_ms, "ms", Bound::Ratio, true, 2.2});
        } else {
            skins::bench::report({"action over https, warm, " + at, f.ours_ms, f.fresh_ms, "ms", Bound::Ratio, true,
                                  1.2});
        }
        if (f.at_rest >= 0)
            skins::bench::report({"connections open at rest, " + at, static_cast<double>(f.at_rest), 0, "connections",
                                  Bound::Ours, true, 2.0});
    }
    curl_global_cleanup();
    return 0;
}
