/*
 * Runs the game as a child process, plays it over a protocol of one JSON command and one JSON
 * answer per line, and decides whether anything went wrong. Run drives it: the player picks a
 * command, the session sends it and waits for the answer, and the judge returns a text when an
 * answer, the overlay, the idle wait or the object count is out of bounds. The first such text is
 * kept as the finding. Finish has to come last, since it ends the process and reads what it left
 * on stderr. Commands are logged as they go out, so a finding can be written as a file that
 * replays them.
 */
#include "monkey.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string_view>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the game
// inherits this process's environment, sanitizer options included.
extern char** environ;

namespace skins::monkey {

using nlohmann::json;
namespace fs = std::filesystem;

// --- the judge -------------------------------------------------------------------------------

namespace {

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The commands that stand for a player's hand. Answer excuses their refusals, so a command added
// here is reported only when the game calls it malformed or unknown.
bool is_input(const std::string& cmd) {
    return cmd == "tap" || cmd == "type" || cmd == "pick" || cmd == "slider" || cmd == "drag" || cmd == "release" ||
           cmd == "wheel";
}

}  // namespace

// Gives nothing for an acceptable answer, else the finding's text. The order matters: a command
// the game did not understand is a finding even for a tap, so that test comes before the one that
// excuses refusals. A line that was not JSON arrives as a discarded value, which is no object and
// fails the first test.
std::optional<std::string> Judge::Answer(const json& command, const json& answer) {
    if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean())
        return "an answer that is not the protocol's: " + answer.dump().substr(0, 300) + " to " + command.dump();
    if (answer["ok"].get<bool>()) return std::nullopt;
    const std::string error = answer.value("error", std::string());
    const std::string cmd = command.value("cmd", std::string());
    if (contains(error, "malformed command") || contains(error, "unknown command"))
        return "the player's command was not understood (" + error + "): " + command.dump();
    if (is_input(cmd)) return std::nullopt;  // a refusal a player's tap, drag or typing can meet
    // Lever draws rarity and kind independently, without knowing whether a skin exists for the
    // pair.
    if (cmd == "demo" && contains(error, "no skin")) return std::nullopt;
    // The menu scene's overlay is not in the quiz scene.
    if (cmd == "state" && command.value("tag", std::string()) == "loading" && contains(error, "no object"))
        return std::nullopt;
    return "an unexpected automation error (" + error + ") for " + command.dump();
}

// Times one unbroken stretch of the overlay: the first active look stores the time and an inactive
// one clears it. With a limit of 30 s, an overlay first seen at 100 s passes at 130 s and is a
// finding at 130.5 s. It knows just the moments it is called at, so an overlay that went down and
// came up again between two calls counts as one stretch.
std::optional<std::string> Judge::Overlay(bool active, double time) {
    if (!active) {
        overlay_since_.reset();
        return std::nullopt;
    }
    if (!overlay_since_) overlay_since_ = time;
    if (time - *overlay_since_ > kOverlayLimit) {
        std::ostringstream out;
        out << "the loading overlay has been up for " << time - *overlay_since_ << " s of game time (since "
            << *overlay_since_ << " s), more than " << kOverlayLimit << " s";
        return out.str();
    }
    return std::nullopt;
}

// A missing "idle" field counts as not idle.
std::optional<std::string> Judge::Idle(const json& answer) {
    if (answer.value("idle", false)) return std::nullopt;
    std::ostringstream out;
    out << "the game did not become idle within " << kIdleLimit << " s of game time (at " << answer.value("time", 0.0)
        << " s)";
    return out.str();
}

// Compares with the fewest objects seen for the same data, not with the last count, so slow growth
// adds up. If the slack were 10, counts of 100, 108 and 116 would give a finding at the third,
// though no single step exceeds 10. A lower count lowers the base, and data not seen before starts
// a base of its own.
std::optional<std::string> Judge::Count(long objects, const std::string& data) {
    for (auto& [seen, fewest] : fewest_) {
        if (seen != data) continue;
        if (objects > fewest + kObjectSlack) {
            std::ostringstream out;
            out << "the menu scene holds " << objects << " objects where it held " << fewest
                << " for the same data (" << data << ")";
            return out.str();
        }
        fewest = std::min(fewest, objects);
        return std::nullopt;
    }
    fewest_.emplace_back(data, objects);
    return std::nullopt;
}

