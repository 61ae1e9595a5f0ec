// The random player's own checks, against a stand-in game (stub_game.cpp): a loading overlay
// that never leaves is caught and written as a replay file with its seed, and caught again when
// that file is replayed; a game that behaves gives no finding.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome RunMonkey(const std::string& overlay, const std::string& args) {
    const std::string command = "SKINS_STUB_OVERLAY=" + overlay + " " + SKINS_MONKEY_EXE + " --game " + STUB_GAME_EXE +
                                " " + args + " 2>&1";
    Outcome o;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) o.output.append(buf, n);
    const int status = pclose(p);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MonkeyCheck : public ::testing::Test {
protected:
    fs::path out = fs::temp_directory_path() / ("monkey-test-" + std::to_string(::getpid()));
    ~MonkeyCheck() override { fs::remove_all(out); }
};

TEST_F(MonkeyCheck, AStuckLoadingOverlayIsCaughtAndWrittenWithItsSeed) {
    Outcome found = RunMonkey("stuck", "--seconds 60 --seed 11 --out " + out.string());
    EXPECT_EQ(found.status, 1) << found.output;
    EXPECT_NE(found.output.find("the loading overlay has been up"), std::string::npos) << found.output;
    const fs::path replay = out / "monkey-11.txt";
    ASSERT_TRUE(fs::exists(replay)) << found.output;
    const std::string text = Read(replay);
    EXPECT_EQ(text.rfind("# skins-monkey finding, seed 11\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\n{\"cmd\":\"idle\",\"max_seconds\":20}\n"), std::string::npos);
    EXPECT_NE(text.find("{\"cmd\":\"advance\""), std::string::npos);


    Outcome missing = RunMonkey("stuck", "--replay " + (out / "none.txt").string());
    EXPECT_EQ(missing.status, 2) << missing.output;
}

TEST_F(MonkeyCheck, TheReplayOfAFindingFindsItAgain) {
    Outcome found = RunMonkey("stuck", "--seconds 60 --seed 5 --out " + out.string());
    ASSERT_EQ(found.status, 1) << found.output;
    // The seed comes from the file; the replay's own finding is written beside it.
    Outcome replayed = RunMonkey("stuck", "--replay " + (out / "monkey-5.txt").string() + " --out " + out.string());
    EXPECT_EQ(replayed.status, 1) << replayed.output;
    EXPECT_NE(replayed.output.find("the loading overlay has been up"), std::string::npos) << replayed.output;
    EXPECT_TRUE(fs::exists(out / "monkey-5-replay.txt")) << replayed.output;
}

TEST_F(MonkeyCheck, AGameThatBehavesGivesNoFinding) {
    Outcome clean = RunMonkey("fine", "--seconds 1 --seed 3 --out " + out.string());
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("nothing found"), std::string::npos) << clean.output;
    EXPECT_FALSE(fs::exists(out / "monkey-3.txt"));
}

}  // namespace
