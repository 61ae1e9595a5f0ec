// Redirects against real loopback servers: every status a server redirects with, for a form
// post (which carries the player's credentials), a GET of text and a GET of a picture, to
// every kind of target (the same origin, another origin, https to http, https to another
// https origin). A refused redirect reaches nothing at its target and says why in its log line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "loopback.h"
#include "picture_bytes.h"
#include "platform/http/curl_http_client.h"
#include "tls_ca.h"

using namespace platform;
using namespace platform::http;
using test_http::LoopbackServer;
using test_http::MainLoop;
using ::testing::HasSubstr;

namespace {

// Sends requests through a curl client to four loopback servers, two plain and two TLS, and checks
// whether each redirect was followed or refused. A request starts at /hop, whose query names the
// status and the target, and a followed one ends at /end, which counts arrivals and keeps the last
// body. Handlers run on server threads while the test thread reads their results, so the count is
// atomic and the body is read under the server's mutex. Counts add up over a test, so they are
// compared before and after a request.
enum class Kind { Post, Text, Picture };
enum class Target { SameOrigin, OtherOrigin, HttpsToHttp, HttpsToOtherHttps, HttpsSameOrigin };

const char* KindName(Kind k) { return k == Kind::Post ? "post" : k == Kind::Text ? "text" : "picture"; }
const char* TargetName(Target t) {
    switch (t) {
        case Target::SameOrigin: return "same origin";
        case Target::OtherOrigin: return "another origin";
        case Target::HttpsToHttp: return "https to http";
        case Target::HttpsToOtherHttps: return "https to another https origin";
        case Target::HttpsSameOrigin: return "https, same origin";
    }
    return "?";
}

// A server whose /hop answers `status` with a Location from the query, and whose /end
// answers (a picture for /end.png) and counts what reached it.
struct Site {
    std::unique_ptr<LoopbackServer> server;
    std::string scheme;
    std::atomic<int> ends{0};
    std::string last_form;  // the body that reached /end, under the server's mutex

    // The /end handler captures `this`, so a Site must stay at the address it was built at. The
    // atomic member already rules out copying and moving it.
    Site(std::unique_ptr<httplib::Server> s, std::string sch) : server(std::make_unique<LoopbackServer>(std::move(s))), scheme(std::move(sch)) {
        auto& r = server->routes();
        auto hop = [](const httplib::Request& req, httplib::Response& res) {
            // std::stoi throws on empty text, so each /hop URL needs a numeric status.
            res.status = std::stoi(req.get_param_value("status"));
            // The query value arrives with one layer of percent-encoding removed, so a nested /hop
            // target keeps its own inner target encoded for the next hop.
            res.set_header("Location", req.get_param_value("to"));
            res.set_content("moved", "text/plain");
        };
        r.Get("/hop", hop);
        // A 307 or 308 repeats the POST at the next address, so a chain of hops needs this route
        // as well as the GET one.
        r.Post("/hop", hop);
        auto end = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The body is stored before the answer goes out, so a client that has its answer
                // can count on last_form being set.
                std::lock_guard lock(server->mutex());
                last_form = req.body;
            }
            ++ends;
            if (req.path == "/end.png")
                res.set_content(test_http::encode_picture(2, 2, test_http::PictureFormat::Png), "image/png");
            else
                res.set_content("end " + req.method, "text/plain");
        };
        r.Get("/end", end);
        r.Post("/end", end);
        r.Get("/end.png", end);
        // Started last, once the routes are in place and before url() is asked for the port.
        server->start();
    }
    std::string url(const std::string& path) const { return server->url(path, scheme); }
};

// Member order matters: the CA is made first, then the identity it signs, then the TLS sites that
// serve it. Both TLS sites share one certificate and differ only in port, which is enough to make
// them separate origins.
struct RedirectTest : ::testing::Test {
    test_http::TestCa ca;
    test_http::TlsIdentity identity = ca.issue({"localhost", "127.0.0.1"});
    Site http_a{std::make_unique<httplib::Server>(), "http"};
    Site http_b{std::make_unique<httplib::Server>(), "http"};
    Site tls_a{test_http::tls_server(identity), "https"};
    Site tls_b{test_http::tls_server(identity), "https"};
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Log log;
    HttpSettings settings;

    RedirectTest() {
        log.add_sink(sink);
        // The CA exists only in this test, so the client has to be pointed at its PEM file to
        // verify the TLS sites.
        settings.ca_bundle = ca.pem_path;
    }

    // Builds a new client for each call, so no client state carries over from one request to the
    // next. If the loop gives up, the expectation fails and the response comes back without an
    // answer stored in it.
    HttpResponse run(Kind kind, const std::string& url) {
        CurlHttpClient http(settings, log);
        MainLoop loop(http);
        HttpResponse out;
        int done = 0;
        Completion<HttpResponse> request = kind == Kind::Post      ? http.post_form(url, {{"UID", "u-1"}, {"code", "c0de-secret"}})
                                           : kind == Kind::Text ? http.get_text(url)
                                                                : http.get_image(url);
        loop.tasks.start(test_http::store_answer(std::move(request), &out, &done));
        // store_answer raises `done` only after writing `out`, so the response is complete once
        // the loop ends.
        EXPECT_TRUE(loop.run_until([&] { return done == 1; }, [&] { http.wait(std::chrono::milliseconds(5)); }));
        return out;
    }

