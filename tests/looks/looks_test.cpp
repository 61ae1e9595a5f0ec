// The standing checks for looks: every screen and modal in its main states, in English and
// Russian, through the real executable against its demo (fixed draws, the demo's fixed
// clock), headless at 1920x1080.
//
// Each script in tests/looks/scripts/ is a list of automation commands (after each input
// the game runs until idle, unless the line says "idle": false; {"cmd":"restart"} starts the
// same player again, {"cmd":"launch","args":[...]} starts it with other server arguments); a line
// {"cmd":"shot","name":"NAME"} there takes the screen at rest (idle), and
//   - compares it, at half size, with tests/looks/goldens/<script>-NAME-<lang>.png under a
//     per-pixel tolerance; on a difference the new picture and a difference picture are
//     written to <build>/looks/ (named in the failure);
//   - runs the layout lint on it (text that does not fit its box, overlapping controls,
//     contrast below 4.5:1, buttons without a collider on the canvas) and fails with the
//     screen, the object and the measured value.
// SKINS_UPDATE_GOLDENS=1 (./dev goldens) writes the goldens instead of comparing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../app/game_process.h"
#include "platform/render/display.h"

namespace skins::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A channel may differ by this much (antialiasing at half size)...
constexpr int kChannelTolerance = 40;
// ...and this share of the pixels may differ by more.
constexpr double kPixelShare = 0.002;

// The test lists its cases before ctest gives it the environment: the source tree it was
// built from, unless SKINS_SOURCE_DIR says otherwise.
fs::path source_dir() {
    const char* dir = std::getenv("SKINS_SOURCE_DIR");
    return dir ? dir : LOOKS_SOURCE_DIR;
}
fs::path output_dir() {
    const char* dir = std::getenv("SKINS_BINARY_DIR");
    return fs::path(dir ? dir : ".") / "looks";
}
bool updating() {
    const char* v = std::getenv("SKINS_UPDATE_GOLDENS");
    return v && *v && std::string(v) != "0";
}

// Half size, each pixel the mean of four: small goldens that still show every text.
platform::Texture half(const platform::Texture& full) {
    platform::Texture out;
    out.width = full.width / 2;
    out.height = full.height / 2;
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += full.rgba[(std::size_t(2 * y + dy) * full.width + 2 * x + dx) * 4 + c];
                out.rgba[(std::size_t(y) * out.width + x) * 4 + c] = std::uint8_t((sum + 2) / 4);
            }
    return out;
}

struct Comparison {
    std::size_t differing = 0;
    platform::Texture diff;  // the golden greyed, the differing pixels in red
};
Comparison compare(const platform::Texture& golden, const platform::Texture& shot) {
    Comparison result;
    result.diff = golden;
    for (std::size_t i = 0; i + 3 < golden.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(golden.rgba[i + c]) - int(shot.rgba[i + c])));
        const std::uint8_t grey =
            std::uint8_t((golden.rgba[i] * 3 + golden.rgba[i + 1] * 6 + golden.rgba[i + 2]) / 10 / 3);
        const bool off = worst > kChannelTolerance;
        result.differing += off ? 1 : 0;
        result.diff.rgba[i] = off ? 255 : grey;
        result.diff.rgba[i + 1] = off ? 0 : grey;
        result.diff.rgba[i + 2] = off ? 0 : grey;
        result.diff.rgba[i + 3] = 255;
    }
    return result;
}

struct Case {
    std::string script;  // file name without ".txt"
    std::string lang;    // "en" or "ru"
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.script << " (" << c.lang << ")"; }
};
std::vector<Case> cases() {
    std::vector<Case> out;
    std::vector<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(source_dir() / "tests/looks/scripts"))
        if (entry.path().extension() == ".txt") scripts.push_back(entry.path().stem().string());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& s : scripts)
        for (const char* lang : {"en", "ru"}) out.push_back({s, lang});
    return out;
}

