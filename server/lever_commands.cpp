// The lever commands: each argument checked, then one lever of DemoLevers.

#include "server/lever_commands.h"

#include <cmath>
#include <optional>

#include "server/clock.h"
#include "server/demo_levers.h"

namespace skins::server {
namespace {

using nlohmann::json;
using platform::make_error;
using platform::Result;

// Turns one JSON command into one DemoLevers call or clock move, and the outcome into a JSON
// answer. lever_command picks the branch by the "lever" text; the helpers pull typed fields out of
// the command as a Result, and a failed one becomes an error answer before the lever is called.
// Levers for the whole server come first, since only the player ones need a uid. What a command
// reads or changes comes in through LeverPlace.
json error_answer(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

// A whole number field within lo..hi.
Result<std::int64_t> whole_field(const json& c, const char* key, std::int64_t lo, std::int64_t hi) {
    // A JSON null counts as missing. The value is read as a double, so 5.0 passes as 5, while 5.5
    // and "5" are refused.
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) return make_error(std::string("\"") + key + "\" is missing");
    if (!it->is_number()) return make_error(std::string("\"") + key + "\" must be a number");
    double v = it->get<double>();
    if (!std::isfinite(v) || std::floor(v) != v) return make_error(std::string("\"") + key + "\" must be a whole number");
    // The range is tested before the cast, because casting a double that int64 cannot hold is
    // undefined.
    if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
        return make_error(std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<std::int64_t>(v);
}

// Three outcomes: an error for a wrong type or an empty string, an empty optional for an absent or
// null field, otherwise the text.
Result<std::optional<std::string>> optional_text(const json& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string() || it->get<std::string>().empty())
        return make_error(std::string("\"") + key + "\" must be a non-empty string");
    return std::optional<std::string>(it->get<std::string>());
}

// The skin a lever names: "skin_id", or "rarity" and/or "kind".
Result<SkinPick> skin_pick(const json& c) {
    // A command with none of the three fields gives an empty pick, not an error; an id given along
    // with a rarity is passed on with it.
    SkinPick pick;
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
    // ordered_json and json are different types; the trip through text converts one into the
    // other, and the keys come out sorted.
    return json{{"ok", true}, {key, json::parse(r->dump())}};
}

// Dereferences place.levers, so it relies on lever_command having refused a null one first.
json server_state(const LeverPlace& place) {
    json answer{{"ok", true}, {"base_url", place.base_url}, {"problem_percent", place.levers->problem_percent()}};
    if (place.clock != nullptr) answer["clock"] = format_utc(place.clock->now_ms());
    return answer;
}

json move_clock(const json& c, const LeverPlace& place) {
    if (!place.move_clock) return error_answer(place.fixed_clock);
    auto seconds = c.find("seconds");
    if (seconds == c.end() || !seconds->is_number()) return error_answer("\"seconds\" must be a number");
    double s = seconds->get<double>();
    if (!std::isfinite(s) || s <= 0) return error_answer("the clock only moves forward: \"seconds\" must be above 0");
    if (s > static_cast<double>(kMaxClockMoveSeconds))
        return error_answer("\"seconds\" must be at most one year (" + std::to_string(kMaxClockMoveSeconds) + ")");
    auto kept = place.move_clock(std::llround(s * 1000.0));
    // Read after the move, so the answer shows the new time. A move that could not be kept still
    // answers ok, with a warning added.
    json answer = server_state(place);
    if (!kept) answer["warning"] = "the move holds for this run only: " + kept.error();
    return answer;
}

}  // namespace

Result<std::int64_t> dollars_to_cents(const json& amount) {
    constexpr std::int64_t kMax = DemoLevers::kMaxMoneyCents;
    const char* range = "\"amount\" must be dollars from 0.01 to 100000000 with at most two decimals";
    if (amount.is_number()) {
        // Binary fractions miss by a hair: 0.29 * 100 gives 28.999999999999996, which rounds to 29
        // and lies within the 1e-6 tolerance. 0.125 gives 12.5, half a cent from 13, and is
        // refused.
        double cents = amount.get<double>() * 100.0;
        if (!std::isfinite(cents)) return make_error(range);
        double whole = std::round(cents);
        if (std::fabs(cents - whole) > 1e-6 || whole < 1 || whole > static_cast<double>(kMax)) return make_error(range);
        return static_cast<std::int64_t>(whole);
    }
    if (!amount.is_string()) return make_error(range);
    const std::string text = amount.get<std::string>();
    std::int64_t cents = 0;
    // Text is read digit by digit in integers, with no rounding. Once the point is seen this
    // counts decimals, so a second point fails the digit test below, as do signs and spaces.
    int decimals = -1;  // -1: before the point
    int digits = 0;
    for (char ch : text) {
        if (ch == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // At most twelve digits keep cents below 10^12, and below 10^14 after the scaling, well
        // within int64. A third decimal is refused even when it is 0.
        if (ch < '0' || ch > '9' || decimals >= 2 || ++digits > 12) return make_error(range);
        cents = cents * 10 + (ch - '0');
        if (decimals >= 0) ++decimals;
    }
    if (digits == 0) return make_error(range);
    // Scales by the decimals not given: "12.5" has gathered 125 with one decimal, so one step
    // makes 1250; "12" takes two steps and makes 1200.
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) cents *= 10;
    if (cents < 1 || cents > kMax) return make_error(range);
    return cents;
}

json lever_command(const json& c, const LeverPlace& place) {
    if (place.levers == nullptr) return error_answer("the demo server is not running");
    DemoLevers& levers = *place.levers;
    // Needed before the field reads below: value() throws on anything that is not an object.
    if (!c.is_object()) return error_answer("a lever command is a JSON object");
    auto it = c.find("lever");
    if (it == c.end() || !it->is_string())
        return error_answer("\"lever\" is missing (money, credits, experience, skin, withdrawals, problem_chance, clock, player, server)");
    const std::string lever = it->get<std::string>();
    if (lever == "server") return server_state(place);
    if (lever == "problem_chance") {
        auto percent = whole_field(c, "percent", 0, 100);
        if (!percent) return error_answer(percent.error());
        if (auto set = levers.set_problem_percent(static_cast<int>(*percent)); !set) return error_answer(set.error());
        return server_state(place);
    }
    if (lever == "clock") return move_clock(c, place);

    // The rest act on the player.
    static const char* const kPlayerLevers[] = {"player", "money", "credits", "experience", "skin", "withdrawals"};
    // The name is checked before the uid, so a misspelt lever is reported as such even with no
    // player. A name added to the list needs its own branch below, or it falls through to the
    // withdrawals code.
    bool known = false;
    for (const char* name : kPlayerLevers) known = known || lever == name;
    if (!known) return error_answer("unknown lever \"" + lever + "\"");
    if (place.uid.empty()) return error_answer("there is no player yet (the game has not created its user)");
    const std::string& uid = place.uid;
    if (lever == "player") return lever_answer(levers.player(uid), "player");
    if (lever == "money") {
        auto cents = dollars_to_cents(c.value("amount", json()));
        if (!cents) return error_answer(cents.error());
        return lever_answer(levers.give_money(uid, *cents), "player");
    }
    if (lever == "credits") {
        auto credits = whole_field(c, "amount", 1, DemoLevers::kMaxCredits);
        if (!credits) return error_answer(credits.error());
        return lever_answer(levers.give_credits(uid, *credits), "player");
    }
    if (lever == "experience") {
        auto points = whole_field(c, "amount", 1, DemoLevers::kMaxExperience);
        if (!points) return error_answer(points.error());
        return lever_answer(levers.give_experience(uid, *points), "player");
    }
    if (lever == "skin") {
        auto pick = skin_pick(c);
        if (!pick) return error_answer(pick.error());
        return lever_answer(levers.give_skin(uid, *pick), "item");
    }
    // withdrawals
    auto status_it = c.find("status");
    std::optional<int> status;
    if (status_it != c.end() && status_it->is_string()) status = withdrawal_status(*status_it);
    // A numeric status must be stored as an integer, so 2.0 is refused here although "count" would
    // take it.
    if (status_it != c.end() && status_it->is_number_integer()) {
        auto n = status_it->get<std::int64_t>();
        if (n >= 0 && n <= 4) status = static_cast<int>(n);
    }
    if (!status) return error_answer("\"status\" must be CREATED, TRADING, DECLINED, RESOLVED, PROBLEMS or 0..4");
    int count = 1;
    if (c.contains("count")) {
        auto n = whole_field(c, "count", 1, DemoLevers::kMaxWithdrawals);
        if (!n) return error_answer(n.error());
        count = static_cast<int>(*n);
    }
    auto pick = skin_pick(c);
    if (!pick) return error_answer(pick.error());
    return lever_answer(levers.seed_withdrawals(uid, *status, *pick, count), "withdrawals");
}

}  // namespace skins::server
