#pragma once
// The random player: the game run headless with --automation as a child process, played by a
// seeded random player (taps by object and by point, drags, the wheel, typing, sliders, popup
// lists, the quiz, the demo levers) that judges every answer and the game's state:
//
//   - a crash (the game's output ends, or it exits other than by "quit", or with an error code);
//   - a sanitizer report on the game's standard error;
//   - an automation error that is not an expected refusal (see Judge::Answer);
//   - the loading overlay active for more than kOverlayLimit seconds of game time;
//   - "idle" not reached within kIdleLimit seconds of game time;
//   - the object count growing while the data it shows does not (Judge::Count);
//   - a "Loading..." still on a section once the game is idle (every answer is in).
//
// On a finding it writes the command log as a file the game replays (skins --automation <
// FILE, or skins-monkey --replay FILE, which judges the replay the same way), with the seed
// in its first lines, and answers 1. docs/automation.md says how to replay one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace skins::monkey {

inline constexpr double kOverlayLimit = 30.0;  // game seconds the loading overlay may stay
inline constexpr double kIdleLimit = 60.0;     // game seconds "idle" may take
// Objects a checkpoint may show above the fewest seen for the same data (the case contents
// and the reveal row differ from case to case).
inline constexpr long kObjectSlack = 400;

struct Options {
    std::string game;                 // the skins executable
    double seconds = 120;             // wall time of play
    std::uint64_t seed = 1;
    std::string out = "out/monkey";   // where a finding's replay file goes
    std::optional<std::string> replay;  // a command file to replay instead of random play
    std::vector<std::string> game_args;  // extra arguments for the game (say --lang ru)
    bool quiet = false;
    std::optional<std::string> log;  // every command sent goes here too, finding or not
};

// What the game showed or answered, judged as it comes. Each method answers a finding (a
// text saying what went wrong) or nothing.
class Judge {
public:
    // An answer to a command. Input commands (tap, type, pick, slider, drag, release, wheel)
    // may be refused ("ok": false with a reason: a covered control, an object that is not
    // there any more): expected. A malformed or unknown command, an observer's failure
    // (advance, idle, tree, scene, ...) or a lever refused for anything but a skin the
    // catalogue lacks is not.
    std::optional<std::string> Answer(const nlohmann::json& command, const nlohmann::json& answer);
    // The loading overlay's state at a game time.
    std::optional<std::string> Overlay(bool active, double time);
    // The answer of {"cmd":"idle","max_seconds":kIdleLimit}.
    std::optional<std::string> Idle(const nlohmann::json& answer);
    // Objects in the menu scene at a checkpoint (every section shown once, then Home), and a
    // text standing for the data they show (the skins the server holds, the withdrawals
    // listed): for the same data the count must not grow past the fewest seen + kObjectSlack.
    std::optional<std::string> Count(long objects, const std::string& data);
    // Standard error of the game so far.
    static std::optional<std::string> SanitizerReport(const std::string& stderr_text);

private:
    std::optional<double> overlay_since_;
    std::vector<std::pair<std::string, long>> fewest_;  // per data: the fewest objects seen
};

// Plays (or replays) and judges; 0 when nothing was found, 1 on a finding, 2 when the game
// could not be started.
int Run(const Options& options);

}  // namespace skins::monkey
