// The curl client against real servers on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <algorithm>
#include <thread>
#include <poll.h>
#include <map>
#include <fcntl.h>
#include <set>

#include "loopback.h"
#include "picture_bytes.h"
#include "platform/http/curl_http_client.h"
#include "tls_ca.h"
#include "tls_cert.h"

using namespace platform;
using namespace platform::http;
using test_http::LoopbackServer;
using test_http::MainLoop;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the curl client against a server inside the test process. A test adds its routes and
// changes `settings`, then calls start(), which builds the client and the loop that drives it.
// await() turns one request into a plain response by running that loop until the answer is stored.
// Route handlers run on the server's threads, so what they share with the test is atomic, guarded
// by the server's mutex, or read after the answer has come. The loop is declared after the client
// it refers to, so it is destroyed first.
struct CurlClientTest : ::testing::Test {
    HttpSettings settings;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Log log;
    LoopbackServer server;
    std::unique_ptr<CurlHttpClient> http;
    std::unique_ptr<MainLoop> loop;

    void SetUp() override { log.add_sink(sink); }

    // The client gets `settings` here, so tests change limits and timeouts before this call. The
    // loop takes a reference to the client and must be made after it.
    void start() {
        server.start();
        http = std::make_unique<CurlHttpClient>(settings, log);
        loop = std::make_unique<MainLoop>(*http);
    }

    // The second callback waits inside the client for 5 ms at a time, so the loop does not spin
    // while the network is quiet.
    bool run_until(const std::function<bool()>& done) {
        return loop->run_until(done, [&] { http->wait(std::chrono::milliseconds(5)); });
    }

    // The task writes its answer through pointers to these locals, and `done` reaching 1 says that
    // it has. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    HttpResponse await(Completion<HttpResponse> request) {
        HttpResponse out;
        int done = 0;
        loop->tasks.start(test_http::store_answer(std::move(request), &out, &done));
        EXPECT_TRUE(run_until([&] { return done == 1; }));
        return out;
    }
};

TEST_F(CurlClientTest, FormPostSendsFieldsInOrderWithEveryByteEncoded) {
    std::string raw_body, content_type;
    httplib::Params parsed;
    server.routes().Post("/user.php", [&](const httplib::Request& req, httplib::Response& res) {
        raw_body = req.body;
        content_type = req.get_header_value("Content-Type");
        parsed = req.params;
        res.set_content("{\"ok\":1}", "application/json");
    });
    start();

    // The values hold the characters that would break a form if sent raw: a space, the separators
    // & and =, a literal plus, text outside ASCII and a whole URL.
    FormFields fields = {{"action", "usePromo"},
                         {"UID", "a b"},
                         {"code", "x&y=z+1"},
                         {"promo", "Привет, мир!"},
                         {"tradeLink", "https://trade.example/?partner=1&token=Ab_-.*~"}};
    HttpResponse r = await(http->post_form(server.url("/user.php"), fields));

    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":1}");
    EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
    // These are the form rules, which differ from those for URLs: a space becomes +, so a real +
    // must become %2B, and ~ is written %7E while * - . _ stay as they are. Text is encoded byte
    // by byte in UTF-8: П is the bytes D0 9F and so gives %D0%9F.
    EXPECT_EQ(raw_body,
              "action=usePromo&UID=a+b&code=x%26y%3Dz%2B1"
              "&promo=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%2C+%D0%BC%D0%B8%D1%80%21"
              "&tradeLink=https%3A%2F%2Ftrade.example%2F%3Fpartner%3D1%26token%3DAb_-.*%7E");
    // The server reads back exactly what was given.
    for (const auto& [name, value] : fields) {
        auto it = parsed.find(name);
        ASSERT_NE(it, parsed.end()) << name;
        EXPECT_EQ(it->second, value);
    }
}

TEST_F(CurlClientTest, GetTextAndHttpErrorStatus) {
    server.routes().Get("/settings.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"videosPerSession\":\"2\"}", "application/json");
    });
    server.routes().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    start();

    HttpResponse ok = await(http->get_text(server.url("/settings.php")));
    EXPECT_FALSE(ok.failed);
    EXPECT_EQ(ok.body, "{\"videosPerSession\":\"2\"}");

    HttpResponse missing = await(http->get_text(server.url("/gone")));
    // An error status counts as a failure but keeps its status and body. That sets it apart from a
    // request that got no answer, which the tests below expect to have status 0.
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(missing.error, HasSubstr("404"));
    EXPECT_EQ(missing.body, "not here");
}

