#pragma once
// The demo game server, usable in-process.
//
//   skins::server::Options options;
//   options.db_path = "/tmp/skins.db";          // created with its schema at first start
//   options.seed = 7;                            // content (catalog, ranks, cases) at first start
//   skins::server::Server server(options);
//   if (auto started = server.start(); !started) { /* started.error() says why */ }
//   std::string api = server.base_url();         // "http://127.0.0.1:<port>/skins/api/"
//   ...                                          // the client posts to api + "v11/user.php" etc.
//   server.stop();                               // also done by the destructor
//
// start() binds the port (0 picks a free one), opens or creates the database, generates the
// content on first start, and serves on background threads; it returns once requests are
// accepted. stop() stops serving and waits for the threads; the database stays on disk, so a
// new Server on the same path sees every player's state. One Server per database file.
//
// The listening side (server/http_listener.h) gives each request head 5 s to arrive and keeps
// serving while slow clients hold connections, but it speaks plain HTTP and has no
// authentication of its own: keep the loopback default, or put it behind a TLS proxy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/result.h"

namespace skins::server {

class WallClock;
class OffsetWallClock;
class MonotonicClock;
class DemoLevers;

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;                      // 0: any free port
    std::string db_path = "skins-server.db";
    std::uint64_t seed = 1;            // used only when the database is created
    platform::LogLevel log_level = platform::LogLevel::Info;
    // Chance, in percent, that a withdrawal runs into the account-problem state.
    int withdrawal_problem_percent = 10;
    // Time source for income, daily bonus and withdrawal states; null means the system clock.
    // Tests pass a ManualWallClock (server/clock.h) and move it; it must outlive the server.
    WallClock* clock = nullptr;
    // Offers levers() (server/demo_levers.h): the game's demo mode turns them on.
    bool demo_levers = false;
    // The levers also as an HTTP endpoint (skins-server --levers): POST a lever command
    // (server/lever_commands.h) as JSON to /skins/levers, with "uid" naming the player. Only
    // loopback peers are answered; without this the path does not exist. Implies demo_levers.
    bool lever_endpoint = false;
    // The clock the endpoint's clock lever moves (also pass it as `clock`), and the file its
    // moves are kept in; null: the clock lever is refused.
    OffsetWallClock* lever_clock = nullptr;
    std::string lever_clock_file;
    // Draws from the seed alone (GameSettings::fixed_draws): the game's --fixed-demo.
    bool fixed_draws = false;
    // Where clients reach the server when it is behind a proxy ("https://game.example/"): the
    // picture addresses in the answers start with it instead of the listening address.
    std::string public_url;
    // Threads that serve connections; 0: one per core (4 to 32). Each serves many
    // connections at once, so slow clients hold sockets, not threads.
    int workers = 0;
    // Time for the listener's request deadlines; null: the steady clock. Tests move it.
    const MonotonicClock* listen_clock = nullptr;
};

// Is a peer address ("127.0.0.2", "::1") one of this machine's loopback addresses? The
// lever endpoint answers only those.
bool loopback_peer(std::string_view address);

// The origin picture addresses start with for a public URL ("https://game.example/skins/"
// -> "https://game.example/skins"), or nothing when it is not an http(s) address of a host,
// an optional port and a path.
std::optional<std::string> public_origin_of(std::string_view url);

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    platform::Status start();
    void stop();
    bool running() const;

    // "http://<host>:<port>/skins/api/": what the client takes as its API host.
    std::string base_url() const;
    int port() const;

    // While running with Options::demo_levers: the levers on this server's players;
    // nullptr otherwise.
    DemoLevers* levers();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace skins::server
