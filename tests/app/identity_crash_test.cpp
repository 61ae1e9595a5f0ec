// The first start of the real game killed with SIGKILL at many points around the moment its
// new identity arrives and is stored (the server's answer to "create" is held back, so the
// kill can land before, at and after it), then started again: the stored identity is never
// one key without the other, and once one was stored the next start fetches that player
// instead of making a second account.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "game_process.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace skins::testing {
namespace {

using nlohmann::json;

// A game server with just the start's requests. Each "create" waits until the test lets it
// answer, and the test hears when the answer has gone.
class StartServer {
public:
    StartServer() {
        http_.Post("/skins/api/v11/user.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::string action = req.get_param_value("action");
            if (action == "create") {
                std::unique_lock lock(mutex_);
                int n = ++creates_;
                cv_.notify_all();
                cv_.wait_for(lock, std::chrono::seconds(10), [&] { return release_ >= n; });
                res.set_content(user(n), "application/json");
                answered_ = n;
                cv_.notify_all();
                return;
            }
            std::string uid = req.get_param_value("UID");
            std::lock_guard lock(mutex_);
            if (action == "getUserData") ++fetches_[uid];
            for (int n = 1; n <= creates_; ++n)
                if (uid == "uid-" + std::to_string(n) && req.get_param_value("code") == code(n)) {
                    res.set_content(user(n), "application/json");
                    return;
                }
            res.set_content("userNotFound", "text/plain");
        });
        http_.Get("/skins/api/v11/settings.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"videosPerSession":"2","usdRate":"90"})", "application/json");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::yield();
    }
    ~StartServer() {
        release_all();
        http_.stop();
        thread_.join();
    }
    std::string api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/skins/api/"; }

    // Waits until the n-th "create" has arrived (true) or two minutes passed.
    bool wait_create(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::minutes(2), [&] { return creates_ >= n; });
    }
    // Lets the n-th "create" answer and waits until its answer has been handed to the network.
    void answer_create(int n) {
        std::unique_lock lock(mutex_);
        release_ = n;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_ >= n; });
    }
    // From here on each "create" waits for answer_create again.
    void hold_creates() {
        std::lock_guard lock(mutex_);
        release_ = creates_;
    }
    void release_all() {
        std::lock_guard lock(mutex_);
        release_ = 1 << 20;
        cv_.notify_all();
    }
    int creates() {
        std::lock_guard lock(mutex_);
        return creates_;
    }
    int fetches(const std::string& uid) {
        std::lock_guard lock(mutex_);
        return fetches_[uid];
    }

    static std::string code(int n) { return "c0de" + std::to_string(n * 7919); }
    static std::string user(int n) {
        return json{{"ID", std::to_string(n)}, {"UID", "uid-" + std::to_string(n)}, {"Code", code(n)},
                    {"Balance", "25.00"}, {"VcBalance", "0"}, {"VcDebit", "0"}, {"CurrentBuffer", "0"},
                    {"BufferMax", "10"}, {"DailyBonus", "0"}, {"Skins", "0"}, {"Exp", "0"}, {"Highscore", "0"},
                    {"InventoryCost", "0"},
                    {"Rank", {{"ID", "1"}, {"Image", ""}, {"Points", "0"}, {"RangePoints", "50"},
                              {"Title_en", "Recruit"}, {"Title_ru", "Recruit"}}},
                    {"TradeLink", ""}, {"Promo", "PROMO" + std::to_string(n)}, {"PromoBonus", 0}, {"PromoEntered", ""}}
            .dump();
    }

private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    int creates_ = 0, release_ = 0, answered_ = 0;
    std::map<std::string, int> fetches_;
};

struct Identity {
    std::string uid, code;
};

Identity stored(const std::filesystem::path& dir) {
    auto prefs = platform::prefs::SqlitePreferences::Open((dir / "prefs.sqlite").string(), platform::null_log());
    if (!prefs) return {"<unreadable>", "<unreadable>"};
    return {(*prefs)->GetString("userUID", "empty"), (*prefs)->GetString("userCode", "empty")};
}

TEST(IdentityCrash, AKilledFirstStartLeavesBothKeysOrNoneAndNeverASecondAccount) {
    const auto base = std::filesystem::temp_directory_path() / ("skins_identity_crash_" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    StartServer server;
    // Milliseconds after the answer to "create" has left; negative: before it is sent.
    const int kill_after_ms[] = {-50, 0, 1, 2, 3, 5, 8, 12, 18, 25, 40, 60, 100, 250, 1000};
    int kept = 0, lost = 0;
    for (int delay : kill_after_ms) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the answer");
        const auto dir = base / std::to_string(delay + 1000);
        const std::vector<std::string> args = {"--api-host", server.api(), "--data-dir", dir.string(), "--headless",
                                               "--automation"};
        const int n = server.creates() + 1;
        {
            GameProcess first(args);
            ASSERT_TRUE(first.started());
            first.send(R"({"cmd":"idle","max_seconds":30})");
            ASSERT_TRUE(server.wait_create(n));
            if (delay < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(-delay));
                first.kill_now();
                server.answer_create(n);
            } else {
                server.answer_create(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                first.kill_now();
            }
        }
        const Identity after_kill = stored(dir);
        const bool none = after_kill.uid == "empty" && after_kill.code == "empty";
        const bool both = after_kill.uid == "uid-" + std::to_string(n) && after_kill.code == StartServer::code(n);
        EXPECT_TRUE(none || both) << "stored: \"" << after_kill.uid << "\", \"" << after_kill.code << "\"";
        (both ? kept : lost)++;

        const int creates_before = server.creates();
        {
            GameProcess again(args);
            ASSERT_TRUE(again.started());
            server.release_all();
            json idle = again.ask(R"({"cmd":"idle","max_seconds":30})");
            EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
            EXPECT_EQ(again.ask(R"({"cmd":"quit"})").value("ok", false), true);
            EXPECT_EQ(again.wait(), 0);
        }
        const Identity after_restart = stored(dir);
        if (both) {
            EXPECT_EQ(server.creates(), creates_before) << "a second account for a stored identity";
            EXPECT_EQ(after_restart.uid, after_kill.uid);
            EXPECT_EQ(after_restart.code, after_kill.code);
            EXPECT_GE(server.fetches(after_kill.uid), 1);
        } else {
            EXPECT_EQ(server.creates(), creates_before + 1);
            EXPECT_EQ(after_restart.uid, "uid-" + std::to_string(creates_before + 1));
            EXPECT_EQ(after_restart.code, StartServer::code(creates_before + 1));
        }
        server.hold_creates();
    }
    // The points spread over both outcomes, so the kill did land on each side of the write.
    EXPECT_GT(lost, 0);
    EXPECT_GT(kept, 0);
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace skins::testing