TEST_F(CurlClientTest, SeveralRequestsAreInFlightAtOnce) {
    constexpr int kRequests = 4;
    int arrived = 0;
    server.routes().Get("/gate", [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(server.mutex());
            ++arrived;
        }
        server.notify();
        // Each answer waits until every request has reached the server.
        server.hold([&] { return arrived >= kRequests; });
        // The text is chosen after the wait. If the client sent its requests one after another,
        // the first would be held with arrived at 1, could not be answered "together", and the
        // check on the bodies would fail.
        res.set_content(arrived >= kRequests ? "together" : "alone", "text/plain");
    });
    start();

    // Sized up front because each task keeps a pointer to its own element. Growing the vector
    // after the first start would move the elements and leave those pointers dangling.
    std::vector<HttpResponse> out(kRequests);
    int done = 0;
    for (int i = 0; i < kRequests; ++i)
        loop->tasks.start(test_http::store_answer(http->get_text(server.url("/gate")), &out[i], &done));
    // All four count as in flight as soon as they are started, before the loop has run once.
    EXPECT_EQ(http->in_flight(), static_cast<std::size_t>(kRequests));
    ASSERT_TRUE(run_until([&] { return done == kRequests; }));
    for (const auto& r : out) EXPECT_EQ(r.body, "together");
    EXPECT_EQ(http->in_flight(), 0u);
}

TEST_F(CurlClientTest, SequentialGetsReuseOneConnectionAndEveryPostOpensItsOwn) {
    std::vector<int> get_ports, post_ports;
    // Far above the four GETs made here, so the server does not end the kept-alive connection
    // itself and spoil the count of ports.
    server.routes().set_keep_alive_max_count(100);
    server.routes().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(server.mutex());
        // The remote port is the client's end of the connection, so two requests with the same
        // port came over the same connection.
        get_ports.push_back(req.remote_port);
        res.set_content("hello", "text/plain");
    });
    server.routes().Post("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(server.mutex());
        post_ports.push_back(req.remote_port);
        res.set_content("posted", "text/plain");
    });
    start();

    for (int i = 0; i < 4; ++i) ASSERT_FALSE(await(http->get_text(server.url("/hello"))).failed);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(await(http->post_form(server.url("/hello"), {{"n", std::to_string(i)}})).failed);
    // Four GETs must show one port and three posts three different ones. The last check adds that
    // no post used the connection the GETs had left open.
    EXPECT_EQ(std::set<int>(get_ports.begin(), get_ports.end()).size(), 1u);
    std::set<int> posts(post_ports.begin(), post_ports.end());
    EXPECT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts.count(get_ports.front()), 0u);
}

TEST_F(CurlClientTest, AnswersOverTheSizeLimitFail) {
    // The limit is inclusive: 1000 bytes pass and 1001 fail. Both of those answers announce their
    // length in a header, so the client can know the size before it reads the body.
    settings.max_body = 1000;
    auto sized = [](std::size_t n) {
        return [n](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(n, 'x'), "text/plain"); };
    };
    server.routes().Get("/exact", sized(1000));
    server.routes().Get("/long", sized(1001));
    server.routes().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        // No length announced: the limit has to be found while reading.
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // The body would come to 5000 bytes in parts of 100, so the limit is passed at the
            // eleventh part, with 1100 bytes sent.
            if (offset >= 5000) {
                sink.done();
                return true;
            }
            std::string part(100, 'y');
            return sink.write(part.data(), part.size());
        });
    });
    start();

    struct Case {
        const char* path;
        bool failed;
    } cases[] = {{"/exact", false}, {"/long", true}, {"/chunked", true}};
    for (const auto& c : cases) {
        HttpResponse r = await(http->get_text(server.url(c.path)));
        EXPECT_EQ(r.failed, c.failed) << c.path << ": " << r.error;
        // Each failure in this table is a size failure, so too_large must agree with failed. The
        // part of the body already read must not be handed on, since a caller could take it for a
        // whole answer.
        EXPECT_EQ(r.too_large, c.failed) << c.path;
        if (c.failed) {
            EXPECT_THAT(r.error, HasSubstr("larger than 1000 bytes")) << c.path;
            EXPECT_TRUE(r.body.empty());
        } else {
            EXPECT_EQ(r.body.size(), 1000u);
        }
    }
}

TEST_F(CurlClientTest, StalledAnswerFails) {
    // The server takes the request and then sends nothing, not even a status line, so the failure
    // has status 0. The timeout is cut to a second to keep the test short.
    settings.stall_timeout = std::chrono::seconds(1);
    server.routes().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        server.hold();  // released when the test ends
        res.set_content("late", "text/plain");
    });
    start();

    HttpResponse r = await(http->get_text(server.url("/stall")));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.error, HasSubstr("too slow"));
}

