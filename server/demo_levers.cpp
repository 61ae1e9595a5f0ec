// The demo levers: direct changes to one player's row, each in one transaction.

#include "server/demo_levers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "server/clock.h"
#include "server/game.h"
#include "server/records.h"
#include "server/storage.h"

namespace skins::server {
namespace {

using platform::make_error;
using platform::Result;
using OJson = nlohmann::ordered_json;

// Totals no lever pushes past: far beyond any game, far below overflow.
constexpr std::int64_t kMaxBalanceCents = 1'000'000'000'000'000;
constexpr std::int64_t kMaxExperienceTotal = 1'000'000'000'000;

// Compares without regard to case, one byte at a time. The casts matter: std::tolower is undefined
// for a negative char, which bytes above 127 can be.
bool same_text(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Conditions that are set must all hold, and those left unset pass. A kind may match either the
// slot or the type, so "rifle" takes every skin of that slot while "ak-47" takes only that weapon.
bool fits(const Skin& s, const SkinPick& pick) {
    if (pick.id && s.id != *pick.id) return false;
    if (pick.rarity && !same_text(s.rarity, *pick.rarity)) return false;
    if (pick.kind && !same_text(s.slot, *pick.kind) && !same_text(s.type, *pick.kind)) return false;
    return true;
}

// Builds the text for the "no skin fits" error from the conditions that are set: id 7 with rarity
// legendary reads id 7, rarity "legendary", and an empty pick reads any.
std::string describe(const SkinPick& pick) {
    std::string text;
    if (pick.id) text += "id " + std::to_string(*pick.id);
    if (pick.rarity) text += (text.empty() ? "" : ", ") + std::string("rarity \"") + *pick.rarity + "\"";
    if (pick.kind) text += (text.empty() ? "" : ", ") + std::string("kind \"") + *pick.kind + "\"";
    return text.empty() ? "any" : text;
}

}  // namespace

std::optional<int> withdrawal_status(const std::string& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"CREATED", CREATED}, {"TRADING", TRADING}, {"DECLINED", DECLINED}, {"RESOLVED", RESOLVED}, {"PROBLEMS", PROBLEMS}};
    for (const auto& [n, value] : kNames)
        if (same_text(name, n)) return value;
    // Exactly one character is accepted, so "3" gives 3 while "03", "10" and "5" give nothing.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '4') return name[0] - '0';
    return std::nullopt;
}

// The levers' way into the game's rules and storage.
struct DemoAccess {
// A lever's body: the player's row loaded and the change made inside one transaction,
// committed only when the body succeeds.
template <class F>
static Result<OJson> with_player(Game& game, const std::string& uid, const std::string& origin, F&& change) {
    // The second callable decides the commit: an error returned by the body, or by the failed
    // lookup of the player, leaves the database as it was.
    auto outcome = game.db_.transaction(
        [&]() -> Result<OJson> {
            auto user = game.load_user(uid);
            if (!user) return make_error("no player with that UID on the demo server");
            // No request stands behind a lever, so the context gets an empty set of fields and an
            // empty code. A body run here must not read request fields.
            Fields none;
            Game::Ctx ctx{none, origin, game.clock_.now_ms(), std::move(*user), {}};
            return change(ctx);
        },
        [](const Result<OJson>& r) { return r.ok(); });
    return outcome;
}

// The user record as "getUserData" answers it, the code left out.
static OJson record_without_code(Game& game, Game::Ctx& ctx) {
    OJson record = game.user_record(ctx);
    // Only Game::dispatch fills the code in a context, so the key could not carry the player's
    // real one here and is dropped.
    record.erase("Code");
    return record;
}

static void save(Game& game, const UserRow& user) { game.save_user(user); }

// A random skin of the catalog that fits the pick (the dice are the game's, used inside the
// transaction like an action's).
static Result<const Skin*> pick_skin(Game& game, const SkinPick& pick) {
    // Gathers all the fitting skins first and then rolls once, so each has the same chance
    // whatever its rarity. Game::draw_skin, by contrast, weighs the tiers.
    std::vector<const Skin*> fitting;
    for (const Skin& s : game.content_.skins)
        if (fits(s, pick)) fitting.push_back(&s);
    if (fitting.empty()) return make_error("no skin of the catalog fits (" + describe(pick) + ")");
    // The list is not empty at this point, so the roll, which is below its size, is a valid index.
    return fitting[game.roll(fitting.size())];
}

// Adds `amount` (1..max_gift) to one counter of the player's row, which must stay within
// `max_total`; `what` names the counter in the errors.
static Result<OJson> add_to_player(Game& game, const std::string& uid, const std::string& origin, std::int64_t UserRow::*field,
                                   std::int64_t amount, std::int64_t max_gift, std::int64_t max_total, const std::string& what) {
    // Checked before the transaction starts, so a bad amount costs no database work. The lower
    // bound also keeps a lever from taking anything away.
    if (amount <= 0 || amount > max_gift) return make_error("the " + what + " must be from 1 to " + std::to_string(max_gift));
    return with_player(game, uid, origin, [&](Game::Ctx& ctx) -> Result<OJson> {
        // Subtracting from the limit avoids a sum that could overflow. With a limit of
        // 1,000,000,000,000 and a gift of 1,000,000,000, a counter of up to 999,000,000,000 is
        // accepted.
        if (ctx.user.*field > max_total - amount) return make_error("the " + what + " would pass its limit");
        ctx.user.*field += amount;
        save(game, ctx.user);
        // Built from the row just changed, so the answer already shows the new value.
        return record_without_code(game, ctx);
    });
}
};

