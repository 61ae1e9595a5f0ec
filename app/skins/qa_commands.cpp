/*
 * Gives QA automation its command handlers: levers on the embedded demo server and its clock, the
 * simulated ad network's state and failure switches, the clipboard, and logs of sounds and
 * requests. qa_commands captures a copy of the context in each handler, so the objects behind its
 * raw pointers must outlive the returned map. The two observers wrap the real audio player and
 * HTTP client, pass calls through and fill bounded lists, which the matching commands empty by
 * taking them. Failures found here come back as JSON with "ok" false and a message.
 */
#include "qa_commands.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "platform/ads/simulated_ad_network.h"
#include "platform/prefs/prefs.h"
#include "platform/system/clipboard.h"
#include "server/clock.h"
#include "server/demo_levers.h"
#include "server/lever_commands.h"
#include "server/server.h"

namespace skins::app {

using nlohmann::json;
using platform::make_error;
using platform::Result;

namespace {

json error_answer(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

// The levers are the server's own commands (server/lever_commands.h), on the current player;
// only the credits lever also reaches the ad network's account, which the app holds.
class Demo {
public:
    // Keeps its own copy of the context. The pointers in it are borrowed, not owned.
    explicit Demo(QaContext c) : c_(c) {}

    // Builds a fresh LeverPlace on each call, so the player's UID and the server's address are
    // those of the moment and not of start-up. Without prefs the UID is empty.
    json operator()(const json& c) {
        if (c_.server == nullptr) return error_answer("demo commands need --demo (the game's own demo server)");
        auto* levers = c_.server->levers();
        if (levers == nullptr) return error_answer("the demo server is not running");
        skins::server::LeverPlace place;
        place.levers = levers;
        place.uid = c_.prefs != nullptr ? c_.prefs->GetString("userUID", "") : std::string();
        place.base_url = c_.server->base_url();
        place.clock = c_.server_clock;
        place.fixed_clock = "the demo server runs on the system clock here (use --automation)";
        // move_clock stays unset unless there is a manual clock. The lambda captures this, so it
        // is valid only as long as this Demo, and is used within the call.
        if (c_.server_clock != nullptr) {
            place.move_clock = [this](std::int64_t ms) -> platform::Status {
                c_.server_clock->advance_ms(ms);
                if (c_.server_clock_file.empty()) return platform::ok_status();
                // The file holds the sum of all moves, not the last one: with 3600000 stored, a
                // move of 60000 stores 3660000. With no file name the move lasts for this run
                // only.
                return store_demo_clock_offset_ms(c_.server_clock_file, demo_clock_offset_ms(c_.server_clock_file) + ms);
            };
        }
        auto it = c.find("lever");
        // Without a UID or an ad network there is no second account to credit, so the command
        // takes the ordinary lever path below.
        if (it != c.end() && it->is_string() && *it == "credits" && !place.uid.empty() && c_.ads != nullptr)
            return give_credits(c, place);
        return skins::server::lever_command(c, place);
    }

private:
    // Works in a fixed order: check that the ad account has room, credit the server, then credit
    // the ad account. The overflow check has to come first, because a refusal there must leave
    // both sides unchanged.
    json give_credits(const json& c, const skins::server::LeverPlace& place) const {
        // The ad network's account is the authority the game mirrors to the server: both
        // get the credits, so the next mirror keeps them.
        auto amount_it = c.find("amount");
        // An amount that is missing or not an integer skips this check and is left for
        // lever_command to judge.
        if (amount_it != c.end() && amount_it->is_number_integer()) {
            auto balance = c_.ads->current_balance();
            if (!balance) return error_answer("ad network account: " + balance.error());
            auto wanted = amount_it->get<std::int64_t>();
            // Compared by subtraction so that the sum itself cannot overflow. With a balance of
            // 2147483000 and 1000 wanted, the limit is 2147482647, so the grant is refused.
            // Testing for a positive amount first keeps the subtraction from overflowing on a
            // large negative one.
            if (wanted > 0 && *balance > std::numeric_limits<int>::max() - wanted)
                return error_answer("the ad network account would overflow");
        }
        json answer = skins::server::lever_command(c, place);
        if (!answer.value("ok", false)) return answer;
        // Reached only after the server has accepted the amount, so the key exists here;
        // operator[] on a const json requires that.
        auto granted = c_.ads->grant(static_cast<int>(c["amount"].get<std::int64_t>()));
        if (!granted) return error_answer("the server has the credits; the ad network account refused: " + granted.error());
        answer["ad_balance"] = *granted;
        return answer;
    }

    QaContext c_;
};

json failures_json(const platform::ads::AdFailures& f) {
    // Starts as an object so that no slow placements gives {} and not null.
    json slow = json::object();
    for (const auto& [name, seconds] : f.slow_content) slow[name] = seconds;
    return json{{"award", f.award_fails},
                {"spend", f.spend_fails},
                {"balance", f.balance_fails},
                {"no_content", f.no_content},
                {"slow_content", slow}};
}

// {"cmd":"ad_failure","operation":"award"|"spend"|"balance"|"no_content"|"slow_content",
//  "placement":NAME (the content switches), "fail":true|false (default true), "seconds":S}
json ad_failure(const QaContext& c, const json& command) {
    if (c.ads == nullptr) return error_answer("the game runs without the simulated ad network (use --demo or --simulated-ads)");
    auto op = command.find("operation");
    if (op == command.end() || !op->is_string()) return error_answer("\"operation\" is missing: award, spend, balance, no_content or slow_content");
    const std::string operation = op->get<std::string>();
    auto fail_at = command.find("fail");
    if (fail_at != command.end() && !fail_at->is_boolean()) return error_answer("\"fail\" must be true or false");
    const bool fail = fail_at == command.end() || fail_at->get<bool>();
    // Edits a copy of the current switches and hands it back at the end. The other switches keep
    // their values, and an error return on the way changes nothing in the network.
    platform::ads::AdFailures failures = c.ads->failures();
    if (operation == "award" || operation == "spend" || operation == "balance") {
        // A placement is refused rather than ignored, so that a caller does not believe the
        // failure is limited to one placement.
        if (command.contains("placement")) return error_answer("\"" + operation + "\" is the account's, not a placement's");
        (operation == "award" ? failures.award_fails : operation == "spend" ? failures.spend_fails : failures.balance_fails) = fail;
    } else if (operation == "no_content" || operation == "slow_content") {
        auto placement = command.find("placement");
        if (placement == command.end() || !placement->is_string() || placement->get<std::string>().empty())
            return error_answer("\"placement\" is missing: the placement's name");
        const std::string name = placement->get<std::string>();
        if (operation == "no_content") {
            if (fail) failures.no_content.insert(name);
            else failures.no_content.erase(name);
        } else if (!fail) {
            // Switching off removes the entry; any "seconds" in the command is not looked at.
            failures.slow_content.erase(name);
        } else {
            double seconds = platform::ads::AdFailures::kSlowContentSeconds;
            if (auto s = command.find("seconds"); s != command.end()) {
                // The range excludes 0 and includes 3600. The type test comes first because
                // get<double>() throws on a value such as a string.
                if (!s->is_number() || !(s->get<double>() > 0) || s->get<double>() > 3600)
                    return error_answer("\"seconds\" must be a number above 0, at most 3600");
                seconds = s->get<double>();
            }
            // Replaces the delay if the placement already had one.
            failures.slow_content[name] = seconds;
        }
    } else {
        return error_answer("unknown \"operation\" \"" + operation + "\": award, spend, balance, no_content or slow_content");
    }
    c.ads->set_failures(failures);
    // The switches are read back from the network, so the answer shows what it holds now and not
    // what was asked for.
    return json{{"ok", true}, {"failures", failures_json(c.ads->failures())}};
}

json ads_state(const QaContext& c) {
    if (c.ads == nullptr) return error_answer("the game runs without the simulated ad network (use --demo or --simulated-ads)");
    json placements = json::object();
    for (const auto& [name, n] : c.ads->placement_counts()) {
        placements[name] = json{{"created", n.created},     {"requested", n.requested}, {"ready", n.ready},
                                {"shown", n.shown},         {"dismissed", n.dismissed}, {"ready_now", n.ready_now},
                                {"showing_now", n.showing_now}};
    }
    json answer{{"ok", true},
                {"connected", c.ads->is_connected()},
                {"placements", placements},
                {"failures", failures_json(c.ads->failures())}};
    // A balance that cannot be read does not fail the command: "ok" stays true and "balance_error"
    // takes the place of "balance".
    auto balance = c.ads->current_balance();
    if (balance) answer["balance"] = *balance;
    else answer["balance_error"] = balance.error();
    return answer;
}

// The path of an http(s) URL, without its query: what names the request on any server.
std::string url_path(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    return path.substr(0, path.find('?'));
}

}  // namespace

// Once the list is full, new entries are dropped and the oldest are kept until take_sent empties
// it. The request itself is still sent.
void ObservedHttpClient::note(json request) {
    if (sent_.size() < kMaxKept) sent_.push_back(std::move(request));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::post_form(std::string url,
                                                                                platform::http::FormFields fields) {
    // An array of name and value pairs, not an object, keeps the order of the fields and any
    // repeated names.
    json form = json::array();
    for (const auto& [name, value] : fields) {
        // The player's identity differs from run to run and the code is a credential.
        if (name == "UID") form.push_back(json::array({name, "(player)"}));
        else if (name == "code") form.push_back(json::array({name, "(secret)"}));
        else form.push_back(json::array({name, value}));
    }
    // Must come before the call below, which moves url and fields away. It also means a request is
    // listed whether or not it later succeeds.
    note(json{{"method", "POST"}, {"path", url_path(url)}, {"form", form}});
    return inner_->post_form(std::move(url), std::move(fields));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::get_text(std::string url) {
    note(json{{"method", "GET"}, {"path", url_path(url)}});
    return inner_->get_text(std::move(url));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::get_image(std::string url) {
    // The image mark tells this entry apart from a get_text of the same path.
    note(json{{"method", "GET"}, {"path", url_path(url)}, {"image", true}});
    return inner_->get_image(std::move(url));
}

// Leaves an empty array behind, not a null, so a call with nothing new still answers [].
json ObservedHttpClient::take_sent() { return std::exchange(sent_, json::array()); }

// A muted player or a full list affects only what is remembered; the clip goes to the inner player
// in every case. The name is stored as a string of its own because the view need not outlive the
// call.
void ListeningAudioPlayer::play(std::string_view clip) {
    // Only what the player can hear: nothing while the sound is off.
    if (inner_->audible() && heard_.size() < kMaxKept) heard_.emplace_back(clip);
    inner_->play(clip);
}

std::vector<std::string> ListeningAudioPlayer::take_heard() { return std::exchange(heard_, {}); }

std::int64_t demo_clock_offset_ms(const std::string& file) { return skins::server::load_clock_offset_ms(file); }

// Turns the server function's bool and error text into a Status.
platform::Status store_demo_clock_offset_ms(const std::string& file, std::int64_t offset_ms) {
    std::string error;
    if (!skins::server::store_clock_offset_ms(file, offset_ms, &error)) return make_error(error);
    return platform::ok_status();
}

Result<std::int64_t> dollars_to_cents(const json& amount) { return skins::server::dollars_to_cents(amount); }

// Registers every command whatever the context holds, so one whose part is absent is still found
// and can answer with the reason.
std::map<std::string, CommandHandler> qa_commands(QaContext context) {
    std::map<std::string, CommandHandler> commands;
    commands["demo"] = Demo(context);
    commands["sounds"] = [context](const json&) {
        if (context.audio == nullptr) return error_answer("sounds are not observed in this run");
        // Taking the clips empties the list, so asking twice in a row gives the second caller only
        // what played in between.
        return json{{"ok", true}, {"clips", context.audio->take_heard()}};
    };
    commands["clipboard"] = [context](const json&) {
        if (context.clipboard == nullptr) return error_answer("there is no clipboard");
        auto text = context.clipboard->text();
        if (!text) return error_answer("clipboard: " + text.error());
        return json{{"ok", true}, {"text", *text}};
    };
    commands["ads"] = [context](const json&) { return ads_state(context); };
    commands["ad_failure"] = [context](const json& command) { return ad_failure(context, command); };
    commands["requests"] = [context](const json&) {
        if (context.http == nullptr) return error_answer("requests are not observed in this run");
        return json{{"ok", true}, {"requests", context.http->take_sent()}};
    };
    return commands;
}

}  // namespace skins::app