TEST_F(CurlClientTest, TrickledAnswerFailsAtTheDeadline) {
    // A byte every 100 ms keeps the stall guard quiet; only the deadline ends the request.
    settings.stall_timeout = std::chrono::seconds(30);
    // At one byte per 100 ms, about 15 bytes arrive before the deadline. The body has no end of
    // its own, so without a deadline the request would go on for as long as the server kept
    // sending.
    settings.total_timeout = std::chrono::milliseconds(1500);
    // Set by the test and read on the server's thread, hence atomic. Once it is true the provider
    // returns false, which ends the answer and lets the server's thread finish.
    std::atomic<bool> ending{false};
    server.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            if (ending) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write(" ", 1);
        });
    });
    start();

    HttpResponse r = await(http->get_text(server.url("/trickle")));
    ending = true;
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.error, HasSubstr("deadline of 1500 ms"));
    // The test ran with a shortened deadline, so the default of 60 seconds is checked separately
    // on fresh settings.
    EXPECT_EQ(HttpSettings{}.total_timeout, std::chrono::milliseconds(60000));
}

TEST_F(CurlClientTest, ConnectTimeOutFails) {
    // A listener whose accept queue is full: the kernel drops further connection attempts,
    // so a connect neither succeeds nor is refused.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 leaves the smallest queue the kernel will keep. Nothing ever accepts from
    // this listener, so what enters the queue stays there.
    ASSERT_EQ(::listen(listener, 0), 0);
    // The socket was bound to port 0, which lets the kernel pick a free port. Reading the address
    // back is how the test learns which one it got.
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because once the queue is full a blocking connect would hang the test
        // itself. The results are ignored: the sockets just have to stay open and hold their
        // places until the client has given up.
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        [[maybe_unused]] int rc = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(s);
    }

    settings.connect_timeout = std::chrono::milliseconds(300);
    start();
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    HttpResponse r = await(http->get_text(url));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.error, ::testing::ContainsRegex("[Tt]ime(d )?out"));

    for (int s : fillers) ::close(s);
    ::close(listener);
}

