// skins-monkey: the game played by a seeded random player (monkey.h); ./dev monkey runs it.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "monkey.h"

namespace {

// Turns the command line into an Options value and hands it to Run, whose result becomes the exit
// status. The arguments are read in one pass from left to right, so a repeated option keeps its
// last value, and whatever follows -- goes to the game unread. A mistake on the line ends with
// status 2 before any game is started. Whether a game was named is checked after the pass, because
// a build may have supplied a default path.
constexpr const char* kUsage =
    "usage: skins-monkey [--game SKINS] [--seconds N] [--seed N] [--out DIR] [--replay FILE] [--log FILE] [-- GAME ARGS...]\n"
    "  Plays the demo headless with a seeded random player for N seconds of wall time (120) and\n"
    "  fails (status 1) on a crash, a sanitizer report, an unexpected automation error, the\n"
    "  loading overlay up for more than 30 s of game time, the game not idle within 60 s, or\n"
    "  objects piling up; it then writes the commands it sent to DIR/monkey-SEED.txt (out/monkey).\n"
    "  --replay FILE sends a file's commands instead and judges them the same way; --log FILE\n"
    "  writes every command sent, finding or not.\n";

// strtod stops at the first character it cannot use, so the text was a number throughout if it
// stopped at the terminator: "90" passes, "90s" stops at the s and fails. Empty text is tested
// apart, since there it stops at the terminator too.
bool number(std::string_view text, double& out) {
    char* end = nullptr;
    std::string s(text);
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    skins::monkey::Options o;
#ifdef SKINS_EXE_DEFAULT
    // Set before the arguments are read, so --game still overrides it.
    o.game = SKINS_EXE_DEFAULT;
#endif
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Moves i onto the value, so that the loop does not take it for an option next; null when
        // the option ends the line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double n = 0;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--") {
            for (++i; i < argc; ++i) o.game_args.emplace_back(argv[i]);
        } else if (a == "--game") {
            const char* v = value();
            if (!v) return std::cerr << kUsage, 2;
            o.game = v;
        } else if (a == "--out") {
            const char* v = value();
            if (!v) return std::cerr << kUsage, 2;
            o.out = v;
        } else if (a == "--log") {
            const char* v = value();
            if (!v) return std::cerr << kUsage, 2;
            o.log = v;
        } else if (a == "--replay") {
            const char* v = value();
            if (!v) return std::cerr << kUsage, 2;
            o.replay = v;
        } else if (a == "--seconds") {
            const char* v = value();
            if (!v || !number(v, n) || n <= 0) return std::cerr << "skins-monkey: --seconds takes a number above 0\n", 2;
            o.seconds = n;
        } else if (a == "--seed") {
            const char* v = value();
            char* end = nullptr;
            if (!v) return std::cerr << kUsage, 2;
            o.seed = std::strtoull(v, &end, 10);
            if (!end || *end != '\0') return std::cerr << "skins-monkey: --seed takes a whole number\n", 2;
        } else {
            std::cerr << "skins-monkey: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    if (o.game.empty()) return std::cerr << "skins-monkey: --game is needed\n", 2;
    return skins::monkey::Run(o);
}
