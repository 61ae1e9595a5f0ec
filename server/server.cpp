// The HTTP side: routes, fields, picture addresses, and the life of the listener.

#include "server/server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "server/clock.h"
#include "server/content.h"
#include "server/demo_levers.h"
#include "server/game.h"
#include "server/http_listener.h"
#include "server/lever_commands.h"
#include "server/pictures.h"
#include "server/server_log.h"
#include "server/storage.h"

namespace skins::server {
namespace {

// Runs the game server behind HTTP and turns each request into an answer. start() checks the
// public URL, upgrades the database, loads the content, then builds the pictures, the game and the
// listener; stop() takes them down with the listener first. The listener hands requests to
// Impl::answer(), which chooses by path and method between a picture, a game endpoint and a lever
// command. Game requests go through serve(), which gathers the query and body fields into one set
// for Game::handle(). The handlers share the state in Impl, so it must outlive the listener's
// threads.
constexpr std::size_t kMaxRequestBody = 64 * 1024;

struct Route {
    const char* path;
    Endpoint endpoint;
    // True answers GET and HEAD, false answers POST only.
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

// These hosts mean every interface, so they cannot stand in an address a client connects to. An
// empty host counts as one of them.
bool wildcard(const std::string& host) { return host == "0.0.0.0" || host == "::" || host.empty(); }

// An IPv6 address needs brackets, or its colons would run into the port: "::1" becomes "[::1]".
std::string url_host(const std::string& host) {
    if (wildcard(host)) return "127.0.0.1";
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

// A Host header fit to be put into picture addresses: a name or address and a port, nothing else.
bool plain_host_header(const std::string& value) {
    if (value.empty() || value.size() > 100) return false;
    for (char c : value)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

// Only names the server knows go into the log; anything else a client sends stays out of it.
std::string loggable_action_name(const std::string& action) {
    // A name passes by its shape, 1 to 32 letters, digits or underscores. "-" stands for no name
    // and "?" for one that does not fit, so a line break cannot split a log entry.
    if (action.empty()) return "-";
    if (action.size() > 32) return "?";
    for (char c : action)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "?";
    return action;
}
std::string loggable_action(const Fields& fields) {
    const std::string* action = fields.get("action");
    return action ? loggable_action_name(*action) : "-";
}

}  // namespace

std::optional<std::string> public_origin_of(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) rest = url.substr(7);
    else if (url.starts_with("https://")) rest = url.substr(8);
    else return std::nullopt;
    if (url.size() > 200 || rest.empty() || rest.front() == '/' || rest.front() == ':') return std::nullopt;
    // Host, port and path only: nothing that could end the address early or change its meaning.
    for (char c : rest)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view(".-_~:[]/%").find(c) != std::string_view::npos))
            return std::nullopt;
    std::string origin(url);
    while (origin.ends_with('/')) origin.pop_back();
    return origin;
}

bool loopback_peer(std::string_view address) {
    if (address == "::1") return true;
    // 127.0.0.0/8, written by the listener in dotted form (IPv4 peers of IPv6 sockets too).
    if (!address.starts_with("127.")) return false;
    int dots = 0;
    for (char c : address) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

struct Server::Impl {
    // `options` is declared before `log` and so is set first; swapping the two fields would make
    // `log` read an unset level.
    explicit Impl(Options o) : options(std::move(o)), log(options.log_level) {}

    Options options;
    SystemWallClock system_clock;
    ServerLog log;
    // Members are destroyed in reverse order, so the parts from here down must stay declared after
    // the ones they use.
    std::unique_ptr<Database> db;
    Content content;
    std::unique_ptr<Pictures> pictures;
    std::unique_ptr<Game> game;
    std::unique_ptr<DemoLevers> levers;
    std::unique_ptr<HttpListener> http;
    std::atomic<bool> running{false};
    // Zero until the first start(), then the port really bound; stop() leaves it as it was.
    int port = 0;
    std::string public_origin;  // from Options::public_url, without its last '/'
    std::mutex clock_mutex;

    // The public URL wins. On a wildcard host the client's own Host header is used, since it names
    // an address that client can reach. Otherwise, or if the header is missing or unfit, the
    // listening address serves.
    std::string origin_for(const HttpRequest& req) const {
        if (!public_origin.empty()) return public_origin;
        if (wildcard(options.host)) {
            const std::string* host = req.header("host");
            if (host && plain_host_header(*host)) return "http://" + *host;
        }
        return "http://" + url_host(options.host) + ":" + std::to_string(port);
    }

    HttpAnswer answer(const HttpRequest& req) {
        const bool get = req.method == "GET" || req.method == "HEAD";
        // The prefix is 11 characters long, so at least one more must follow it.
        if (get && req.path.size() > 11 && req.path.starts_with("/skins/img/")) {
            auto png = pictures->get(req.path);
            if (!png) return HttpAnswer{404, "text/plain", "no such picture", {}};
            // The picture is shared and const, so std::move copies it here and the cached bytes
            // stay whole for the next request. 86400 seconds let a client keep it for a day.
            return HttpAnswer{200, "image/png", std::move(*png), {{"Cache-Control", "max-age=86400"}}};
        }
        // A known path with the wrong method matches no route and ends in the same 404 as an
        // unknown one.
        for (const Route& route : kRoutes)
            if (req.path == route.path && (route.get ? get : req.method == "POST")) return serve(req, route.endpoint);
        if (options.lever_endpoint && req.path == "/skins/levers" && req.method == "POST") return lever(req);
        return HttpAnswer{404, "text/plain", "not found", {}};
    }

    // One lever command from a loopback peer: {"lever": ..., "uid": ..., arguments}.
    HttpAnswer lever(const HttpRequest& req) {
        auto answer = [](int status, const nlohmann::json& body) {
            return HttpAnswer{status, "application/json; charset=utf-8", body.dump(), {}};
        };
        if (!loopback_peer(req.peer))
            return answer(403, {{"ok", false}, {"error", "the levers answer loopback clients only"}});
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next line answers with 400.
        nlohmann::json command = nlohmann::json::parse(req.body, nullptr, false);
        if (command.is_discarded() || !command.is_object())
            return answer(400, {{"ok", false}, {"error", "the body must be a JSON object: {\"lever\": ..., \"uid\": ...}"}});
        LeverPlace place;
        place.levers = levers.get();
        if (auto uid = command.find("uid"); uid != command.end() && uid->is_string()) place.uid = *uid;
        place.base_url = "http://" + url_host(options.host) + ":" + std::to_string(port) + "/skins/api/";
        place.clock = options.clock ? options.clock : &system_clock;
        place.fixed_clock = "the server runs on a clock the levers cannot move";
        if (options.lever_clock != nullptr) {
            place.move_clock = [this](std::int64_t ms) -> platform::Status {
                // The move and the store share one lock. Otherwise two moves at once could write
                // their offsets in the wrong order and leave the file behind the clock.
                std::lock_guard<std::mutex> lock(clock_mutex);  // the moves add up in the file
                options.lever_clock->advance_ms(ms);
                std::string error;
                if (!options.lever_clock_file.empty() &&
                    !store_clock_offset_ms(options.lever_clock_file, options.lever_clock->offset_ms(), &error))
                    return platform::make_error(error);
                return platform::ok_status();
            };
        }
        // These three levers need no player. A uid that is not a string was left empty above and
        // is refused here as well.
        if (place.uid.empty() && command.value("lever", "") != "server" && command.value("lever", "") != "clock" &&
            command.value("lever", "") != "problem_chance")
            return answer(400, {{"ok", false}, {"error", "\"uid\" must name the player the lever acts on"}});
        nlohmann::json result = lever_command(command, place);
        log.info("lever {} -> {}", loggable_action_name(command.value("lever", "")), result.value("ok", false) ? "ok" : "refused");
        return answer(result.value("ok", false) ? 200 : 400, result);
    }

    HttpAnswer serve(const HttpRequest& req, Endpoint endpoint) {
        auto started = std::chrono::steady_clock::now();
        // The fields: the query's, then the body's (a URL-encoded form, or multipart parts).
        std::optional<std::vector<std::pair<std::string, std::string>>> decoded = decode_form(req.query);
        const std::string* type = req.header("content-type");
        std::string lowered = type ? *type : std::string();
        // Lowered only for the comparison: decode_multipart() gets the header as sent, because a
        // multipart boundary is case-sensitive.
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        if (decoded && req.method == "POST") {
            std::optional<std::vector<std::pair<std::string, std::string>>> more;
            // A body of any other type adds no fields and is no error, while one that fails to
            // decode drops the query's fields too.
            if (lowered.starts_with("application/x-www-form-urlencoded")) more = decode_form(req.body);
            else if (lowered.starts_with("multipart/form-data")) more = decode_multipart(*type, req.body);
            else more.emplace();
            if (more) decoded->insert(decoded->end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
            else decoded.reset();
        }
        std::optional<Fields> collected;
        if (decoded) {
            // These are views into `decoded`, which must stay unchanged while they are read.
            std::vector<std::pair<std::string_view, std::string_view>> pairs(decoded->begin(), decoded->end());
            collected = collect_fields(pairs);
        }
        Fields fields = collected ? std::move(*collected) : Fields{};
        // The game is reached only when both decoding and collecting succeeded. In the other cases
        // `fields` is empty, so the debug line shows "-" as the action.
        Reply reply = !decoded ? bad_request("a malformed form")
                      : collected ? game->handle(endpoint, fields, origin_for(req))
                                  : bad_request("too many, too long or repeated fields");
        if (log.enabled(platform::LogLevel::Debug)) {
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log.debug("{} {} {} -> {} ({} ms)", req.method, req.path, loggable_action(fields), reply.status, ms);
        }
        return HttpAnswer{reply.status, std::move(reply.content_type), std::move(reply.body), {}};
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { stop(); }

// A bad public URL is refused before the database is opened. The schema must be in place before
// the content is generated, and the content loaded before the pictures and the game are built on
// it.
platform::Status Server::start() {
    Impl& m = *impl_;
    if (m.running) return platform::make_error("the server is already running");
    m.public_origin.clear();
    if (!m.options.public_url.empty()) {
        auto origin = public_origin_of(m.options.public_url);
        if (!origin) return platform::make_error("the public URL must be http:// or https:// with a host, an optional port and path");
        m.public_origin = *origin;
    }
    auto db = Database::open(m.options.db_path);
    if (!db) return platform::make_error(db.error());
    m.db = std::move(*db);
    if (auto st = migrate(*m.db); !st) return st;
    if (auto st = ensure_content(*m.db, m.options.seed); !st) return st;
    auto content = load_content(*m.db);
    if (!content) return platform::make_error(content.error());
    m.content = std::move(*content);

    GameSettings settings;
    settings.seed = m.options.seed;
    settings.fixed_draws = m.options.fixed_draws;
    // Out-of-range settings are pulled in, not refused: 150 becomes 100 and -5 becomes 0.
    settings.withdrawal_problem_percent = std::clamp(m.options.withdrawal_problem_percent, 0, 100);
    WallClock& clock = m.options.clock ? *m.options.clock : m.system_clock;
    m.pictures = std::make_unique<Pictures>(m.content);
    m.game = std::make_unique<Game>(*m.db, m.content, clock, settings, m.log);

    ListenerOptions listen;
    listen.host = m.options.host;
    listen.port = m.options.port;
    listen.workers = m.options.workers;
    listen.max_body_bytes = kMaxRequestBody;
    listen.clock = m.options.listen_clock;
    m.http = std::make_unique<HttpListener>();
    // The handler keeps a reference to Impl, which sits on the heap at a fixed address. A failed
    // listen drops the game and the database, and start() may be tried again.
    if (auto listening = m.http->start(listen, [&m](const HttpRequest& req) { return m.answer(req); }); !listening) {
        m.http.reset();
        m.game.reset();
        m.db.reset();
        return listening;
    }
    // Options::port may be 0, so the addresses need the port the listener was really given.
    m.port = m.http->port();
    int port = m.port;
    // The levers are built outside any request, so there is no Host header to use and the
    // listening address stands in for a missing public URL.
    if (m.options.demo_levers || m.options.lever_endpoint)
        m.levers = std::make_unique<DemoLevers>(*m.game, m.public_origin.empty() ? "http://" + url_host(m.options.host) + ":" + std::to_string(port)
                                                                                 : m.public_origin);
    // Set last, so after a failed start() both stop() and the destructor return at once.
    m.running = true;
    m.log.info("serving {} (database {}, content of {} skins)", base_url(), m.options.db_path, m.content.skins.size());
    return platform::ok_status();
}

void Server::stop() {
    Impl& m = *impl_;
    if (!m.running) return;
    // The listener goes first because its threads use everything below. The levers hold the game,
    // and the game works on the database, so each goes before what it uses.
    m.http->stop();
    m.http.reset();
    m.levers.reset();
    m.game.reset();
    m.pictures.reset();
    m.db.reset();
    m.running = false;
    m.log.info("stopped");
}

bool Server::running() const { return impl_->running; }

std::string Server::base_url() const {
    return "http://" + url_host(impl_->options.host) + ":" + std::to_string(impl_->port) + "/skins/api/";
}

int Server::port() const { return impl_->port; }

// The pointer is good only until stop(), which destroys the levers.
DemoLevers* Server::levers() { return impl_->running ? impl_->levers.get() : nullptr; }

}  // namespace skins::server