// The marks are tried in list order, so with several in the text the earlier mark in the list
// wins, wherever it stands.
std::optional<std::string> Judge::SanitizerReport(const std::string& text) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: AddressSanitizer", "AddressSanitizer:DEADLYSIGNAL"}) {
        auto at = text.find(mark);
        if (at == std::string::npos) continue;
        // Goes back to the start of the line, because an undefined-behaviour report puts its
        // source position before "runtime error:". On the text's first line there is no newline to
        // find, hence the 0.
        auto begin = text.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        return "a sanitizer report: " + text.substr(begin, 400);
    }
    return std::nullopt;
}

// --- the game as a child process -------------------------------------------------------------

namespace {

// Owns the child process and this side's ends of its two pipes: commands go out through in_,
// answers come back through out_. The child's stderr goes to a file, so reports cannot mix with
// the answers. Copying is barred because the destructor closes the descriptors and kills the
// child.
class Game {
public:
    Game(const std::string& exe, std::vector<std::string> args, const std::string& stderr_file) {
        int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
        // Close-on-exec keeps this side's ends out of the child. If the child held the write end
        // of its own input, closing in_ would not give it an end of file. The copies made on 0 and
        // 1 below do not carry the flag, so they survive the exec.
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program's path becomes argv[0]. It has to go in before the pointers are collected,
        // since inserting moves the strings.
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The child has its own copies of these ends. While this process kept the write end of the
        // answers' pipe open, the child's death would not show as an end of file in read_line.
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        signal(SIGPIPE, SIG_IGN);  // a game that died is told by its closed output, not by a signal here
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game() {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        // Once finish has reaped the child, its pid may belong to another process, so exited_
        // keeps the kill away from it. Otherwise the wait after the kill leaves no zombie.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    void send(const std::string& line) {
        // The newline ends the command. JSON escapes line breaks inside strings, so typed text
        // such as "line\nbreak" still travels as one line.
        std::string l = line + "\n";
        if (in_ >= 0 && write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) closed_ = true;
    }
    // The next line; nullopt at the end of its output (or past the wall-time bound: a hang).
    std::optional<std::string> read_line(double seconds, bool& hung) {
        // Tells the two empty results apart: true when the deadline passed, false when the output
        // ended or could not be read.
        hung = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (true) {
            // One read may bring part of a line or several lines, so a complete line already in
            // the buffer is served first and the rest waits for the next call.
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                hung = true;
                return std::nullopt;
            }
            pollfd p{out_, POLLIN, 0};
            // Waits a second at most per turn; on a timeout the loop goes back to look at the
            // deadline. The cap also keeps the value within poll's int.
            int ready = poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
            if (ready < 0) return std::nullopt;
            if (ready == 0) continue;
            char chunk[65536];
            ssize_t n = read(out_, chunk, sizeof chunk);
            // 0 is the end of the output. Text without its newline stays in the buffer and is not
            // returned.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Closes its input and waits up to `seconds` for it to exit: its status (-1: killed by a
    // signal or not exited in time, then killed).
    int finish(double seconds, std::string& how) {
        // The end of its input is the game's cue to leave. Setting in_ to -1 keeps the destructor
        // from closing the same number again, which may have been reused by then.
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        int status = 0;
        while (true) {
            // WNOHANG returns at once while the child still runs, so the deadline can be checked
            // between the 20 ms sleeps. A blocking wait would have no bound.
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // This wait may block, as SIGKILL cannot be ignored. It is needed to reap the
                // child before exited_ is set.
                waitpid(pid_, &status, 0);
                exited_ = true;
                how = "it did not exit within " + std::to_string(int(seconds)) + " s of its input's end";
                return -1;
            }
            usleep(20000);
        }
        exited_ = true;
        if (WIFSIGNALED(status)) {
            how = std::string("killed by signal ") + strsignal(WTERMSIG(status));
            return -1;
        }
        // An ordinary exit leaves how empty, whatever the status; Finish picks its wording by
        // that.
        return WEXITSTATUS(status);
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool exited_ = false;
    bool closed_ = false;
    std::string buffer_;
};

// A file that cannot be opened gives an empty text.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// --- the random player -----------------------------------------------------------------------

// What a tap, a drag or typing may aim at, from the last look at the scene.
struct Target {
    json address;  // {"path": parent, "child": i}, or {"path": name} at the top
    std::vector<std::string> components;
    bool has(std::string_view c) const {
        for (const auto& x : components)
            if (x == c) return true;
        return false;
    }
};

// Chooses the commands from one seeded generator and the last look at the scene. Adding, removing
// or reordering a draw changes the choices after it for the same seed. They also depend on what
// the game showed and on how many turns fitted into the wall time, so a replay sends the logged
// commands and does not draw them again.
class Player {
public:
    explicit Player(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t next() { return rng_(); }
    // 0 .. n - 1
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(rng_() % n); }
    // The top 53 bits of a draw, as many as a double holds exactly, over 2^53 make a fraction from
    // 0 to just under 1. For between(-960, 960) a fraction of 0.75 gives 480.
    double between(double lo, double hi) { return lo + (hi - lo) * double(rng_() >> 11) / double(1ull << 53); }
    bool chance(double p) { return between(0, 1) < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

    // Every active object of the scene from a full tree answer, addressed by parent path and
    // index (names repeat among grid cells; a path finds only the first).
    void Look(const json& tree) {
        // The old targets go first, since their child indexes may point at other objects by now.
        // The section goes too, or a scene without sections would keep the last one.
        targets_.clear();
        section_.clear();
        scene_objects_ = 0;
        walk(tree, "", true);
    }
    long objects() const { return scene_objects_; }

    // A refused tap's answer: what covered the object is the likely next thing to tap (a
    // modal's button, the dimmer), as a player taps what is in the way.
    void Refused(const json& answer) {
        if (answer.contains("covered_by") && answer["covered_by"].is_string())
            in_the_way_ = answer["covered_by"].get<std::string>();
    }

    // One roll runs down a ladder of thresholds, and the gap between two of them is that action's
    // share. An action with nothing to aim at falls through to the next test that fits: with
    // neither sliders nor popups in sight, a roll of 0.74 ends as the tap on a category, and a
    // roll of 0.1 without tap targets becomes a tap at a random point.
    json NextAction() {
        if (in_the_way_ && chance(0.5)) {
            json c = {{"cmd", "tap"}, {"path", *in_the_way_}};
            in_the_way_.reset();
            return c;
        }
        // Forgotten even when the chance went the other way, so what was in the way is tried right
        // after the refusal or not at all.
        in_the_way_.reset();
        std::vector<const Target*> taps, buttons, shown, inputs, sliders, popups;
        for (const auto& t : targets_) {
            if (t.has("Button") || t.has("BoxCollider")) taps.push_back(&t);
            if (t.has("Button")) buttons.push_back(&t);
            // A prefix test on the parent's path: with "Sections/Shop" on screen, a button under
            // "Sections/Shop/View/Grid" counts as shown.
            if (t.has("Button") && !section_.empty() && t.address.value("path", std::string()).rfind(section_, 0) == 0)
                shown.push_back(&t);
            if (t.has("TextInput")) inputs.push_back(&t);
            if (t.has("Slider")) sliders.push_back(&t);
            if (t.has("PopupList")) popups.push_back(&t);
        }
        const double roll = between(0, 1);
        // With all three lists filled, half of these taps go to the shown section's buttons, 30%
        // (0.5 x 0.6) to a button from the whole scene and 20% to anything that can be tapped.
        if (roll < 0.40 && !taps.empty()) {
            // Mostly the buttons of the section on screen, as a player's eye goes to them.
            const Target* aim = !shown.empty() && chance(0.5)    ? pick(shown)
                                : !buttons.empty() && chance(0.6) ? pick(buttons)
                                                                  : pick(taps);
            json c = aim->address;
            c["cmd"] = "tap";
            if (chance(0.2)) {  // the object, and a point to fall back on
                c["x"] = between(-960, 960);
                c["y"] = between(-540, 540);
            }
            return c;
        }
        if (roll < 0.52) return {{"cmd", "tap"}, {"x", between(-960, 960)}, {"y", between(-540, 540)}};
        if (roll < 0.60) {
            json c = {{"cmd", "drag"}, {"x", between(-900, 900)}, {"y", between(-500, 500)},
                      {"dx", between(-700, 700)}, {"dy", between(-500, 500)}};
            if (chance(0.2)) c["release"] = false;  // a finger held down, the next command goes on
            return c;
        }
        if (roll < 0.62) return {{"cmd", "release"}};
        if (roll < 0.66)
            return {{"cmd", "wheel"}, {"x", between(-900, 900)}, {"y", between(-500, 500)},
                    {"notches_x", between(-3, 3)}, {"notches_y", between(-4, 4)}};
        if (roll < 0.72 && !inputs.empty()) {
            json c = pick(inputs)->address;
            c["cmd"] = "type";
            c["text"] = Text();
            c["submit"] = chance(0.3);
            if (chance(0.2)) c["replace"] = false;
            return c;
        }
        if (roll < 0.75 && !sliders.empty()) {
            json c = pick(sliders)->address;
            c["cmd"] = "slider";
            // Three times in ten a multiple of 1/8, with 0 and 1 among them. The plain draw would
            // hardly hit either end exactly.
            c["value"] = chance(0.3) ? double(below(9)) / 8.0 : between(0, 1);
            return c;
        }
        if (roll < 0.78 && !popups.empty()) {  // the language and the picture quality
            json c = pick(popups)->address;
            c["cmd"] = "pick";
            // The list's length is not looked at. An index the game refuses is no finding, as pick
            // is an input command.
            c["index"] = below(3);
            return c;
        }
        if (roll < 0.785) return {{"cmd", "tap"}, {"tag", "category"}};  // the quiz
        if (roll < 0.86) return Lever();
        if (roll < 0.88) return {{"cmd", "advance"}, {"seconds", between(1, 8)}};
        // A side menu section, the way a player mostly moves.
        static const std::vector<std::string> sections = {"Home", "Squad", "Inventory", "Shop", "Roulette",
                                                          "Withdrawals", "Promo"};
        // Takes the rolls from 0.88 up, without checking that the menu is in the last look; a
        // refused tap is excused by the judge.
        return {{"cmd", "tap"}, {"path", "SideMenu/Grid/" + pick(sections) + "Button"}};
    }

    // Six equally likely kinds of text, chosen to strain different things: printable ASCII,
    // Cyrillic, characters outside the basic plane or joined from several code points, great
    // length, control characters, and entries a real player might make.
    std::string Text() {
        switch (below(6)) {
            case 0: {
                std::string s;
                // A space plus 0 to 94 covers codes 32 to 126, the printable ASCII. The length is
                // drawn once, in the initialiser; drawn in the condition it would change at each
                // turn.
                for (std::size_t i = 0, n = 1 + below(24); i < n; ++i) s += char(' ' + below(95));
                return s;
            }
            case 1: return pick(std::vector<std::string>{"Привет", "ПРОМОКОД", "ёжик в тумане", "Щ"});
            case 2: return pick(std::vector<std::string>{"😀", "🎉🔥 code", "👍🏽", "日本語"});
            case 3: return std::string(2000, char('a' + below(26)));
            case 4: return pick(std::vector<std::string>{"\t", "line\nbreak", "\r\n", "\x01\x02\x7f", "a\x1b[31mb"});
            default:
                return pick(std::vector<std::string>{"https://trade.example/offer?partner=4242&token=Tok_en-42",
                                                     "FRIEND1", "", " "});
        }
    }

    // These commands change the demo's data instead of touching the screen. Apart from a skin that
    // does not exist, a refusal here is a finding, so a value added to these lists must be one the
    // game accepts.
    json Lever() {
        switch (below(8)) {
            case 0: {
                static const std::vector<double> amounts = {0.01, 5, 100, 12345.5, 23216110, 100000000};
                return {{"cmd", "demo"}, {"lever", "money"}, {"amount", pick(amounts)}};
            }
            case 1: return {{"cmd", "demo"}, {"lever", "credits"}, {"amount", 1 + long(below(5000))}};
            case 2: return {{"cmd", "demo"}, {"lever", "experience"}, {"amount", 1 + long(below(2000))}};
            case 3: {
                static const std::vector<std::string> rarities = {"common", "uncommon", "rare", "mythical",
                                                                  "legendary", "ancient", "unusual"};
                static const std::vector<std::string> kinds = {"Pistol", "Rifle", "Smg", "Heavy", "Sniper", "Gloves", "Knife"};
                json c = {{"cmd", "demo"}, {"lever", "skin"}};
                // Each filter is left out four times in ten, so about 16 in 100 of these commands
                // name neither rarity nor kind.
                if (chance(0.6)) c["rarity"] = pick(rarities);
                if (chance(0.6)) c["kind"] = pick(kinds);
                return c;
            }
            case 4: {
                static const std::vector<std::string> states = {"CREATED", "TRADING", "DECLINED", "RESOLVED", "PROBLEMS"};
                return {{"cmd", "demo"}, {"lever", "withdrawals"}, {"status", pick(states)}, {"count", 1 + long(below(3))}};
            }
            case 5: return {{"cmd", "demo"}, {"lever", "problem_chance"}, {"percent", long(below(101))}};
            case 6: return {{"cmd", "demo"}, {"lever", "clock"}, {"seconds", 60 + long(below(86400))}};
            default: return {{"cmd", "demo"}, {"lever", "player"}};
        }
    }

    // Game time to let pass after an action: often a moment (a second tap at once, a
    // section left while its request runs), sometimes long enough for the answers.
    double Pause() { return chance(0.5) ? between(0.02, 0.3) : between(0.3, 2.0); }

private:
    std::mt19937_64 rng_;
    std::optional<std::string> in_the_way_;
    std::string section_;  // "Sections/<Name>" on screen at the last look ("" in the quiz)
    std::vector<Target> targets_;
    // Counts each node walked, the root and inactive objects included; Checkpoint hands it to the
    // judge.
    long scene_objects_ = 0;

    // Goes into inactive branches as well, because the count needs them. The active flag is
    // combined on the way down, so an object marked active under an inactive parent does not
    // become a target.
    void walk(const json& node, const std::string& path, bool active) {
        ++scene_objects_;
        if (!node.contains("children")) return;
        const auto& children = node["children"];
        for (std::size_t i = 0; i < children.size(); ++i) {
            const json& child = children[i];
            const std::string name = child.value("name", std::string());
            const bool child_active = active && child.value("active", false);
            if (child_active && path == "Sections") section_ = "Sections/" + name;
            if (child_active) {
                Target t;
                // The root's children have no parent path and are addressed by name. Deeper ones
                // use the index: the third child of Sections/Shop/Grid becomes path
                // "Sections/Shop/Grid" with child 2.
                t.address = path.empty() ? json{{"path", name}} : json{{"path", path}, {"child", i}};
                t.components = child.value("components", std::vector<std::string>{});
                targets_.push_back(std::move(t));
            }
            walk(child, path.empty() ? name : path + "/" + name, child_active);
        }
    }
};

// --- the session -----------------------------------------------------------------------------

class Session {
public:
    Session(const Options& o, std::string data_dir)
        : options_(o), data_dir_(std::move(data_dir)), stderr_file_(data_dir_ + "/game-stderr.txt") {}

    bool Start() {
        // ReadReplay strips these fixed arguments from a replay file's header. One added here must
        // be stripped there too, or a replay would pass it twice.
        args_ = {"--demo", "--headless", "--automation", "--data-dir", data_dir_};
        for (const auto& a : options_.game_args) args_.push_back(a);
        game_ = std::make_unique<Game>(options_.game, args_, stderr_file_);
        return game_->started();
    }

    // Sends a command, judges its answer; nullopt when a finding ends the session.
    std::optional<json> Ask(const json& command) {
        const std::string line = command.dump();
        // Logged before it is sent, so a command that brings the game down is in the replay file
        // too.
        log_.push_back(line);
        game_->send(line);
        bool hung = false;
        // Generous: one command is at most an hour of game time, and the sanitizer build is slow.
        auto answer_line = game_->read_line(600, hung);
        if (!answer_line) {
            if (hung) {
                Find("no answer within 600 s (the game hangs) to " + line);
            } else {
                // What the game said last on its way out (a crash report, a start that failed).
                std::string said = read_file(stderr_file_);
                if (said.size() > 600) said = "..." + said.substr(said.size() - 600);
                Find("the game ended (a crash?) at " + line + (said.empty() ? "" : "\nits last words: " + said));
            }
            return std::nullopt;
        }
        // Parsing without exceptions turns a broken line into a discarded value, which the judge
        // reports as a finding.
        json answer = json::parse(*answer_line, nullptr, false);
        if (auto f = judge_.Answer(command, answer)) {
            Find(*f);
            return std::nullopt;
        }
        // Kept from whichever answer carries a time; the overlay check measures by it.
        if (answer.contains("time") && answer["time"].is_number()) time_ = answer["time"].get<double>();
        const std::string cmd = command.value("cmd", std::string());
        // Demo commands are tallied per lever, as "demo money". Refusals that reach this point are
        // the ones the judge excused.
        auto& tally = tally_[cmd == "demo" ? "demo " + command.value("lever", std::string()) : cmd];
        tally.first += 1;
        if (!answer.value("ok", false)) tally.second += 1;
        if (cmd == "scene") scenes_[answer.value("name", std::string())] += 1;
        return answer;
    }

    // Like the other checks, returns false once a finding is recorded, which tells the caller to
    // stop. The question has to come before the judging, since its answer also refreshes time_.
    bool CheckOverlay() {
        auto state = Ask({{"cmd", "state"}, {"tag", "loading"}});
        if (!state) return false;
        // The quiz scene has no overlay: it is not up there (and the menu scene's next one
        // is a new one).
        const bool active = state->value("ok", false) && state->value("active", false);
        if (auto f = judge_.Overlay(active, time_)) return Find(*f), false;
        return true;
    }

    bool CheckIdle() {
        // The same limit is quoted in the finding's text. The overlay is looked at afterwards
        // because the wait may have moved game time on.
        auto idle = Ask({{"cmd", "idle"}, {"max_seconds", kIdleLimit}});
        if (!idle) return false;
        if (auto f = judge_.Idle(*idle)) return Find(*f), false;
        return CheckOverlay();
    }

    bool CheckSanitizer() {
        // Reads the whole file again at each call, so the cost grows with what the game has
        // written; Run spaces these calls out.
        if (auto f = Judge::SanitizerReport(read_file(stderr_file_))) return Find(*f), false;
        return true;
    }

    // Every section shown once and idle after each, then the scene counted against the data.
    bool Checkpoint(Player& player) {
        auto scene = Ask({{"cmd", "scene"}});
        if (!scene) return false;
        // Sections and their counts belong to the scene of this name. In another scene the
        // checkpoint passes without counting.
        if (scene->value("name", std::string()) != "Categories") return true;
        // The fixed order ends on Home, so the objects are counted with the same section on screen
        // each time.
        for (const char* s : {"Squad", "Inventory", "Shop", "Roulette", "Withdrawals", "Promo", "Home"}) {
            if (!Ask({{"cmd", "tap"}, {"path", std::string("SideMenu/Grid/") + s + "Button"}, {"force", true}}))
                return false;
            if (!CheckIdle()) return false;
            // Idle, so every answer is in: a screen still saying it loads will say so for good.
            auto shown = Ask({{"cmd", "tree"}, {"active_only", true}});
            if (!shown) return false;
            if (auto dead = LoadingText((*shown)["tree"], ""))
                return Find(std::string("a dead \"Loading...\" once idle, in ") + s + ": " + *dead), false;
        }
        auto who = Ask({{"cmd", "demo"}, {"lever", "player"}});
        if (!who) return false;
        // The full tree this time, since the count must include inactive objects. Look takes the
        // count and also gives the player fresh targets.
        auto tree = Ask({{"cmd", "tree"}});
        if (!tree) return false;
        player.Look((*tree)["tree"]);
        const json p = who->value("player", json::object());
        // The withdrawals are counted as listed (the real case openings make them too, and no
        // lever reads them back); the skins as the server holds them.
        const std::string data = "skins " + p.value("Skins", std::string("?")) + ", withdrawals listed " +
                                 std::to_string(Children((*tree)["tree"], {"Sections", "Withdrawals", "View", "Grid"}));
        // The text serves as the key under which counts are compared: a scene with "skins 12,
        // withdrawals listed 3" is measured against earlier ones with the same two numbers, so
        // growth that comes with more data is no finding.
        if (auto f = judge_.Count(player.objects(), data)) return Find(*f), false;
        return true;
    }

    // The first label of an active_only tree that says it is loading, but the overlay's own.
    static std::optional<std::string> LoadingText(const json& node, const std::string& path) {
        const std::string text = node.value("text", std::string());
        // The prefix leaves out whatever lies under a top-level object whose name begins with
        // "Loading". Both languages are tried because the game can start in either.
        if (path.rfind("Loading", 0) != 0 &&
            (text.find("Loading...") != std::string::npos || text.find("Загрузка...") != std::string::npos))
            return path + " \"" + text + "\"";
        if (node.contains("children"))
            for (const auto& child : node["children"]) {
                const std::string name = child.value("name", std::string());
                if (auto found = LoadingText(child, path.empty() ? name : path + "/" + name)) return found;
            }
        return std::nullopt;
    }

    // The number of children of the node at that path of a tree answer (0 when there is none).
    static long Children(const json& tree, std::initializer_list<const char*> path) {
        // Goes down one name at a time and takes the first child of that name.
        const json* node = &tree;
        for (const char* name : path) {
            const json* next = nullptr;
            if (node->contains("children"))
                for (const auto& child : (*node)["children"])
                    if (child.value("name", std::string()) == name) {
                        next = &child;
                        break;
                    }
            if (!next) return 0;
            node = next;
        }
        // A node that carries no list of children may still give their number as child_count.
        return node->contains("children") ? long((*node)["children"].size()) : node->value("child_count", 0L);
    }

    // Quits the game and judges how it ended.
    bool Finish() {
        // With a finding already made, the game may be dead or hung, so it is not asked to quit;
        // finish closes its input and waits. The answer to quit is read but not judged, as the
        // exit status decides.
        if (!finding_) {
            log_.push_back(R"({"cmd":"quit"})");
            game_->send(R"({"cmd":"quit"})");
            bool hung = false;
            game_->read_line(60, hung);
        }
        std::string how;
        // Must come before stderr is read below: LeakSanitizer writes its report while the process
        // exits.
        const int status = game_->finish(120, how);
        if (!finding_ && status != 0)
            Find(how.empty() ? "the game exited with status " + std::to_string(status) : "the game " + how);
        // A report after a normal exit becomes the finding itself. If there is one already, such
        // as a bad exit status, the report is appended to it.
        if (!finding_) CheckSanitizer();
        else if (auto report = Judge::SanitizerReport(read_file(stderr_file_)))
            *finding_ += "\n" + *report;
        return !finding_;
    }

    bool Find(const std::string& what) {
        // The first finding stays and a later one is dropped, so the message names what went wrong
        // first.
        if (!finding_) finding_ = what;
        return false;
    }
    const std::optional<std::string>& finding() const { return finding_; }
    const std::vector<std::string>& log() const { return log_; }
    const std::vector<std::string>& args() const { return args_; }
    const std::string& stderr_file() const { return stderr_file_; }

private:
    // A reference, so the Options must outlive the session, as Run's local copy does.
    const Options& options_;
    // The order counts: members are initialised as declared, and stderr_file_ is built from
    // data_dir_.
    std::string data_dir_, stderr_file_;
    std::vector<std::string> args_;
    std::unique_ptr<Game> game_;
    Judge judge_;
    std::vector<std::string> log_;
    std::optional<std::string> finding_;
    double time_ = 0;
    std::map<std::string, std::pair<long, long>> tally_;  // per command: sent, refused
    std::map<std::string, long> scenes_;

public:
    // What was sent, and how much of it was refused: "tap 1200 (310 refused), ...".
    std::string Tally() const {
        std::string out;
        for (const auto& [cmd, t] : tally_) {
            if (!out.empty()) out += ", ";
            out += cmd + " " + std::to_string(t.first);
            if (t.second) out += " (" + std::to_string(t.second) + " refused)";
        }
        return out + "; game time " + std::to_string(long(time_)) + " s";
    }
};

std::string WriteReplay(const Options& o, const Session& s) {
    fs::create_directories(o.out);
    // A replay's own finding goes beside, never over, the file replayed.
    const std::string file = o.out + "/monkey-" + std::to_string(o.seed) + (o.replay ? "-replay" : "") + ".txt";
    std::ofstream out(file);
    out << "# skins-monkey finding, seed " << o.seed << "\n";
    // Needs a finding, which is read without a check; Run comes here only after Finish returned
    // false.
    std::istringstream what(*s.finding());
    // A finding can span several lines, with the game's last words for one. Each gets its own #,
    // or ReadReplay would try to read it as a command.
    for (std::string line; std::getline(what, line);) out << "# " << line << "\n";
    out << "# game arguments:";
    // The temporary folder is known by "monkey-data", part of the pattern in Run, so the two must
    // change together. DIR stands in its place because a replay makes a folder of its own.
    for (const auto& a : s.args()) out << " " << (a.find("monkey-data") != std::string::npos ? "DIR" : a);
    out << "\n# replay: skins-monkey --game build-test/app/skins/skins --replay " << file << "\n";
    out << "#     or: build-test/app/skins/skins --demo --headless --automation --data-dir DIR < " << file << "\n";
    for (const auto& line : s.log()) out << line << "\n";
    return file;
}

// A replay file's commands, and the game arguments its header gives (the data folder apart).
std::vector<json> ReadReplay(const std::string& file, std::vector<std::string>& game_args, std::uint64_t& seed) {
    std::vector<json> commands;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kHead = "# skins-monkey finding, seed ";
        if (line.rfind(kHead, 0) == 0) {
            // Replaces the seed from the command line, so the messages and the "-replay" file
            // carry the seed of the original finding.
            seed = std::strtoull(line.c_str() + kHead.size(), nullptr, 10);
            continue;
        }
        if (line.rfind("# game arguments:", 0) == 0) {
            // 17 is the length of "# game arguments:".
            std::istringstream words(line.substr(17));
            std::vector<std::string> all;
            for (std::string w; words >> w;) all.push_back(w);
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (all[i] == "--demo" || all[i] == "--headless" || all[i] == "--automation") continue;
                if (all[i] == "--data-dir") {
                    // Skips the folder after --data-dir as well; left in, DIR would reach the game
                    // as an argument.
                    ++i;
                    continue;
                }
                game_args.push_back(all[i]);
            }
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        json c = json::parse(line, nullptr, false);
        // A line that is no JSON object is passed over. A quit is left out because it would end
        // the game before the closing checks, and Finish sends its own.
        if (c.is_object() && c.value("cmd", std::string()) != "quit") commands.push_back(std::move(c));
    }
    return commands;
}

}  // namespace

// Returns 0 when nothing was found, 1 for a finding and 2 when the play could not begin. It works
// on a copy because a replay file changes the seed and may supply the game's arguments.
int Run(const Options& given) {
    Options o = given;
    std::vector<json> replay;
    if (o.replay) {
        if (!fs::is_regular_file(*o.replay)) {
            std::cerr << "skins-monkey: no replay file " << *o.replay << "\n";
            return 2;
        }
        std::vector<std::string> header_args;
        replay = ReadReplay(*o.replay, header_args, o.seed);
        // Arguments given on the command line replace the header's; the two are not merged.
        if (o.game_args.empty()) o.game_args = header_args;
    }
    // The seed picks the language the game starts in (the player switches it too).
    if (!o.replay && o.game_args.empty()) o.game_args = {"--lang", o.seed % 2 ? "ru" : "en"};
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/monkey-data-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::cerr << "skins-monkey: no data folder: " << std::strerror(errno) << "\n";
        return 2;
    }
    const std::string data_dir = made;
    Session s(o, data_dir);
    if (!s.Start()) {
        std::cerr << "skins-monkey: could not start " << o.game << "\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Player player(o.seed);
    long actions = 0;

    // Gives the game time to settle before the first action. Just an answer is required: not being
    // idle after these 20 s is no finding yet.
    bool going = bool(s.Ask({{"cmd", "idle"}, {"max_seconds", 20}}));
    if (o.replay) {
        for (std::size_t i = 0; going && i < replay.size(); ++i) {
            auto answer = s.Ask(replay[i]);
            // The remainder is 19 for the 20th command, the 40th and so on, which is when stderr
            // is read. After a failed answer nothing more is asked here.
            going = answer && s.CheckOverlay() && (i % 20 != 19 || s.CheckSanitizer());
            ++actions;
        }
        if (going) going = s.CheckIdle();
    } else {
        // Comes before the first action because, in the menu scene, it gives the player its first
        // targets and sets the base for the object count.
        if (going) going = s.Checkpoint(player);
        while (going && elapsed() < o.seconds) {
            ++actions;
            json command = player.NextAction();
            auto answer = s.Ask(command);
            if (!answer) break;
            const std::string cmd = command.value("cmd", std::string());
            if (cmd == "tap" && !answer->value("ok", false)) player.Refused(*answer);
            // Now and then the next action comes in the same frame: a double tap, a section left
            // before its request is answered.
            const bool at_once = player.chance(0.3);
            // No pause after advance, which has moved the time itself, nor after a drag that keeps
            // the finger down, so that the next command meets it still held. NextAction sets
            // "release" on a drag just to say false, so its presence is enough.
            if (!at_once && cmd != "advance" && !(cmd == "drag" && command.contains("release"))) {
                auto moved = s.Ask({{"cmd", "advance"}, {"seconds", player.Pause()}});
                if (!moved) break;
            }
            going = s.CheckOverlay();
            // The idle check stands before the look, so at action 50, where both fall due, the
            // player sees a settled scene.
            if (going && actions % 25 == 0) going = s.CheckIdle() && s.CheckSanitizer();
            if (going && actions % 10 == 0) {
                // A fresh look at what is on screen to aim at.
                auto tree = s.Ask({{"cmd", "tree"}});
                going = bool(tree);
                if (going) player.Look((*tree)["tree"]);
            }
            if (going && actions % 120 == 0) going = s.Checkpoint(player);
        }
        if (going) going = s.CheckIdle() && s.Checkpoint(player);
    }
    // Called however the play stopped, since the exit itself can still bring a finding. The log is
    // written after it and so includes the quit.
    const bool clean = s.Finish();
    if (o.log) {
        std::ofstream out(*o.log);
        for (const auto& line : s.log()) out << line << "\n";
    }
    if (clean) {
        if (!o.quiet)
            std::cout << "skins-monkey: seed " << o.seed << ", " << actions << " actions in " << int(elapsed())
                      << " s: nothing found\n  sent: " << s.Tally() << "\n";
        // With an error code, remove_all reports a failed deletion without throwing, so a leftover
        // folder does not change the result. After a finding the folder is kept for inspection.
        std::error_code ec;
        fs::remove_all(data_dir, ec);
        return 0;
    }
    const std::string file = WriteReplay(o, s);
    std::cout << "skins-monkey: FOUND (seed " << o.seed << ", after " << actions << " actions): " << *s.finding()
              << "\n  replay file: " << file << "\n  the game's data folder (log.txt, game-stderr.txt): " << data_dir
              << "\n";
    return 1;
}

}  // namespace skins::monkey