class Looks : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("skins_looks_" + std::to_string(getpid()) + "_" + GetParam().script + "_" +
                                           GetParam().lang);
        fs::remove_all(dir);
        Launch();
    }
    void Launch() {
        std::vector<std::string> args = server_args;
        for (const std::string a : {"--headless", "--lang", GetParam().lang.c_str(), "--data-dir", dir.c_str(), "--automation"})
            args.push_back(a);
        game = std::make_unique<GameProcess>(args);
        ASSERT_TRUE(game->started());
    }
    // The same player starts again: the session fetches what the levers changed.
    void Restart() {
        game->ask(R"({"cmd":"quit"})");
        EXPECT_EQ(game->wait(), 0);
        Launch();
    }
    void TearDown() override {
        if (game) {
            game->ask(R"({"cmd":"quit"})");
            EXPECT_EQ(game->wait(), 0);
        }
        fs::remove_all(dir);
    }

    // The screen at rest (or as it is, for a motion that runs on: a countdown), compared
    // with its golden and linted.
    void Shot(const std::string& name, bool at_rest) {
        if (at_rest) {
            json idle = game->ask(json{{"cmd", "idle"}, {"max_seconds", 30}});
            EXPECT_TRUE(idle.value("idle", false)) << name << ": the game was still busy";
        }
        const fs::path file = dir / (name + ".png");
        json taken = game->ask(json{{"cmd", "screenshot"}, {"file", file.string()}});
        ASSERT_TRUE(taken.value("ok", false)) << taken.dump();
        auto full = platform::render::read_png(file.string());
        ASSERT_TRUE(full) << full.error();
        ASSERT_EQ(full->width, 1920);
        ASSERT_EQ(full->height, 1080);
        const platform::Texture shot = half(*full);
        const std::string id = GetParam().script + "-" + name + "-" + GetParam().lang;
        const fs::path golden_file = source_dir() / "tests/looks/goldens" / (id + ".png");
        if (updating()) {
            auto written = platform::render::write_png(shot, golden_file.string());
            EXPECT_TRUE(written) << written.error();
        } else {
            auto golden = platform::render::read_png(golden_file.string());
            if (!golden) {
                const fs::path out = output_dir() / (id + ".png");
                (void)platform::render::write_png(shot, out.string());
                ADD_FAILURE() << id << ": no golden " << golden_file << " (new picture: " << out
                              << "; ./dev goldens writes the goldens)";
            } else if (golden->width != shot.width || golden->height != shot.height) {
                ADD_FAILURE() << id << ": the golden is " << golden->width << "x" << golden->height;
            } else {
                Comparison c = compare(*golden, shot);
                const double share = double(c.differing) / (double(shot.width) * shot.height);
                if (share > kPixelShare) {
                    const fs::path out = output_dir() / (id + ".png");
                    const fs::path diff = output_dir() / (id + "-diff.png");
                    (void)platform::render::write_png(shot, out.string());
                    (void)platform::render::write_png(c.diff, diff.string());
                    ADD_FAILURE() << id << ": " << c.differing << " pixels differ from " << golden_file
                                  << " (new picture: " << out << ", difference: " << diff
                                  << "; after a deliberate change ./dev goldens refreshes the goldens)";
                }
            }
        }
        json lint = game->ask(R"({"cmd":"lint"})");
        ASSERT_TRUE(lint.value("ok", false)) << lint.dump();
        for (const json& p : lint.value("problems", json::array()))
            ADD_FAILURE() << id << ": " << p.value("rule", "") << " " << p.value("path", "") << ": "
                          << p.value("value", "");
    }

    fs::path dir;
    std::unique_ptr<GameProcess> game;
    // What the game plays against: the fixed demo, unless a script's "launch" says otherwise.
    std::vector<std::string> server_args{"--demo", "--fixed-demo"};
};

TEST_P(Looks, EveryShotMatchesItsGoldenAndPassesTheLint) {
    std::ifstream in(source_dir() / "tests/looks/scripts" / (GetParam().script + ".txt"));
    ASSERT_TRUE(in) << "no script " << GetParam().script;
    std::string line;
    int shots = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        json command = json::parse(line, nullptr, false);
        ASSERT_FALSE(command.is_discarded()) << "not JSON: " << line;
        if (command.value("cmd", "") == "restart") {
            Restart();
            continue;
        }
        if (command.value("cmd", "") == "launch") {  // the game again, against what "args" name
            server_args = command.value("args", std::vector<std::string>{});
            Restart();
            continue;
        }
        // "idle": false: no waiting for rest before the shot or after the input.
        const bool at_rest = command.value("idle", true);
        command.erase("idle");
        if (command.value("cmd", "") == "shot") {
            Shot(command.value("name", "shot"), at_rest);
            ++shots;
            continue;
        }
        json answer = game->ask(command);
        ASSERT_TRUE(answer.value("ok", false)) << line << " -> " << answer.dump();
        // What an input starts plays out before the next line (as a player waits for it).
        const std::string cmd = command.value("cmd", "");
        if (at_rest && (cmd == "tap" || cmd == "type" || cmd == "slider" || cmd == "pick" || cmd == "key")) {
            json idle = game->ask(json{{"cmd", "idle"}, {"max_seconds", 30}});
            ASSERT_TRUE(idle.value("ok", false)) << idle.dump();
        }
    }
    EXPECT_GT(shots, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Looks, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.script + "_" + info.param.lang;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace skins::testing
