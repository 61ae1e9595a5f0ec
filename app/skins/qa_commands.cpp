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
#include "server/server.h"

namespace skins::app {

using nlohmann::json;
using platform::make_error;
using platform::Result;

namespace {

constexpr std::int64_t kMaxClockSeconds = 366LL * 24 * 3600;  // one move of the demo clock

json error_answer(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

// A whole number field within lo..hi.
Result<std::int64_t> whole_field(const json& c, const char* key, std::int64_t lo, std::int64_t hi) {
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) return make_error(std::string("\"") + key + "\" is missing");
    if (!it->is_number()) return make_error(std::string("\"") + key + "\" must be a number");
    double v = it->get<double>();
    if (!std::isfinite(v) || std::floor(v) != v) return make_error(std::string("\"") + key + "\" must be a whole number");
    if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
        return make_error(std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<std::int64_t>(v);
}

Result<std::optional<std::string>> optional_text(const json& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string() || it->get<std::string>().empty())
        return make_error(std::string("\"") + key + "\" must be a non-empty string");
    return std::optional<std::string>(it->get<std::string>());
}

// The skin a lever names: "id", or "rarity" and/or "kind".
Result<skins::server::SkinPick> skin_pick(const json& c) {
    skins::server::SkinPick pick;
    // "skin_id": a command's "id" is its own, copied into the answer.
    if (c.contains("skin_id")) {
        auto id = whole_field(c, "skin_id", 1, 999'999'999'999);
        if (!id) return make_error(id.error());
        pick.id = *id;
    }
    auto rarity = optional_text(c, "rarity");
    if (!rarity) return make_error(rarity.error());
    pick.rarity = *rarity;
    auto kind = optional_text(c, "kind");
    if (!kind) return make_error(kind.error());
    pick.kind = *kind;
    return pick;
}

json lever_answer(const Result<nlohmann::ordered_json>& r, const char* key) {
    if (!r) return error_answer(r.error());
    return json{{"ok", true}, {key, json::parse(r->dump())}};
}

class Demo {
public:
    explicit Demo(QaContext c) : c_(c) {}

    json operator()(const json& c) {
        if (c_.server == nullptr) return error_answer("demo commands need --demo (the game's own demo server)");
        auto* levers = c_.server->levers();
        if (levers == nullptr) return error_answer("the demo server is not running");
        auto it = c.find("lever");
        if (it == c.end() || !it->is_string()) return error_answer("\"lever\" is missing (money, credits, experience, skin, "
                                                                   "withdrawals, problem_chance, clock, player, server)");
        const std::string lever = it->get<std::string>();
        if (lever == "server") return server_state(*levers);
        if (lever == "problem_chance") {
            auto percent = whole_field(c, "percent", 0, 100);
            if (!percent) return error_answer(percent.error());
            if (auto set = levers->set_problem_percent(static_cast<int>(*percent)); !set) return error_answer(set.error());
            return server_state(*levers);
        }
        if (lever == "clock") return move_clock(c, *levers);

        // The rest act on the current player.
        std::string uid = c_.prefs != nullptr ? c_.prefs->GetString("userUID", "") : std::string();
        if (uid.empty()) return error_answer("there is no player yet (the game has not created its user)");
        if (lever == "player") return lever_answer(levers->player(uid), "player");
        if (lever == "money") {
            auto cents = dollars_to_cents(c.value("amount", json()));
            if (!cents) return error_answer(cents.error());
            return lever_answer(levers->give_money(uid, *cents), "player");
        }
        if (lever == "credits") return give_credits(c, *levers, uid);
        if (lever == "experience") {
            auto points = whole_field(c, "amount", 1, skins::server::DemoLevers::kMaxExperience);
            if (!points) return error_answer(points.error());
            return lever_answer(levers->give_experience(uid, *points), "player");
        }
        if (lever == "skin") {
            auto pick = skin_pick(c);
            if (!pick) return error_answer(pick.error());
            return lever_answer(levers->give_skin(uid, *pick), "item");
        }
        if (lever == "withdrawals") {
            auto status_it = c.find("status");
            std::optional<int> status;
            if (status_it != c.end() && status_it->is_string()) status = skins::server::withdrawal_status(*status_it);
            if (status_it != c.end() && status_it->is_number_integer()) {
                auto n = status_it->get<std::int64_t>();
                if (n >= 0 && n <= 4) status = static_cast<int>(n);
            }
            if (!status) return error_answer("\"status\" must be CREATED, TRADING, DECLINED, RESOLVED, PROBLEMS or 0..4");
            int count = 1;
            if (c.contains("count")) {
                auto n = whole_field(c, "count", 1, skins::server::DemoLevers::kMaxWithdrawals);
                if (!n) return error_answer(n.error());
                count = static_cast<int>(*n);
            }
            auto pick = skin_pick(c);
            if (!pick) return error_answer(pick.error());
            return lever_answer(levers->seed_withdrawals(uid, *status, *pick, count), "withdrawals");
        }
        return error_answer("unknown lever \"" + lever + "\"");
    }

private:
    json server_state(skins::server::DemoLevers& levers) const {
        json answer{{"ok", true}, {"base_url", c_.server->base_url()}, {"problem_percent", levers.problem_percent()}};
        if (c_.server_clock != nullptr) answer["clock"] = skins::server::format_utc(c_.server_clock->now_ms());
        return answer;
    }

    json move_clock(const json& c, skins::server::DemoLevers& levers) const {
        if (c_.server_clock == nullptr) return error_answer("the demo server runs on the system clock here (use --automation)");
        auto seconds = c.find("seconds");
        if (seconds == c.end() || !seconds->is_number()) return error_answer("\"seconds\" must be a number");
        double s = seconds->get<double>();
        if (!std::isfinite(s) || s <= 0) return error_answer("the clock only moves forward: \"seconds\" must be above 0");
        if (s > static_cast<double>(kMaxClockSeconds)) return error_answer("\"seconds\" must be at most one year (31622400)");
        std::int64_t ms = std::llround(s * 1000.0);
        c_.server_clock->advance_ms(ms);
        if (!c_.server_clock_file.empty()) {
            auto stored = store_demo_clock_offset_ms(c_.server_clock_file, demo_clock_offset_ms(c_.server_clock_file) + ms);
            if (!stored) {
                json answer = server_state(levers);
                answer["warning"] = "the move holds for this run only: " + stored.error();
                return answer;
            }
        }
        return server_state(levers);
    }

    json give_credits(const json& c, skins::server::DemoLevers& levers, const std::string& uid) const {
        auto credits = whole_field(c, "amount", 1, skins::server::DemoLevers::kMaxCredits);
        if (!credits) return error_answer(credits.error());
        // The ad network's account is the authority the game mirrors to the server: both
        // get the credits, so the next mirror keeps them.
        int amount = static_cast<int>(*credits);
        if (c_.ads != nullptr) {
            auto balance = c_.ads->current_balance();
            if (!balance) return error_answer("ad network account: " + balance.error());
            if (*balance > std::numeric_limits<int>::max() - amount) return error_answer("the ad network account would overflow");
        }
        auto given = levers.give_credits(uid, *credits);
        if (!given) return error_answer(given.error());
        json answer = lever_answer(given, "player");
        if (c_.ads != nullptr) {
            auto granted = c_.ads->grant(amount);
            if (!granted) return error_answer("the server has the credits; the ad network account refused: " + granted.error());
            answer["ad_balance"] = *granted;
        }
        return answer;
    }

    QaContext c_;
};

json ads_state(const QaContext& c) {
    if (c.ads == nullptr) return error_answer("the game runs without the simulated ad network (use --demo or --simulated-ads)");
    json placements = json::object();
    for (const auto& [name, n] : c.ads->placement_counts()) {
        placements[name] = json{{"created", n.created},     {"requested", n.requested}, {"ready", n.ready},
                                {"shown", n.shown},         {"dismissed", n.dismissed}, {"ready_now", n.ready_now},
                                {"showing_now", n.showing_now}};
    }
    json answer{{"ok", true}, {"connected", c.ads->is_connected()}, {"placements", placements}};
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

void ObservedHttpClient::note(json request) {
    if (sent_.size() < kMaxKept) sent_.push_back(std::move(request));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::post_form(std::string url,
                                                                                platform::http::FormFields fields) {
    json form = json::array();
    for (const auto& [name, value] : fields) {
        // The player's identity differs from run to run and the code is a credential.
        if (name == "UID") form.push_back(json::array({name, "(player)"}));
        else if (name == "code") form.push_back(json::array({name, "(secret)"}));
        else form.push_back(json::array({name, value}));
    }
    note(json{{"method", "POST"}, {"path", url_path(url)}, {"form", form}});
    return inner_->post_form(std::move(url), std::move(fields));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::get_text(std::string url) {
    note(json{{"method", "GET"}, {"path", url_path(url)}});
    return inner_->get_text(std::move(url));
}

platform::Completion<platform::http::HttpResponse> ObservedHttpClient::get_image(std::string url) {
    note(json{{"method", "GET"}, {"path", url_path(url)}, {"image", true}});
    return inner_->get_image(std::move(url));
}

json ObservedHttpClient::take_sent() { return std::exchange(sent_, json::array()); }

void ListeningAudioPlayer::play(std::string_view clip) {
    // Only what the player can hear: nothing while the sound is off.
    if (inner_->audible() && heard_.size() < kMaxKept) heard_.emplace_back(clip);
    inner_->play(clip);
}

std::vector<std::string> ListeningAudioPlayer::take_heard() { return std::exchange(heard_, {}); }

std::int64_t demo_clock_offset_ms(const std::string& file) {
    std::ifstream in(file);
    long long offset = 0;
    if (!(in >> offset) || offset < 0) return 0;
    return offset;
}

platform::Status store_demo_clock_offset_ms(const std::string& file, std::int64_t offset_ms) {
    // Written beside and renamed over, so a crash leaves the old sum or the new one.
    std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << offset_ms << '\n';
        if (!out.flush()) return make_error("cannot write " + temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) return make_error("cannot write " + file + ": " + ec.message());
    return platform::ok_status();
}

Result<std::int64_t> dollars_to_cents(const json& amount) {
    constexpr std::int64_t kMax = skins::server::DemoLevers::kMaxMoneyCents;
    const char* range = "\"amount\" must be dollars from 0.01 to 100000000 with at most two decimals";
    if (amount.is_number()) {
        double cents = amount.get<double>() * 100.0;
        if (!std::isfinite(cents)) return make_error(range);
        double whole = std::round(cents);
        if (std::fabs(cents - whole) > 1e-6 || whole < 1 || whole > static_cast<double>(kMax)) return make_error(range);
        return static_cast<std::int64_t>(whole);
    }
    if (!amount.is_string()) return make_error(range);
    const std::string text = amount.get<std::string>();
    std::int64_t cents = 0;
    int decimals = -1;  // -1: before the point
    int digits = 0;
    for (char ch : text) {
        if (ch == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (ch < '0' || ch > '9' || decimals >= 2 || ++digits > 12) return make_error(range);
        cents = cents * 10 + (ch - '0');
        if (decimals >= 0) ++decimals;
    }
    if (digits == 0) return make_error(range);
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) cents *= 10;
    if (cents < 1 || cents > kMax) return make_error(range);
    return cents;
}

std::map<std::string, CommandHandler> qa_commands(QaContext context) {
    std::map<std::string, CommandHandler> commands;
    commands["demo"] = Demo(context);
    commands["sounds"] = [context](const json&) {
        if (context.audio == nullptr) return error_answer("sounds are not observed in this run");
        return json{{"ok", true}, {"clips", context.audio->take_heard()}};
    };
    commands["clipboard"] = [context](const json&) {
        if (context.clipboard == nullptr) return error_answer("there is no clipboard");
        auto text = context.clipboard->text();
        if (!text) return error_answer("clipboard: " + text.error());
        return json{{"ok", true}, {"text", *text}};
    };
    commands["ads"] = [context](const json&) { return ads_state(context); };
    commands["requests"] = [context](const json&) {
        if (context.http == nullptr) return error_answer("requests are not observed in this run");
        return json{{"ok", true}, {"requests", context.http->take_sent()}};
    };
    return commands;
}

}  // namespace skins::app
