// The demo server's request handling after the HTTP layer: a form body as the listening side
// decodes it (URL-encoded name=value pairs), the field checks, and the game's rules on a real
// database, for every endpoint. The first byte picks the endpoint; "@UID" and "@CODE" in a
// value stand for a real player's credentials, so that actions get past the sign-in check.
// Whatever comes in, the answer is never a 500 (an internal error).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_decode.h"
#include "server/clock.h"
#include "server/content.h"
#include "server/form.h"
#include "server/game.h"
#include "server/http_listener.h"
#include "server/server_log.h"
#include "server/storage.h"

namespace {

using namespace skins::server;

struct World {
    std::unique_ptr<Database> db;
    Content content;
    ManualWallClock clock;
    ServerLog log{platform::LogLevel::Error};
    std::unique_ptr<Game> game;
    std::string uid, code;

    World() {
        auto opened = Database::open(":memory:");
        if (!opened || !migrate(**opened) || !ensure_content(**opened, 7)) std::abort();
        db = std::move(*opened);
        auto loaded = load_content(*db);
        if (!loaded) std::abort();
        content = std::move(*loaded);
        game = std::make_unique<Game>(*db, content, clock, GameSettings{}, log);
        Fields create;
        create.add("action", "create");
        Reply made = game->handle(Endpoint::User, create, "http://127.0.0.1:1");
        auto user = nlohmann::json::parse(made.body, nullptr, false);
        if (user.is_discarded()) std::abort();
        uid = user.value("UID", "");
        code = user.value("Code", "");
    }
};

World& world() {
    static World w;
    return w;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

constexpr Endpoint kEndpoints[] = {Endpoint::User,  Endpoint::Inventory, Endpoint::Shop,     Endpoint::Preview,
                                   Endpoint::Squad, Endpoint::Quiz,      Endpoint::Settings, Endpoint::GetValue};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    World& w = world();
    Endpoint endpoint = kEndpoints[data[0] % std::size(kEndpoints)];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    auto params = decode_form(body);
    if (!params) return 0;  // the listening side answers 400 to a malformed escape
    std::vector<std::pair<std::string, std::string>> owned;
    for (auto [name, value] : *params) {
        replace_all(value, "@UID", w.uid);
        replace_all(value, "@CODE", w.code);
        owned.emplace_back(std::move(name), std::move(value));
    }
    std::vector<std::pair<std::string_view, std::string_view>> pairs(owned.begin(), owned.end());
    std::optional<Fields> fields = collect_fields(pairs);
    if (!fields) return 0;
    // Time moves a little with every request, as it does between a player's taps.
    w.clock.advance_ms(37'000);
    Reply reply = w.game->handle(endpoint, *fields, "http://127.0.0.1:1");
    if (reply.status == 500) {
        std::fprintf(stderr, "answer 500: %s\n", reply.body.c_str());
        std::abort();
    }
    // An empty answer is one the client skips (no withdrawals, say); any other is JSON.
    if (reply.content_type.starts_with("application/json") && reply.status == 200 && !reply.body.empty())
        fuzz::require(nlohmann::json::accept(reply.body), "a JSON answer that is not JSON");
    return 0;
}