// A keep-alive server on a raw socket that answers every request but a POST with
// "reset=1", which it reads whole and then answers with a connection reset: a server that
// acted on a request and died before its answer left.
class ResettingServer {
public:
    // `idle_close`: a connection that has sent nothing for that long is closed, as servers do.
    explicit ResettingServer(std::chrono::milliseconds idle_close = std::chrono::milliseconds(0)) : idle_close_(idle_close) {
        // Bound to loopback with port 0, so that each instance gets a free port of its own and
        // url() can tell it to the test.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the listener is ready and the port is known. By the time the
        // constructor's body runs, the members declared below thread_ are initialised too, and
        // serve() reads stop_ and the counters at once.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: raise the flag, wait for the thread, then close the listener. serve()
    // wakes from its poll at least every 20 ms, so the join is short, and the descriptor is not
    // closed while the thread still uses it.
    ~ResettingServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int posts_with_reset() const { return resets_; }
    int answered() const { return answered_; }
    int connections() const { return connections_; }

private:
    // One thread serves all connections. `open` lists the live sockets, `pending` keeps the bytes
    // of each one's unfinished request, and `silent` keeps the accept time of those that have sent
    // nothing yet. They are local to this thread and need no lock; the test sees only the atomic
    // counters.
    void serve() {
        std::vector<int> open;
        std::map<int, std::string> pending;
        std::map<int, std::chrono::steady_clock::time_point> silent;  // accepted, nothing read yet
        while (!stop_) {
            // An idle limit of zero turns this sweep off. A connection leaves `silent` at its
            // first read, so one that has already carried a request is not closed here, however
            // long it rests.
            if (idle_close_.count() > 0) {
                auto now = std::chrono::steady_clock::now();
                for (auto it = silent.begin(); it != silent.end();) {
                    if (now - it->second < idle_close_) {
                        ++it;
                        continue;
                    }
                    drop(open, pending, it->first, false);
                    // erase() gives the next iterator, so the loop goes on from there without a
                    // ++. drop() does not touch `silent`, which is why the entry is removed here.
                    it = silent.erase(it);
                }
            }
            // Rebuilt on each pass with the listener at index 0. It is a copy, so connections can
            // be added to `open` or dropped from it below without upsetting the loop over fds; one
            // accepted in this pass is first polled in the next.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int c : open) fds.push_back({c, POLLIN, 0});
            // The 20 ms limit brings the loop back to stop_ and the idle sweep even when no socket
            // has anything to say.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    open.push_back(c);
                    silent[c] = std::chrono::steady_clock::now();
                    ++connections_;
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                int c = fds[i].fd;
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t n = ::read(c, buf, sizeof buf);
                // Done before the result is looked at, so a connection that turns out to be closed
                // leaves `silent` as well. Otherwise its number would stay behind and the idle
                // sweep would drop a socket that is already gone.
                silent.erase(c);
                // Zero means the client closed its end, and a negative value is an error. Either
                // way the connection is finished.
                if (n <= 0) {
                    drop(open, pending, c, false);
                    continue;
                }
                // A request may arrive in several reads, so its bytes are gathered here until the
                // head and then the whole body are in. Until then the loop moves on to the other
                // connections.
                std::string& in = pending[c];
                in.append(buf, static_cast<std::size_t>(n));
                auto head_end = in.find("\r\n\r\n");
                if (head_end == std::string::npos) continue;
                std::size_t length = 0;
                // 16 is the length of "Content-Length: ", so stoul starts at the digits. The
                // position must lie inside the head, or the same words in a body would be taken
                // for the header. A GET has no such header and keeps length 0.
                if (auto at = in.find("Content-Length: "); at != std::string::npos && at < head_end)
                    length = std::stoul(in.substr(at + 16));
                // The 4 is the blank line that ends the head. With the head ending at 100 and a
                // body of 20 bytes, the request is complete at 124.
                if (in.size() < head_end + 4 + length) continue;
                std::string body = in.substr(head_end + 4, length);
                bool reset = in.starts_with("POST") && body.find("reset=1") != std::string::npos;
                // Takes off exactly one request, so that the next one on a kept-alive connection
                // starts at the front of the buffer.
                in.erase(0, head_end + 4 + length);
                if (reset) {
                    // Counted before the connection is cut, so the count is already right when the
                    // client sees the reset. drop() also erases the buffer that `in` refers to, so
                    // `in` must not be used after it.
                    ++resets_;
                    drop(open, pending, c, true);
                } else {
                    // The length and keep-alive let the client read "ok" as a whole answer and use
                    // the connection again. The terminating zero of the array is left out of the
                    // write.
                    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
                    (void)!::write(c, answer, sizeof answer - 1);
                    ++answered_;
                }
            }
        }
        for (int c : open) ::close(c);
    }
    // Closes the socket and forgets it in `open` and `pending`. The number must leave both,
    // because the kernel may give it to the next accepted connection, which would then inherit old
    // bytes.
    static void drop(std::vector<int>& open, std::map<int, std::string>& pending, int c, bool reset) {
        if (reset) {
            // Linger switched on with a time of zero makes close() throw away unsent data and send
            // a reset.
            linger hard{1, 0};  // close with a reset, not a goodbye
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(c);
        open.erase(std::find(open.begin(), open.end(), c));
        pending.erase(c);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::chrono::milliseconds idle_close_;
    std::atomic<int> resets_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> answered_{0};
};

TEST_F(CurlClientTest, AFormPostIsSentOnceEvenWhenItsConnectionDiesBeforeTheAnswer) {
    ResettingServer reset_after_reading;
    start();
    // A pooled connection to the server, as the game has after its first requests.
    HttpResponse warm = await(http->get_text(reset_after_reading.url("/settings.php")));
    ASSERT_FALSE(warm.failed) << warm.error;

    // libcurl sends a request again when a reused connection dies before any byte of the answer
    // has come. On the pooled connection this post could therefore be acted on twice, here selling
    // two skins for one tap, so the server must see it exactly once.
    HttpResponse r = await(http->post_form(reset_after_reading.url("/user.php"), {{"action", "sellSkin"}, {"reset", "1"}}));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reset_after_reading.posts_with_reset(), 1) << "the server was sent the action again";

    // Reads still reuse the pooled connection.
    int before = reset_after_reading.connections();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(await(http->get_text(reset_after_reading.url("/shop.php"))).failed);
    // Three reads may cost one new connection at most. One connection for each read would mean
    // that the rule for posts had spread to GETs.
    EXPECT_LE(reset_after_reading.connections() - before, 1);
}

TEST_F(CurlClientTest, APostTakesTheConnectionOpenedAheadOfItAndEachOneCarriesOnePost) {
    ResettingServer server_side;
    start();
    // Turns the client over for a while with no request waiting, as the game's frames would.
    // await() stops as soon as its answer is in, so without this the client might get no turn in
    // which to open the spare connection.
    auto frames = [&](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            http->wait(std::chrono::milliseconds(5));
            http->poll();
        }
    };
    ASSERT_FALSE(await(http->post_form(server_side.url("/user.php"), {{"n", "1"}})).failed);
    frames(100);
    // The post's own connection and the spare opened after it.
    EXPECT_EQ(server_side.connections(), 2);
    ASSERT_FALSE(await(http->post_form(server_side.url("/user.php"), {{"n", "2"}})).failed);
    frames(100);
    // The second post went on the spare, and a new spare followed: one connection more, not two.
    EXPECT_EQ(server_side.connections(), 3);
    // Three connections but two answers: the newest spare has been opened and has carried nothing.
    EXPECT_EQ(server_side.answered(), 2);
}