    // Where the redirect starts and where it points.
    std::pair<Site*, Site*> sites(Target t) {
        switch (t) {
            case Target::SameOrigin: return {&http_a, &http_a};
            case Target::OtherOrigin: return {&http_a, &http_b};
            case Target::HttpsToHttp: return {&tls_a, &http_a};
            case Target::HttpsToOtherHttps: return {&tls_a, &tls_b};
            case Target::HttpsSameOrigin: return {&tls_a, &tls_a};
        }
        return {nullptr, nullptr};
    }
};

// The target travels inside a query value. Unescaped, the '&' in a nested "/hop?status=307&to=..."
// would cut it short.
std::string Escaped(const std::string& url) { return encode_form_component(url); }

// Runs 3 kinds, 5 targets and 5 statuses, 75 requests in all, against the same four sites.
TEST_F(RedirectTest, EveryStatusEveryKindEveryTarget) {
    const long statuses[] = {301, 302, 303, 307, 308};
    const Kind kinds[] = {Kind::Post, Kind::Text, Kind::Picture};
    const Target targets[] = {Target::SameOrigin, Target::OtherOrigin, Target::HttpsToHttp, Target::HttpsToOtherHttps,
                              Target::HttpsSameOrigin};
    for (Kind kind : kinds)
        for (Target target : targets)
            for (long status : statuses) {
                auto [from, to] = sites(target);
                const std::string end = to->url(kind == Kind::Picture ? "/end.png" : "/end");
                SCOPED_TRACE(std::string(KindName(kind)) + ", " + TargetName(target) + ", " + std::to_string(status));
                // The form post follows only a 307/308 within its origin; the GETs follow to
                // https or within plain http loopback; nothing goes from https to http.
                bool followed = kind == Kind::Post
                                    ? (status == 307 || status == 308) &&
                                          (target == Target::SameOrigin || target == Target::HttpsSameOrigin)
                                    : target != Target::HttpsToHttp;
                const int ends_before = to->ends;
                // Emptied for each request, so a matching log line below can only come from this
                // one.
                sink->lines.clear();
                HttpResponse r = run(kind, from->url("/hop?status=" + std::to_string(status) + "&to=" + Escaped(end)));
                if (followed) {
                    EXPECT_FALSE(r.failed) << r.error;
                    EXPECT_EQ(to->ends, ends_before + 1);
                    if (kind == Kind::Post) {
                        // "end POST" shows that the method survived the redirect; the stored form
                        // shows that the body was sent again.
                        EXPECT_EQ(r.body, "end POST");
                        std::lock_guard lock(to->server->mutex());
                        EXPECT_EQ(to->last_form, "UID=u-1&code=c0de-secret");
                    } else if (kind == Kind::Text) {
                        EXPECT_EQ(r.body, "end GET");
                    } else {
                        EXPECT_TRUE(r.texture);
                    }
                } else {
                    EXPECT_TRUE(r.failed);
                    EXPECT_EQ(to->ends, ends_before) << "the refused target was reached";
                    const std::string named = "redirect " + std::to_string(status) + " to " + end;
                    EXPECT_THAT(r.error, HasSubstr(named));
                    bool logged = false;
                    for (const auto& line : sink->lines) logged = logged || line.find(named) != std::string::npos;
                    EXPECT_TRUE(logged) << "no log line names the status and the target";
                }
            }
}

TEST_F(RedirectTest, AFormPostFollowsOneRedirectAndAGetFive) {
    // A chain of hops on one origin: /hop -> /hop -> ... -> /end.
    auto chain = [&](Site& site, int hops, const std::string& status) {
        std::string url = site.url("/end");
        // Builds from the end backwards, escaping the whole URL so far at each step. With hops = 2
        // the client asks /hop, is sent to a second /hop, and from there to /end.
        for (int i = 0; i < hops; ++i) url = site.url("/hop?status=" + status + "&to=" + Escaped(url));
        return url;
    };
    EXPECT_FALSE(run(Kind::Post, chain(http_a, 1, "307")).failed);
    HttpResponse twice = run(Kind::Post, chain(http_a, 2, "307"));
    EXPECT_TRUE(twice.failed);
    EXPECT_THAT(twice.error, HasSubstr("one redirect at most"));

    EXPECT_FALSE(run(Kind::Text, chain(tls_a, 5, "302")).failed);
    // This chain ends at text, not a picture, so the error message is checked to show that the
    // redirect limit stopped it and not a failed decode.
    HttpResponse six = run(Kind::Picture, chain(tls_a, 6, "302"));
    EXPECT_TRUE(six.failed);
    EXPECT_THAT(six.error, HasSubstr("too many redirects"));
}

TEST_F(RedirectTest, ARelativeLocationStaysWithTheOrigin) {
    // "%2Fend" decodes to "/end", a Location without scheme or host. A form post is followed only
    // within its origin, so success means it was resolved against the https site.
    HttpResponse r = run(Kind::Post, tls_a.url("/hop?status=308&to=%2Fend"));
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "end POST");
}

}  // namespace