// Changes nothing: Game::user_record settles the buffer on a copy of the row, and no save follows.
Result<OJson> DemoLevers::player(const std::string& uid) {
    return DemoAccess::with_player(game_, uid, origin_, [&](Game::Ctx& ctx) -> Result<OJson> { return DemoAccess::record_without_code(game_, ctx); });
}

Result<OJson> DemoLevers::give_money(const std::string& uid, std::int64_t cents) {
    return DemoAccess::add_to_player(game_, uid, origin_, &UserRow::balance, cents, kMaxMoneyCents, kMaxBalanceCents, "amount in cents");
}

// The server takes no larger mirror from the client either (rules::kMaxCredits).
Result<OJson> DemoLevers::give_credits(const std::string& uid, std::int64_t credits) {
    return DemoAccess::add_to_player(game_, uid, origin_, &UserRow::vc_balance, credits, kMaxCredits, rules::kMaxCredits, "credits");
}

// No rank needs updating with the experience, because the record works it out from the points each
// time it is built.
Result<OJson> DemoLevers::give_experience(const std::string& uid, std::int64_t points) {
    return DemoAccess::add_to_player(game_, uid, origin_, &UserRow::exp, points, kMaxExperience, kMaxExperienceTotal, "experience");
}

Result<OJson> DemoLevers::give_skin(const std::string& uid, const SkinPick& pick) {
    return DemoAccess::with_player(game_, uid, origin_, [&](Game::Ctx& ctx) -> Result<OJson> {
        auto skin = DemoAccess::pick_skin(game_, pick);
        if (!skin) return make_error(skin.error());
        // The id of the new row is read back below, within the same transaction, so no other
        // insert on this connection may come between the two.
        Query(game_.db_, "INSERT INTO inventory (user_id, skin_id, created_ms) VALUES (?, ?, ?)")
            .bind(ctx.user.id).bind((*skin)->id).bind(ctx.now).run();
        // The record carries the id of the inventory item, not of the catalog skin, as the records
        // of Game::inventory_records do.
        return OJson(skin_record(**skin, origin_, std::to_string(game_.db_.last_insert_id())));
    });
}

Result<OJson> DemoLevers::seed_withdrawals(const std::string& uid, int status, const SkinPick& pick, int count) {
    // The range check relies on CREATED being the lowest status value and PROBLEMS the highest.
    if (status < CREATED || status > PROBLEMS) return make_error("the status must be 0..4 or its name");
    if (count < 1 || count > kMaxWithdrawals) return make_error("the count must be from 1 to 50");
    // The whole batch shares one transaction, so if any round fails, the withdrawals inserted
    // before it are undone too.
    return DemoAccess::with_player(game_, uid, origin_, [&](Game::Ctx& ctx) -> Result<OJson> {
        OJson made = OJson::array();
        for (int i = 0; i < count; ++i) {
            // Picked anew in each round, so a loose pick gives a mix of skins, while a pick by id
            // repeats the same one.
            auto skin = DemoAccess::pick_skin(game_, pick);
            if (!skin) return make_error(skin.error());
            Query(game_.db_,
                  "INSERT INTO withdrawals (user_id, skin_id, status, created_ms, changed_ms) VALUES (?, ?, ?, ?, ?)")
                .bind(ctx.user.id).bind((*skin)->id).bind(status).bind(ctx.now).bind(ctx.now).run();
            // The outer ID is that of the withdrawal row. The skin inside carries its catalog id,
            // since no inventory item is made or used up here.
            made.push_back(OJson{{"ID", std::to_string(game_.db_.last_insert_id())},
                                 {"CreationDate", format_utc(ctx.now)},
                                 {"LastChangeDate", format_utc(ctx.now)},
                                 {"Status", status},
                                 {"Skin", skin_record(**skin, origin_, std::to_string((*skin)->id))}});
        }
        return made;
    });
}

// The value lives in the game's settings in memory and is not written to the database here. The
// transaction serves only for its lock.
platform::Status DemoLevers::set_problem_percent(int percent) {
    if (percent < 0 || percent > 100) return make_error("the percent must be from 0 to 100");
    // Under the connection's lock, like every read of it by the withdrawal rules.
    game_.db_.transaction([&] { return game_.settings_.withdrawal_problem_percent = percent; }, [](int) { return true; });
    return platform::ok_status();
}

// Takes the same lock as the setter, so a read cannot overlap a change made from another thread.
int DemoLevers::problem_percent() const {
    return game_.db_.transaction([&] { return game_.settings_.withdrawal_problem_percent; }, [](int) { return true; });
}

}  // namespace skins::server