TEST_F(CurlClientTest, APostNeverGoesOnASpareConnectionTheServerHasClosed) {
    // The server closes a connection that sends nothing for a tenth of a second: the spare
    // opened after the first post is gone by the time the player makes the second.
    ResettingServer closes_idle(std::chrono::milliseconds(100));
    start();
    ASSERT_FALSE(await(http->post_form(closes_idle.url("/user.php"), {{"n", "1"}})).failed);
    // Four times the server's idle limit, so the spare has been closed well before the second
    // post. The client is polled meanwhile, as it would be in a running game.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        http->wait(std::chrono::milliseconds(10));
        http->poll();
    }
    // Guards the test itself: with no spare opened there would be no closed connection to avoid,
    // and the rest would pass without proving anything.
    ASSERT_GE(closes_idle.connections(), 2) << "no spare was opened";
    HttpResponse second = await(http->post_form(closes_idle.url("/user.php"), {{"n", "2"}}));
    EXPECT_FALSE(second.failed) << second.error;
    // Both posts were answered, so the second went out over a live connection and was not lost on
    // the closed one.
    EXPECT_EQ(closes_idle.answered(), 2);
}

TEST_F(CurlClientTest, ConnectionRefusedFails) {
    start();
    // The port is read while the server is still up. After stop() nothing listens there, so the
    // kernel refuses the connection at once and no timeout is involved.
    int port = server.port();
    server.stop();
    HttpResponse r = await(http->get_text("http://127.0.0.1:" + std::to_string(port) + "/user.php"));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(CurlClientTest, PlainHttpOffLoopbackIsRefusedWithoutConnecting) {
    start();
    // Three ways to break the URL rule: plain HTTP to a named host, plain HTTP to a private
    // address that is not loopback, and a scheme other than HTTP on loopback itself.
    for (const char* url : {"http://api.skins.example/skins/api/v11/user.php", "http://10.0.0.1/x", "ftp://127.0.0.1/x"}) {
        HttpResponse r = await(http->post_form(url, {{"action", "create"}}));
        EXPECT_TRUE(r.failed) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
}

TEST_F(CurlClientTest, RedirectsFollowTheSameUrlRule) {
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    // A redirect to a bare path stays on the loopback server, so a GET may follow it. set_redirect
    // answers 302 unless given another status, which is the number the refusal below names.
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    // 303 tells a client to fetch the new address with GET, which would drop the form's fields.
    server.routes().Post("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello", 303); });
    server.routes().Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://downloads.skins.example/evil");
    });
    // Points at itself, so only a limit on the number of hops can end the request.
    server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    start();

    HttpResponse moved = await(http->get_text(server.url("/moved")));
    EXPECT_FALSE(moved.failed) << moved.error;
    EXPECT_EQ(moved.body, "hello");

    // A form post is never sent again as a GET without its form.
    HttpResponse posted = await(http->post_form(server.url("/moved"), {{"action", "x"}}));
    EXPECT_TRUE(posted.failed);
    EXPECT_THAT(posted.error, HasSubstr("redirect 303"));

    HttpResponse away = await(http->get_text(server.url("/away")));
    EXPECT_TRUE(away.failed);
    EXPECT_THAT(away.error, HasSubstr("redirect 302 to http://downloads.skins.example/evil refused"));

    HttpResponse loop_answer = await(http->get_text(server.url("/loop")));
    EXPECT_TRUE(loop_answer.failed);
    EXPECT_THAT(loop_answer.error, HasSubstr("too many redirects"));
}

TEST_F(CurlClientTest, GetImageDecodesPngAndJpegAndFailsOnGarbage) {
    // The sides differ, so swapped width and height would show. PNG is lossless and its pixels can
    // be compared exactly; JPEG is not, so only its size is checked.
    std::string png = test_http::encode_picture(3, 2, test_http::PictureFormat::Png);
    std::string jpeg = test_http::encode_picture(16, 8, test_http::PictureFormat::Jpeg);
    server.routes().Get("/rank.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    server.routes().Get("/skin.jpg", [&](const httplib::Request&, httplib::Response& res) { res.set_content(jpeg, "image/jpeg"); });
    // Half of a real PNG: it starts with a valid signature and then breaks off, so looking at the
    // first bytes alone would not catch it.
    server.routes().Get("/broken.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.substr(0, png.size() / 2), "image/png");
    });
    // An error page sent with status 200 succeeds as HTTP. It has to fail at decoding, and the
    // caller must be left without a texture.
    server.routes().Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>no picture</html>", "text/html");
    });
    start();

    HttpResponse p = await(http->get_image(server.url("/rank.png")));
    ASSERT_FALSE(p.failed) << p.error;
    ASSERT_TRUE(p.texture);
    EXPECT_EQ(p.texture->width, 3);
    EXPECT_EQ(p.texture->height, 2);
    EXPECT_EQ(p.texture->rgba, test_http::picture_pixels(3, 2));

    HttpResponse j = await(http->get_image(server.url("/skin.jpg")));
    ASSERT_FALSE(j.failed) << j.error;
    EXPECT_EQ(j.texture->width, 16);
    EXPECT_EQ(j.texture->height, 8);

    for (const char* path : {"/broken.png", "/page.png"}) {
        HttpResponse bad = await(http->get_image(server.url(path)));
        EXPECT_TRUE(bad.failed) << path;
        EXPECT_FALSE(bad.texture) << path;
        EXPECT_THAT(bad.error, HasSubstr("picture")) << path;
    }
}

