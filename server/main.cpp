// skins-server: the demo game server on its own. Prints its base URL as the first line of
// standard output, serves until SIGINT or SIGTERM, then stops cleanly.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "server/clock.h"
#include "server/server.h"

#ifndef SKINS_VERSION
// Runs the demo server as a process: main reads the command line into an Options, blocks the stop
// signals, sets up the movable clock when levers are on, starts the server and sleeps until a
// signal comes. Signals are blocked and the clock offset is loaded before the Server exists, and
// the base URL is printed only after a successful start. The exit code is 0 after help, version or
// a stop, 1 when the start fails, 2 for a bad option.
#define SKINS_VERSION "unknown"
#endif

namespace {

// Printed as it stands, so the defaults and ranges in it are copies: change them together with
// Options and the bounds main gives parse_number.
const char* const kHelp = R"(Usage: skins-server [options]

The demo game server. Prints its base URL ("http://HOST:PORT/skins/api/") as the first line
of standard output and serves until it gets SIGINT or SIGTERM.

Options:
  --host ADDRESS        address to listen on (default 127.0.0.1, loopback only)
  --port N              port to listen on; 0 picks a free one (default 0)
  --db PATH             SQLite database file, created at first start (default skins-server.db)
  --seed N              seed of the content generated at first start (default 1)
  --log-level LEVEL     debug, info, warn or error (default info); the log goes to stderr
  --problem-chance P    percent of withdrawals that run into the account-problem state (default 10)
  --public-url URL      where clients reach the server behind a proxy ("https://game.example/"):
                        picture addresses in the answers start with it (default: the
                        listening address)
  --workers N           threads serving connections (default: one per core, 4 to 32)
  --levers              QA levers at POST /skins/levers, for loopback clients only (see
                        below); off by default, and the path does not exist then
  --version             the server's version
  --help                this text

Levers (--levers): POST a JSON object to http://127.0.0.1:PORT/skins/levers, with "uid"
naming the player for the player levers:
  {"lever":"money","uid":UID,"amount":100}          dollars, 0.01 .. 100000000
  {"lever":"credits","uid":UID,"amount":500}        the server's mirror of the credits
  {"lever":"experience","uid":UID,"amount":400}
  {"lever":"skin","uid":UID,"skin_id":5}            or "rarity" and/or "kind"
  {"lever":"withdrawals","uid":UID,"status":"CREATED","count":2}
  {"lever":"player","uid":UID}                      the record, without the code
  {"lever":"problem_chance","percent":100}
  {"lever":"clock","seconds":3600}                  moves the server's clock forward
  {"lever":"server"}                                base URL, clock, problem percent
The answer is {"ok":true,...} (200) or {"ok":false,"error":...} (400); other peers get 403.
With --levers the server's clock is the system's plus every clock move made on this
database, kept in DB.clock-offset.

A request's head must arrive within 5 s of the connection (or of the previous answer on
it); slow clients hold a socket, not a serving thread. Still, it is not hardened against
hostile networks: it speaks plain HTTP and has no access control of its own. Keep the
loopback default, or listen on another address only behind a TLS proxy or on a network
you trust.
)";

// Takes decimal digits alone: empty text, signs and spaces are refused, leading zeros are allowed
// ("007" is 7). out may be written even when the answer is false, as with 70000 for a port, so use
// it only after true.
bool parse_number(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stoll(text);
    return out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    skins::server::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "skins-server " << SKINS_VERSION << "\n";
            return 0;
        }
        // Options without a value must be dealt with before a value is taken below, or --levers
        // would swallow the argument after it.
        if (arg == "--levers") {
            options.lever_endpoint = true;
            continue;
        }
        std::string value;
        auto eq = arg.find('=');
        // Splits at the first '=', so "--port=8080" gives "--port" and "8080", and a later '='
        // stays in the value. Without one the next argument is the value, and ++i keeps the loop
        // from reading it as an option.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::cerr << "skins-server: " << arg << " needs a value (see --help)\n";
            return 2;
        }
        long long number = 0;
        // Branches test name and value together, so an unknown option and a bad value both end in
        // the last else. parse_number fills number within the condition, before the branch body
        // reads it.
        if (arg == "--host" && !value.empty()) {
            options.host = value;
        } else if (arg == "--port" && parse_number(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (arg == "--db" && !value.empty()) {
            options.db_path = value;
        } else if (arg == "--seed" && parse_number(value, 0, 999999999999999999LL, number)) {
            options.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--problem-chance" && parse_number(value, 0, 100, number)) {
            options.withdrawal_problem_percent = static_cast<int>(number);
        } else if (arg == "--public-url" && skins::server::public_origin_of(value)) {
            options.public_url = value;
        } else if (arg == "--workers" && parse_number(value, 1, 256, number)) {
            options.workers = static_cast<int>(number);
        } else if (arg == "--log-level" && (value == "debug" || value == "info" || value == "warn" || value == "error")) {
            options.log_level = value == "debug" ? platform::LogLevel::Debug
                                : value == "info" ? platform::LogLevel::Info
                                : value == "warn" ? platform::LogLevel::Warn
                                                  : platform::LogLevel::Error;
        } else {
            std::cerr << "skins-server: bad option " << arg << " " << value << " (see --help)\n";
            return 2;
        }
    }

    // The signals are taken by this thread alone: the server's threads start with them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads inherit the mask of their creator, so this must come before the server starts any.
    // sigwait below also needs the signals blocked: one that arrives during startup stays pending
    // until then and does not end the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // With the levers the clock moves by lever too; the moves of earlier runs still count.
    skins::server::OffsetWallClock lever_clock;
    if (options.lever_endpoint) {
        // Named after the database, so each has its own offset: "game.db" goes with
        // "game.db.clock-offset".
        options.lever_clock_file = options.db_path + ".clock-offset";
        lever_clock.advance_ms(skins::server::load_clock_offset_ms(options.lever_clock_file));
        // Both pointers lead to the local above, which is declared before the server and so
        // outlives it.
        options.clock = &lever_clock;
        options.lever_clock = &lever_clock;
    }

    skins::server::Server server(options);
    if (auto started = server.start(); !started) {
        std::cerr << "skins-server: " << started.error() << "\n";
        return 1;
    }
    // Comes after start because port 0 is settled only then. endl flushes, so a program reading
    // this through a pipe gets the line at once.
    std::cout << server.base_url() << std::endl;

    int received = 0;
    // Blocks until either signal; which one came makes no difference.
    sigwait(&stop_signals, &received);
    server.stop();
    return 0;
}
