#pragma once
// One game through the real `skins` executable with its embedded demo server, for the
// feature end-to-end tests: a fresh data folder per test, and commands that must succeed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game_process.h"

namespace skins::testing {

class GameSession : public ::testing::Test {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("skins_" + std::string(info->test_suite_name()) + "_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        Launch();
    }
    void TearDown() override {
        Quit();
        std::filesystem::remove_all(dir);
    }
    void Launch() {
        game = std::make_unique<GameProcess>(
            std::vector<std::string>{"--demo", "--headless", "--lang", "en", "--data-dir", dir.string(), "--automation"});
        ASSERT_TRUE(game->started());
        Idle();
    }
    void Quit() {
        if (!game) return;
        game->ask(R"({"cmd":"quit"})");
        EXPECT_EQ(game->wait(), 0);
        game.reset();
    }
    // The same player starts again: the session fetches what the levers changed.
    void Restart() {
        Quit();
        Launch();
    }

    json Ask(const json& command) {
        json answer = game->ask(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer;
    }
    void Idle() {
        json idle = Ask({{"cmd", "idle"}, {"max_seconds", 30}});
        EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
    }
    // A tap on the object at the path (or its child number `child`), then idle.
    json Tap(const std::string& path, int child = -1) {
        json command{{"cmd", "tap"}, {"path", path}};
        if (child >= 0) command["child"] = child;
        json answer = Ask(command);
        Idle();
        return answer;
    }
    json State(const std::string& path, int child = -1) {
        json command{{"cmd", "state"}, {"path", path}};
        if (child >= 0) command["child"] = child;
        return Ask(command);
    }
    std::string Text(const std::string& path, int child = -1) {
        return State(path, child).value("plain_text", std::string("<none>"));
    }
    std::size_t Children(const std::string& path) { return State(path).value("children", json::array()).size(); }
    // Shows a section of the side menu anew (it reloads from the server).
    void Show(const std::string& section) {
        Tap("SideMenu/Grid/HomeButton");
        Tap("SideMenu/Grid/" + section + "Button");
    }
    std::string ServerBalance() { return game->player().value("Balance", std::string()); }

    std::filesystem::path dir;
    std::unique_ptr<GameProcess> game;
};

}  // namespace skins::testing