TEST_F(CurlClientTest, TransferOfAGoneTaskIsCancelled) {
    std::atomic<bool> reached{false};
    server.routes().Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        server.hold();
        res.set_content("too late", "text/plain");
    });
    start();

    {
        HttpResponse out;
        int done = 0;
        // Declared after out and done, so it is destroyed before them, and the task is gone before
        // the variables it points to.
        TaskSet screen(loop->scheduler);
        screen.start(test_http::store_answer(http->get_text(server.url("/hang")), &out, &done));
        // Waits until the request has reached its handler, so that what gets cancelled is a
        // transfer truly under way and not one still waiting to start.
        ASSERT_TRUE(run_until([&] { return reached.load(); }));
        EXPECT_EQ(http->in_flight(), 1u);
    }  // the screen and its task go away
    http->poll();
    // One poll after the task has gone is enough to take its transfer off the list, although the
    // server is still holding the answer.
    EXPECT_EQ(http->in_flight(), 0u);
    // One more turn of the loop, in which anything still trying to resume the destroyed task would
    // show itself.
    loop->frame();
}

TEST_F(CurlClientTest, FailureLogLineNamesTheUrlButNeverTheCode) {
    server.routes().Post("/user.php", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.routes().Get("/user.php", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    start();

    const std::string code = "Zq7-secret-access-code";
    // The code travels both ways: in the post's body, and in the GET's query string. The query is
    // part of the URL that gets logged, so there it has to be masked as code=***.
    HttpResponse post = await(http->post_form(server.url("/user.php"), {{"action", "getUserData"}, {"UID", "u1"}, {"code", code}}));
    HttpResponse get = await(http->get_text(server.url("/user.php?UID=u1&code=" + code)));
    EXPECT_TRUE(post.failed);
    EXPECT_TRUE(get.failed);

    // At least one line for each failure. Without this the loop below could pass on an empty log.
    ASSERT_GE(sink->lines.size(), 2u);
    EXPECT_TRUE(sink->contains("/user.php"));
    EXPECT_TRUE(sink->contains("code=***"));
    for (const auto& line : sink->lines) EXPECT_THAT(line, Not(HasSubstr(code)));
}

// --- TLS ------------------------------------------------------------------------------

struct TlsTest : ::testing::Test {
    HttpSettings settings;
    std::unique_ptr<LoopbackServer> server;
    std::string ca_path;

    void serve(const std::vector<std::string>& names) {
        auto identity = test_http::make_self_signed(names);
        // The process id keeps test processes that run side by side from overwriting each other's
        // certificate.
        ca_path = ::testing::TempDir() + "skins_test_ca_" + std::to_string(::getpid()) + ".pem";
        test_http::write_file(ca_path, identity.cert_pem);
        server = std::make_unique<LoopbackServer>(std::make_unique<httplib::SSLServer>(identity.cert, identity.key));
        server->routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure hello", "text/plain");
        });
        server->start();
    }

    // Builds a client for each call, so it works with the settings as they stand at that moment.
    // The loop refers to the client and, declared after it, is destroyed first.
    HttpResponse fetch(const std::string& url) {
        CurlHttpClient http(settings);
        MainLoop loop(http);
        HttpResponse out;
        int done = 0;
        loop.tasks.start(test_http::store_answer(http.get_text(url), &out, &done));
        EXPECT_TRUE(loop.run_until([&] { return done == 1; }, [&] { http.wait(std::chrono::milliseconds(5)); }));
        return out;
    }
};

TEST_F(TlsTest, UntrustedCertificateIsRefused) {
    // The names fit the host, which leaves the missing trust as the only reason to refuse.
    serve({"localhost", "127.0.0.1"});
    HttpResponse r = fetch(server->url("/hello", "https"));
    EXPECT_TRUE(r.failed);
    EXPECT_THAT(r.error, HasSubstr("certificate"));
}

