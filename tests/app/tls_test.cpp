// The game over https: the real executable against a TLS reverse proxy on loopback (a CA and
// its certificate made in the test, cpp-httplib's TLS server) in front of the demo server, as
// a production server stands. The settings come chunked; the proxy compresses what the game
// accepts compressed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "../http/loopback.h"
#include "../http/tls_ca.h"
#include "game_process.h"
#include "server/server.h"

namespace skins::testing {
namespace {

using json = nlohmann::json;

// Ends TLS, counts each request under its method and path, and passes it on over plain HTTP to the
// backend port. The handler counts while the test reads, so each access to seen_ takes the
// server's mutex.
class TlsProxy {
public:
    TlsProxy(const test_http::TlsIdentity& identity, int backend_port)
        : server_(test_http::tls_server(identity)), backend_port_(backend_port) {
        auto forward = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The lock covers the count alone and is released before the backend call, so a
                // slow answer does not hold up seen() or total(). The key leaves the query out, as
                // in "GET /skins/api/v11/settings.php".
                std::lock_guard lock(server_.mutex());
                ++seen_[req.method + " " + req.path];
            }
            httplib::Client backend("127.0.0.1", backend_port_);
            std::string target = req.path;
            // req.path comes without its query, so for a GET it is rebuilt from the parsed
            // parameters; a POST carries its fields in the body.
            if (req.method == "GET" && !req.params.empty()) target += "?" + httplib::detail::params_to_query_str(req.params);
            auto answer = req.method == "POST"
                              ? backend.Post(target, req.body, req.get_header_value("Content-Type"))
                              : backend.Get(target);
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            std::string type = answer->get_header_value("Content-Type");
            if (req.path.ends_with("/settings.php")) {
                // Chunked, in two pieces.
                auto body = std::make_shared<std::string>(answer->body);
                // The provider runs after this handler has returned and answer is gone, so it
                // shares ownership of the body. It writes everything in one call, whatever the
                // offset: 5 bytes go out as 2 and then 3.
                res.set_chunked_content_provider(type, [body](size_t, httplib::DataSink& sink) {
                    std::size_t half = body->size() / 2;
                    sink.write(body->data(), half);
                    sink.write(body->data() + half, body->size() - half);
                    sink.done();
                    return true;
                });
            } else {
                res.set_content(answer->body, type);
            }
        };
        server_.routes().Get(".*", forward);
        server_.routes().Post(".*", forward);
        // Started last, when both routes are in place and the members the handler uses are
        // constructed.
        server_.start();
    }

    std::string base_url() const { return server_.url("/skins/api/", "https"); }
    // A request that was not made reads as 0; operator[] adds a zero entry for it, which leaves
    // total() unchanged.
    int seen(const std::string& what) {
        std::lock_guard lock(server_.mutex());
        return seen_[what];
    }
    int total() {
        std::lock_guard lock(server_.mutex());
        int n = 0;
        for (auto& [what, count] : seen_) n += count;
        return n;
    }

private:
    test_http::LoopbackServer server_;
    int backend_port_;
    std::map<std::string, int> seen_;
};

class TlsGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run side by side out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("skins_tls_" + std::to_string(getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        server::Options options;
        options.db_path = (dir / "server.sqlite").string();
        options.log_level = platform::LogLevel::Warn;
        demo = std::make_unique<server::Server>(options);
        ASSERT_TRUE(demo->start());
        auto url = demo->base_url();  // http://127.0.0.1:<port>/skins/api/
        // The last colon is the one before the port, and stoi stops at the slash:
        // "8123/skins/api/" gives 8123.
        int port = std::stoi(url.substr(url.rfind(':') + 1));
        proxy = std::make_unique<TlsProxy>(identity, port);
    }
    void TearDown() override {
        // The proxy goes first, so nothing is forwarded to a demo server that has stopped. This
        // also runs after a failed SetUp, when the proxy may still be null.
        proxy.reset();
        if (demo) demo->stop();
        std::filesystem::remove_all(dir);
    }

    // Returns once the game reports idle, so callers can check counts and panels without waiting
    // for the start themselves. The data directory lies in the test's fresh folder, which makes
    // the game start as a new player. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<GameProcess> Launch(std::vector<std::string> extra) {
        std::vector<std::string> args{"--api-host", proxy->base_url(), "--headless", "--lang", "en",
                                      "--data-dir", (dir / "player").string(), "--automation"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto game = std::make_unique<GameProcess>(args);
        EXPECT_TRUE(game->started());
        json idle = game->ask(R"({"cmd":"idle","max_seconds":30})");
        EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
        return game;
    }

    test_http::TestCa ca;
    // Must stay below ca, whose issue() it calls while the members are initialized in order.
    test_http::TlsIdentity identity = ca.issue({"localhost", "127.0.0.1"});
    std::filesystem::path dir;
    std::unique_ptr<server::Server> demo;
    std::unique_ptr<TlsProxy> proxy;
};

TEST_F(TlsGameTest, AWholeStartAndAnActionOverHttpsWithAPrivateCa) {
    auto game = Launch({"--ca-bundle", ca.pem_path});
    EXPECT_EQ(proxy->seen("POST /skins/api/v11/user.php"), 1);  // the creation
    EXPECT_EQ(proxy->seen("GET /skins/api/v11/settings.php"), 1);
    // The default is the failing value, so an answer without the field does not pass as a hidden
    // overlay.
    EXPECT_FALSE(game->ask(R"({"cmd":"state","tag":"loading"})").value("active", true));
    json balance = game->ask(R"({"cmd":"state","tag":"balance"})");
    EXPECT_EQ(balance.value("plain_text", std::string()).rfind("$ ", 0), 0u) << balance.dump();

    // An action with the player's credentials: the withdrawals list.
    game->ask(R"({"cmd":"tap","path":"SideMenu/Grid/WithdrawalsButton"})");
    game->ask(R"({"cmd":"idle","max_seconds":30})");
    json sent = game->ask(R"({"cmd":"requests"})");
    bool withdrawals = false;
    // A form field is a name and value pair; the search goes by the value alone, over all the
    // requests the game lists.
    for (const auto& r : sent.value("requests", json::array()))
        for (const auto& field : r.value("form", json::array()))
            withdrawals = withdrawals || (field.size() == 2 && field[1] == "getWithdrawals");
    EXPECT_TRUE(withdrawals) << sent.dump();
    EXPECT_TRUE(game->ask(R"({"cmd":"state","path":"Sections/Withdrawals"})").value("active", false));
    game->ask(R"({"cmd":"quit"})");
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(TlsGameTest, AnUnknownCaIsRefusedBeforeAnyRequestAndTheConnectionPanelComes) {
    auto game = Launch({});
    // The handler counts a request only after the TLS handshake, so a refused certificate leaves
    // the total at 0. The test above succeeds with the same kind of certificate, the difference
    // being --ca-bundle.
    EXPECT_EQ(proxy->total(), 0);
    json panel = game->ask(R"({"cmd":"state","path":"ConnectionProblem/RestartButton"})");
    EXPECT_TRUE(panel.value("active", false)) << panel.dump();
    game->ask(R"({"cmd":"quit"})");
    EXPECT_EQ(game->wait(), 0);
}

}  // namespace
}  // namespace skins::testing
