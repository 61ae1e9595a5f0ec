#pragma once
// A server started in-process on a free loopback port, with its own database in a fresh
// folder and a manual clock, and a small HTTP client that speaks the game's form posts.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/clock.h"
#include "server/game.h"
#include "server/http_listener.h"
#include "server/server.h"

namespace skins::server::testing {

using Json = nlohmann::json;
using Form = std::vector<std::pair<std::string, std::string>>;

struct Answer {
    int status = 0;  // 0: no answer at all
    std::string body;
    Json json() const {
        Json j = Json::parse(body, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not JSON: " << body;
        return j;
    }
};

struct Player {
    std::string uid, code;
};

class ServerTest : public ::testing::Test {
public:
    int problem_percent = 0;

    void SetUp() override {
        char pattern[] = "/tmp/skins-server-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        start();
    }
    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    void start() {
        Options options;
        options.db_path = db_path();
        options.seed = 7;
        options.clock = &clock;
        options.log_level = platform::LogLevel::Error;
        options.withdrawal_problem_percent = problem_percent;
        options.demo_levers = true;
        options.listen_clock = &listen_clock;
        server_ = std::make_unique<Server>(options);
        auto started = server_->start();
        ASSERT_TRUE(started) << started.error();
    }
    void restart() {
        server_->stop();
        start();
    }
    std::string db_path() const { return dir_ + "/skins.db"; }
    int port() const { return server_->port(); }

    Answer post(const std::string& endpoint, const Form& form) {
        httplib::Client client("127.0.0.1", port());
        httplib::Params params;
        for (const auto& [k, v] : form) params.emplace(k, v);
        auto res = client.Post(("/skins/api/v11/" + endpoint).c_str(), params);
        return res ? Answer{res->status, res->body} : Answer{};
    }
    Answer get(const std::string& path) {
        httplib::Client client("127.0.0.1", port());
        auto res = client.Get(path.c_str());
        return res ? Answer{res->status, res->body} : Answer{};
    }

    Player create() {
        Json user = post("user.php", {{"action", "create"}}).json();
        return {user.value("UID", ""), user.value("Code", "")};
    }
    // An action for the player: UID, code and action first, then the action's own fields.
    Answer act(const Player& p, const std::string& endpoint, const std::string& action, const Form& extra = {}) {
        Form form = {{"UID", p.uid}, {"code", p.code}};
        if (!action.empty()) form.push_back({"action", action});
        form.insert(form.end(), extra.begin(), extra.end());
        return post(endpoint, form);
    }
    Json user(const Player& p) { return act(p, "user.php", "getUserData").json(); }
    double balance(const Player& p) { return std::stod(user(p).value("Balance", "nan")); }

    // Direct writes into the database set up states that would take many requests.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << statement;
        sqlite3_free(error);
        sqlite3_close(db);
    }
    long long sql_number(const std::string& query) {
        sqlite3* db = nullptr;
        sqlite3_open(db_path().c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }
    void set_money(const Player& p, long long cents) {
        sql("UPDATE users SET balance_cents = " + std::to_string(cents) + " WHERE uid = '" + p.uid + "'");
    }
    // Puts one skin of the catalog that fits `slot_kind` ("Pistol", "Knife", ...) into the
    // inventory; returns the item's id.
    std::string grant_skin(const Player& p, const std::string& slot_kind, int nth = 0) {
        long long skin = sql_number("SELECT id FROM skins WHERE slot = '" + slot_kind + "' ORDER BY id LIMIT 1 OFFSET " +
                                    std::to_string(nth));
        sql("INSERT INTO inventory (user_id, skin_id, created_ms) SELECT id, " + std::to_string(skin) +
            ", 0 FROM users WHERE uid = '" + p.uid + "'");
        return std::to_string(sql_number("SELECT MAX(id) FROM inventory"));
    }

    ManualWallClock clock;
    ManualMonotonicClock listen_clock;  // the request deadlines'
    std::string dir_;
    std::unique_ptr<Server> server_;
};

// Everything a player can see of their state, to prove that a refused request changed nothing.
inline Json snapshot(ServerTest& t, const Player& p) {
    Json s;
    s["user"] = t.user(p);
    s["inventory"] = t.act(p, "inventory.php", "").json();
    s["squad"] = t.act(p, "squad.php", "getSquad").json();
    s["withdrawals"] = t.act(p, "user.php", "getWithdrawals").body;
    return s;
}

// The file of an endpoint in the URL ("user.php").
inline const char* endpoint_file(Endpoint e) {
    switch (e) {
        case Endpoint::User: return "user.php";
        case Endpoint::Inventory: return "inventory.php";
        case Endpoint::Preview: return "previewCase.php";
        case Endpoint::Squad: return "squad.php";
        case Endpoint::Quiz: return "quiz.php";
        default: return "?";
    }
}

}  // namespace skins::server::testing