TEST_F(TlsTest, TrustedCertificateForTheHostIsAccepted) {
    serve({"localhost", "127.0.0.1"});
    settings.ca_bundle = ca_path;
    HttpResponse r = fetch(server->url("/hello", "https"));
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "secure hello");
}

TEST_F(TlsTest, TrustedCertificateForAnotherHostIsRefused) {
    // Here the certificate is trusted but names another host, so trust alone must not be enough.
    serve({"other.skins.example"});
    settings.ca_bundle = ca_path;
    HttpResponse r = fetch(server->url("/hello", "https"));
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.empty());
}


// --- TLS with a CA made in the test -------------------------------------------------------

struct TlsCaTest : ::testing::Test {
    test_http::TestCa ca;
    HttpSettings settings;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Log log;
    std::unique_ptr<LoopbackServer> server;
    std::atomic<int> requests{0};
    std::string agent;  // under the server's mutex

    TlsCaTest() { log.add_sink(sink); }

    void serve(const test_http::TlsIdentity& identity) {
        server = std::make_unique<LoopbackServer>(test_http::tls_server(identity));
        // The logger runs for requests the server has handled, on the server's threads. A
        // handshake that fails never gets that far, so a count of 0 means nothing was sent over
        // the refused connection.
        server->routes().set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests; });
        server->routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure hello", "text/plain");
        });
        server->routes().Post("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("posted " + req.body, "text/plain");
        });
        // Compressed by hand, whatever the client asked: the client must undo it.
        server->routes().Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            httplib::detail::gzip_compressor gz;
            std::string packed;
            const std::string text(5000, 'z');
            // The `true` marks this as the last piece of input, so the compressor writes out the
            // end of the gzip stream.
            gz.compress(text.data(), text.size(), true, [&](const char* d, size_t n) {
                packed.append(d, n);
                return true;
            });
            res.set_header("Content-Encoding", "gzip");
            res.set_content(packed, "application/json");
        });
        server->routes().Get("/agent", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(server->mutex());
            agent = req.get_header_value("User-Agent");
            res.set_content("ok", "text/plain");
        });
        server->routes().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                // The pieces are cut in the middle of the JSON, so only an answer joined in the
                // right order reads "[1,2,3]".
                for (const char* piece : {"[1,", "2,", "3]"}) sink.write(piece, std::strlen(piece));
                sink.done();
                return true;
            });
        });
        server->start();
    }

    // The client is passed in by the caller because it must outlive both the request made from it
    // and the loop built here.
    HttpResponse run(Completion<HttpResponse> request, CurlHttpClient& http) {
        MainLoop loop(http);
        HttpResponse out;
        int done = 0;
        loop.tasks.start(test_http::store_answer(std::move(request), &out, &done));
        EXPECT_TRUE(loop.run_until([&] { return done == 1; }, [&] { http.wait(std::chrono::milliseconds(5)); }));
        return out;
    }
    // A new client for each request means that a test can change `settings` between two calls and
    // see the effect, and that no connection is carried over from an earlier one.
    HttpResponse get(const std::string& path) {
        CurlHttpClient http(settings, log);
        return run(http.get_text(server->url(path, "https")), http);
    }
    HttpResponse post(const std::string& path) {
        CurlHttpClient http(settings, log);
        return run(http.post_form(server->url(path, "https"), {{"UID", "u-1"}, {"code", "c0de-secret"}}), http);
    }
};

TEST_F(TlsCaTest, APrivateCaIsTrustedInAdditionToTheSystemStore) {
    serve(ca.issue({"localhost", "127.0.0.1"}));
    settings.ca_bundle = ca.pem_path;
    HttpResponse got = get("/hello");
    EXPECT_FALSE(got.failed) << got.error;
    EXPECT_EQ(got.body, "secure hello");
    HttpResponse posted = post("/hello");
    EXPECT_FALSE(posted.failed) << posted.error;
    EXPECT_EQ(posted.body, "posted UID=u-1&code=c0de-secret");
}

