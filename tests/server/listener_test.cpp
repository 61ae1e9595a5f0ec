// The listening side on its own: deadlines moved by a manual clock, malformed requests,
// pipelined and kept-alive requests, and the peer address a handler sees.

#include "server/http_listener.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "raw_socket.h"

namespace skins::server::testing {
namespace {

const std::string kGet = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override { start(1); }
    void start(int workers) {
        listener_.stop();
        ListenerOptions options;
        options.workers = workers;
        options.clock = &clock_;
        options.tick_ms = 10;
        options.max_body_bytes = 1000;
        options.max_header_bytes = 2000;
        auto started = listener_.start(options, [](const HttpRequest& r) {
            HttpAnswer a;
            a.body = r.method + " " + r.path + " ?" + r.query + " [" + r.body + "] from " + r.peer;
            return a;
        });
        ASSERT_TRUE(started) << started.error();
    }
    // Moves the listener's clock and waits until every worker has looked at its deadlines.
    void advance_ms(std::int64_t ms) {
        clock_.advance_ms(ms);
        while (!listener_.swept_since(clock_.now_ms())) std::this_thread::yield();
    }
    void wait_accepted(std::size_t n) {
        while (listener_.connections() < n) std::this_thread::yield();
    }

    ManualMonotonicClock clock_;
    HttpListener listener_;
};

TEST_F(ListenerTest, AFreshConnectionHasItsWholeHeadTimeForItsFirstRequest) {
    // A client that connects, then sends a moment later (a busy game polls its transfers once a
    // frame): the server must wait for the request, not drop the connection unanswered.
    RawSocket late(listener_.port());
    wait_accepted(1);
    advance_ms(4900);
    ASSERT_TRUE(late.send(kGet));
    std::string a = late.answer();
    EXPECT_EQ(status_of(a), 200) << a;
    // The next request on it has its own time again.
    advance_ms(4900);
    ASSERT_TRUE(late.send(kGet));
    EXPECT_EQ(status_of(late.answer()), 200);
}

TEST_F(ListenerTest, ASilentConnectionIsClosedAndASlowHeadIsAnswered408) {
    RawSocket silent(listener_.port()), slow(listener_.port());
    wait_accepted(2);
    ASSERT_TRUE(slow.send("G"));
    for (int i = 0; i < 4; ++i) {
        advance_ms(1000);
        ASSERT_TRUE(slow.send("E"));  // a byte a second never makes a whole head
    }
    advance_ms(1100);
    EXPECT_TRUE(silent.closed_by_server());
    EXPECT_EQ(silent.leftover(), "");  // closed without an answer: it never asked anything
    std::string a = slow.answer();
    EXPECT_EQ(status_of(a), 408) << a;
    EXPECT_TRUE(slow.closed_by_server());
}

TEST_F(ListenerTest, ABodyHasItsOwnTimeAfterTheHead) {
    RawSocket c(listener_.port());
    wait_accepted(1);
    advance_ms(4000);
    ASSERT_TRUE(c.send("POST /f HTTP/1.1\r\nContent-Length: 4\r\n\r\nab"));
    advance_ms(4000);  // 8 s since the accept: the head came in time, the body is still awaited
    ASSERT_TRUE(c.send("cd"));
    EXPECT_EQ(body_of(c.answer()), "POST /f ? [abcd] from 127.0.0.1");
    // "100 Continue" says the head is in; a body that stops short of its length times out.
    ASSERT_TRUE(c.send("POST /f HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\nab"));
    EXPECT_EQ(status_of(c.answer()), 100);
    advance_ms(9900);
    ASSERT_TRUE(c.send("c"));
    advance_ms(200);
    EXPECT_EQ(status_of(c.answer()), 408);
}

TEST_F(ListenerTest, PipelinedAndKeptAliveRequestsAreAnsweredInOrder) {
    RawSocket c(listener_.port());
    ASSERT_TRUE(c.send("GET /a?x=1 HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyzGET /c HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(body_of(c.answer()), "GET /a ?x=1 [] from 127.0.0.1");
    EXPECT_EQ(body_of(c.answer()), "POST /b ? [xyz] from 127.0.0.1");
    EXPECT_EQ(body_of(c.answer()), "GET /c ? [] from 127.0.0.1");
    // Percent escapes in the path are decoded; "Connection: close" ends it after the answer.
    ASSERT_TRUE(c.send("GET /d%20e HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string last = c.answer();
    EXPECT_EQ(body_of(last), "GET /d e ? [] from 127.0.0.1");
    EXPECT_NE(last.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_TRUE(c.closed_by_server());
    // A client that sends its request and closes its side still gets the answer.
    RawSocket half(listener_.port());
    ASSERT_TRUE(half.send("GET /h HTTP/1.0\r\n\r\n"));
    half.close_sending();
    EXPECT_EQ(body_of(half.answer()), "GET /h ? [] from 127.0.0.1");
}

TEST_F(ListenerTest, MalformedRequestsAreAnsweredAndClosed) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"HTTP/2 line", "GET / HTTP/2.0\r\n\r\n", 400},
        {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n", 400},
        {"space in the target", "GET /a b HTTP/1.1\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
        {"header without a name", "GET / HTTP/1.1\r\n: b\r\n\r\n", 400},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"bad escape in the path", "GET /%zz HTTP/1.1\r\n\r\n", 400},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n", 411},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'a'), 413},
        {"head over the limit", "GET / HTTP/1.1\r\nA: " + std::string(3000, 'a') + "\r\n\r\n", 431},
        {"head over the limit, unfinished", "GET / HTTP/1.1\r\nA: " + std::string(3000, 'a'), 431},
    };
    for (const Case& c : cases) {
        RawSocket s(listener_.port());
        ASSERT_TRUE(s.send(c.bytes)) << c.what;
        std::string a = s.answer();
        EXPECT_EQ(status_of(a), c.status) << c.what << ": " << a;
        EXPECT_TRUE(s.closed_by_server()) << c.what;
    }
}

TEST_F(ListenerTest, ManyClientsAtOnceAreAllAnswered) {
    start(4);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 64; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                RawSocket s(listener_.port());
                if (s.send("POST /x HTTP/1.1\r\nContent-Length: 1\r\n\r\nz") && status_of(s.answer()) == 200) ++answered;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered, 64 * 20);
}

TEST(RequestHead, ParsesTheLineAndHeaders) {
    auto head = parse_request_head("\r\nPOST /a?b=c HTTP/1.0\r\nHost:  example \r\nX-Y: 1\n\r\n");
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->method, "POST");
    EXPECT_EQ(head->target, "/a?b=c");
    EXPECT_EQ(head->minor_version, 0);
    ASSERT_EQ(head->headers.size(), 2u);
    EXPECT_EQ(head->headers[0], (std::pair<std::string, std::string>{"host", "example"}));
    EXPECT_EQ(head->headers[1], (std::pair<std::string, std::string>{"x-y", "1"}));
}

TEST(FormDecoding, QueryFormAndMultipart) {
    auto form = decode_form("a=1&b=x+y%21&&c&d=");
    ASSERT_TRUE(form);
    EXPECT_EQ(*form, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"d", ""}}));
    EXPECT_FALSE(decode_form("a=%4"));
    EXPECT_FALSE(decode_form("a=%g1"));
    auto parts = decode_multipart("multipart/form-data; boundary=\"XyZ\"",
                                  "--XyZ\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\ncreate\r\n"
                                  "--XyZ\r\nContent-Disposition: form-data; filename=\"f\"; name=\"b\"\r\n\r\nline\r\ntwo\r\n--XyZ--\r\n");
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, (std::vector<std::pair<std::string, std::string>>{{"action", "create"}, {"b", "line\r\ntwo"}}));
    EXPECT_FALSE(decode_multipart("multipart/form-data", "--a\r\n"));
    EXPECT_FALSE(decode_multipart("multipart/form-data; boundary=a", "--a\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nno end"));
}

}  // namespace
}  // namespace skins::server::testing
