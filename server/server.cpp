// The HTTP side: routes, request limits, fields, and the life of the listening thread.

#include "server/server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/clock.h"
#include "server/content.h"
#include "server/demo_levers.h"
#include "server/game.h"
#include "server/pictures.h"
#include "server/server_log.h"
#include "server/storage.h"

namespace skins::server {
namespace {

constexpr std::size_t kMaxRequestBody = 64 * 1024;
// A worker stays with one connection through its keep-alive period, so this also limits how many
// connections are served at once.
constexpr int kWorkerThreads = 16;

// One row of the routing table; `get` decides whether start() registers the path for GET or for
// POST.
struct Route {
    const char* path;
    Endpoint endpoint;
    bool get;
};

constexpr Route kRoutes[] = {
    {"/skins/api/v11/user.php", Endpoint::User, false},
    {"/skins/api/v11/inventory.php", Endpoint::Inventory, false},
    {"/skins/api/v11/previewCase.php", Endpoint::Preview, false},
    {"/skins/api/v11/squad.php", Endpoint::Squad, false},
    {"/skins/api/v11/quiz.php", Endpoint::Quiz, false},
    {"/skins/api/v11/shop.php", Endpoint::Shop, true},
    {"/skins/api/v11/settings.php", Endpoint::Settings, true},
    {"/skins/api/v11/getValue.php", Endpoint::GetValue, true},
};

// These hosts mean "listen on every interface", which is no address a client can be sent to.
bool wildcard(const std::string& host) { return host == "0.0.0.0" || host == "::" || host.empty(); }

std::string url_host(const std::string& host) {
    if (wildcard(host)) return "127.0.0.1";
    // A colon marks an IPv6 address, which needs brackets in a URL so that its colons are not read
    // as the port separator: ::1 becomes [::1].
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

// A Host header fit to be put into picture addresses: a name or address and a port, nothing else.
bool plain_host_header(const std::string& value) {
    if (value.empty() || value.size() > 100) return false;
    // The cast matters: std::isalnum is undefined for negative char values. Slashes, spaces and
    // quotes are refused, so the value cannot add a path to the address built from it.
    for (char c : value)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

// Only names the server knows go into the log; anything else a client sends stays out of it.
std::string loggable_action(const Fields& fields) {
    // "-" stands for a missing action and "?" for one that is too long or has other characters, so
    // the log line keeps its shape.
    const std::string* action = fields.get("action");
    if (!action) return "-";
    if (action->size() > 32) return "?";
    for (char c : *action)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "?";
    return *action;
}

}  // namespace

// Everything a running server owns. Game works on the database and the log held here, and the
// request handlers keep a reference to this object, so it must stay in place until the listening
// thread has been joined.
struct Server::Impl {
    explicit Impl(Options o) : options(std::move(o)), log(options.log_level) {}

    Options options;
    SystemWallClock system_clock;
    ServerLog log;
    std::unique_ptr<Database> db;
    Content content;
    std::unique_ptr<Pictures> pictures;
    std::unique_ptr<Game> game;
    std::unique_ptr<DemoLevers> levers;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    // Set as the last step of a successful start() and cleared once stop() has released
    // everything; atomic, so other threads may read it.
    std::atomic<bool> running{false};
    // The port really bound, which differs from options.port when that is 0.
    int port = 0;

    std::string origin_for(const httplib::Request& req) const {
        // When listening on every interface, the server cannot tell from its options which address
        // the client used, so it takes the Host header. A header that fails the check falls back
        // to 127.0.0.1.
        if (wildcard(options.host)) {
            std::string host = req.get_header_value("Host");
            if (plain_host_header(host)) return "http://" + host;
        }
        return "http://" + url_host(options.host) + ":" + std::to_string(port);
    }

    // Runs on the worker threads, possibly several at once. It gathers the request's fields, lets
    // Game answer, and copies the reply into the response.
    void serve(const httplib::Request& req, httplib::Response& res, Endpoint endpoint) {
        auto started = std::chrono::steady_clock::now();
        // The views point into `req`, so they are usable only while the request lives.
        std::vector<std::pair<std::string_view, std::string_view>> pairs;
        for (const auto& [name, value] : req.params) pairs.emplace_back(name, value);
        // Multipart parts count as fields too, so a form reads the same in either encoding.
        for (const auto& [name, file] : req.files) pairs.emplace_back(name, file.content);
        std::optional<Fields> collected = collect_fields(pairs);
        // Moving the fields out leaves the optional engaged, so the test of `collected` below
        // still holds. A refused request logs with an empty set.
        Fields fields = collected ? std::move(*collected) : Fields{};
        Reply reply = collected ? game->handle(endpoint, fields, origin_for(req))
                                : bad_request("too many, too long or repeated fields");
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type.c_str());
        if (log.enabled(platform::LogLevel::Debug)) {
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log.debug("{} {} {} -> {} ({} ms)", req.method, req.path, loggable_action(fields), reply.status, ms);
        }
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Without this, destroying a joinable std::thread would terminate the process.
Server::~Server() { stop(); }

// Builds from the bottom up: database, content, game, routes, port, thread. A failure returns
// before `running` is set, so a later stop() does nothing.
platform::Status Server::start() {
    Impl& m = *impl_;
    if (m.running) return platform::make_error("the server is already running");
    auto db = Database::open(m.options.db_path);
    if (!db) return platform::make_error(db.error());
    m.db = std::move(*db);
    // The order counts: the schema must exist before content is written, and content before it is
    // loaded.
    if (auto st = migrate(*m.db); !st) return st;
    if (auto st = ensure_content(*m.db, m.options.seed); !st) return st;
    auto content = load_content(*m.db);
    if (!content) return platform::make_error(content.error());
    m.content = std::move(*content);

    GameSettings settings;
    settings.seed = m.options.seed;
    settings.withdrawal_problem_percent = std::clamp(m.options.withdrawal_problem_percent, 0, 100);
    WallClock& clock = m.options.clock ? *m.options.clock : m.system_clock;
    m.pictures = std::make_unique<Pictures>(m.content);
    m.game = std::make_unique<Game>(*m.db, m.content, clock, settings, m.log);

    m.http = std::make_unique<httplib::Server>();
    httplib::Server& http = *m.http;
    // The library takes ownership of the queue returned here.
    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    http.set_payload_max_length(kMaxRequestBody);
    // A stalled read or write holds a worker for five seconds at most before it times out.
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_max_count(10000);
    // An idle connection is closed after a second: stop() waits for idle connections to end.
    http.set_keep_alive_timeout(1);
    http.set_tcp_nodelay(true);  // answers leave at once instead of waiting for the next ACK
    for (const Route& route : kRoutes) {
        Endpoint endpoint = route.endpoint;
        // `endpoint` is captured by value because the loop variable is gone when requests arrive.
        auto handler = [&m, endpoint](const httplib::Request& req, httplib::Response& res) { m.serve(req, res, endpoint); };
        if (route.get) http.Get(route.path, handler);
        else http.Post(route.path, handler);
    }
    http.Get(R"(/skins/img/.+)", [&m](const httplib::Request& req, httplib::Response& res) {
        auto png = m.pictures->get(req.path);
        if (!png) {
            res.status = 404;
            res.set_content("no such picture", "text/plain");
            return;
        }
        // Clients may reuse a picture for 86400 seconds, one day, without asking again.
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(*png, "image/png");
    });

    // Both ways of binding give -1 on failure, so one check covers them.
    int port = m.options.port == 0 ? http.bind_to_any_port(m.options.host)
                                   : (http.bind_to_port(m.options.host, m.options.port) ? m.options.port : -1);
    if (port <= 0) {
        // The game goes before the database it uses.
        m.game.reset();
        m.db.reset();
        return platform::make_error("cannot listen on " + m.options.host + ":" + std::to_string(m.options.port));
    }
    m.port = port;
    // Shared ownership lets the thread set the flag long after start() has returned.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m.thread = std::thread([&http, finished] {
        http.listen_after_bind();
        *finished = true;
    });
    // stop() only reaches a loop that has begun, so wait for it.
    while (!http.is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop ended before it was seen running. The thread uses `http` by reference, so it is
    // joined before the server object is freed.
    if (!http.is_running()) {
        m.thread.join();
        m.http.reset();
        m.game.reset();
        m.db.reset();
        return platform::make_error("the listening loop did not start");
    }
    // Made only now because the address needs the bound port.
    if (m.options.demo_levers) m.levers = std::make_unique<DemoLevers>(*m.game, "http://" + url_host(m.options.host) + ":" + std::to_string(port));
    m.running = true;
    m.log.info("serving {} (database {}, content of {} skins)", base_url(), m.options.db_path, m.content.skins.size());
    return platform::ok_status();
}

void Server::stop() {
    Impl& m = *impl_;
    if (!m.running) return;
    // Order matters: stop listening, join the thread so that no handler is still running, then
    // free what the handlers used, with the levers before the game and the game before the
    // database.
    m.http->stop();
    if (m.thread.joinable()) m.thread.join();
    m.http.reset();
    m.levers.reset();
    m.game.reset();
    m.pictures.reset();
    m.db.reset();
    m.running = false;
    m.log.info("stopped");
}

bool Server::running() const { return impl_->running; }

// The port is that of the last successful bind: 0 before the first start(), and unchanged after
// stop().
std::string Server::base_url() const {
    return "http://" + url_host(impl_->options.host) + ":" + std::to_string(impl_->port) + "/skins/api/";
}

int Server::port() const { return impl_->port; }

// The pointer dies with stop(), so callers must not keep it beyond that.
DemoLevers* Server::levers() { return impl_->running ? impl_->levers.get() : nullptr; }

}  // namespace skins::server