TEST_F(TlsCaTest, UnknownCaWrongHostAndExpiredAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        long from, to;
        bool trusted;
        const char* reason;  // in the error and the log line
    };
    // Each row has one fault and is right in the other respects, so the reason in the error can
    // only come from that fault. Times are seconds from now: the first two are valid from an hour
    // ago until a day ahead, while the last ran from two days ago to one day ago.
    const Case cases[] = {
        {"unknown CA", {"localhost", "127.0.0.1"}, -3600, 24 * 3600, false, "certificate"},
        {"wrong host", {"other.skins.example"}, -3600, 24 * 3600, true, "127.0.0.1"},
        {"expired", {"localhost", "127.0.0.1"}, -48 * 3600, -24 * 3600, true, "expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(ca.issue(c.names, c.from, c.to));
        settings.ca_bundle = c.trusted ? ca.pem_path : "";
        // The sink serves all the rows, so a line left by an earlier row could otherwise satisfy
        // the search below.
        sink->lines.clear();
        // Both kinds are tried because posts open connections of their own, and the certificate
        // check has to hold there too.
        for (bool is_post : {false, true}) {
            HttpResponse r = is_post ? post("/hello") : get("/hello");
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.status, 0);
            EXPECT_THAT(r.error, HasSubstr(c.reason));
        }
        bool logged = false;
        for (const auto& line : sink->lines) logged = logged || line.find(c.reason) != std::string::npos;
        EXPECT_TRUE(logged);
        // The counter is not cleared between rows, so a request that slipped through in one would
        // fail the later ones as well.
        EXPECT_EQ(requests, 0) << "a request reached the server";
        server.reset();
    }
}

TEST_F(TlsCaTest, SslCertFileReplacesTheSystemCaFileAsOpensslProgramsDo) {
    serve(ca.issue({"localhost", "127.0.0.1"}));
    settings.ca_file = ca.pem_path;  // what SSL_CERT_FILE gives
    EXPECT_FALSE(get("/hello").failed);
    // The same server is refused once the file is missing, which shows that the success above came
    // from ca_file.
    settings.ca_file = "/nonexistent/ca.pem";
    EXPECT_TRUE(get("/hello").failed);

    ::setenv("SSL_CERT_FILE", "/etc/skins-test-ca.pem", 1);
    ::setenv("SSL_CERT_DIR", "/etc/skins-test-certs", 1);
    // Filled while the variables are set. They are removed again before the checks, so they do not
    // reach later tests in this process. No request is made with these settings; only the two
    // paths are compared.
    HttpSettings from_env;
    trust_from_environment(from_env);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(from_env.ca_file, "/etc/skins-test-ca.pem");
    EXPECT_EQ(from_env.ca_dir, "/etc/skins-test-certs");
}

TEST_F(TlsCaTest, AnUnreadableBundleFailsHttpsUnsentAndSaysWhy) {
    serve(ca.issue({"localhost", "127.0.0.1"}));
    // A bundle that cannot be read must stop the request and name the file. Going on without it
    // would leave a confusing certificate error, or a connection made without the authority the
    // user asked for.
    settings.ca_bundle = "/nonexistent/bundle.pem";
    HttpResponse r = post("/hello");
    EXPECT_TRUE(r.failed);
    EXPECT_THAT(r.error, HasSubstr("/nonexistent/bundle.pem"));
    EXPECT_EQ(requests, 0);
    // A file that can be read but holds no certificate must be rejected as well; the real CA file
    // then shows that read_ca_bundle does accept a good one.
    const std::string not_pem = ::testing::TempDir() + "skins_not_pem_" + std::to_string(::getpid());
    test_http::write_file(not_pem, "hello");
    EXPECT_FALSE(read_ca_bundle(not_pem));
    EXPECT_TRUE(read_ca_bundle(ca.pem_path));
}

TEST_F(TlsCaTest, GzipAndChunkedAnswersAreDecoded) {
    serve(ca.issue({"localhost", "127.0.0.1"}));
    settings.ca_bundle = ca.pem_path;
    HttpResponse gz = get("/gzip");
    EXPECT_FALSE(gz.failed) << gz.error;
    // The body is compared after unpacking, so a client that handed on the compressed bytes would
    // fail here.
    EXPECT_EQ(gz.body, std::string(5000, 'z'));
    HttpResponse chunked = get("/chunked");
    EXPECT_FALSE(chunked.failed) << chunked.error;
    EXPECT_EQ(chunked.body, "[1,2,3]");
}

TEST_F(TlsCaTest, RequestsCarryTheUserAgent) {
    serve(ca.issue({"localhost", "127.0.0.1"}));
    settings.ca_bundle = ca.pem_path;
    settings.user_agent = user_agent("skins", "1.2.3");
    EXPECT_FALSE(get("/agent").failed);
    // The handler writes `agent` under this mutex on the server's thread, so the test takes the
    // same lock to read it.
    std::lock_guard lock(server->mutex());
    EXPECT_EQ(agent, user_agent("skins", "1.2.3"));
    // The comparison above would also pass if user_agent() built a wrong string on both sides.
    // This one fixes the form: name, slash, version, then one word of letters in brackets, such as
    // skins/1.2.3 (Linux).
    EXPECT_THAT(agent, ::testing::MatchesRegex(R"(skins/1\.2\.3 \([A-Za-z]+\))"));
}

}  // namespace
