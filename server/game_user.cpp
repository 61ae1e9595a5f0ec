// The user endpoint's account actions: creation, the record, profile, promo codes, bonuses,
// selling, the income buffer, withdrawals and the credit mirror.

#include <algorithm>
#include <cctype>
#include <vector>

#include "server/clock.h"
#include "server/crypto.h"
#include "server/game.h"
#include "server/storage.h"

namespace skins::server {
namespace {

// trade_link_partner checks this length in bytes before it parses anything, so its scans run over
// bounded text.
constexpr std::size_t kMaxTradeLink = 256;
constexpr std::size_t kMaxPromo = 32;

// Turns each pair of random hex digits into one letter of a 32-character alphabet. A pair gives
// 0..255, and 256 is a multiple of 32, so the remainder favours no letter: "2f" is 47, 47 % 32 is
// 15, which picks 'R'. An empty result from random_hex gives an empty code, which create_user
// treats as a failed attempt.
std::string new_promo_code() {
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I
    std::string hex = random_hex(8);
    std::string code;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16));
        code.push_back(alphabet[value % 32]);
    }
    return code;
}

// The cast to unsigned char is needed because std::isalnum is undefined for negative values, which
// a plain char above 127 can have.
bool host_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }
bool path_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-';
}
bool token_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

}  // namespace

// A trade link is "https://<host>/<path>?partner=<digits>&token=<text>" (the two parameters in
// either order, nothing else); the partner number identifies the trading account.
std::optional<std::string> trade_link_partner(std::string_view link) {
    constexpr std::string_view scheme = "https://";
    if (link.size() > kMaxTradeLink || link.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = link.substr(scheme.size());
    std::size_t query_at = rest.find('?');
    if (query_at == std::string_view::npos) return std::nullopt;
    std::string_view address = rest.substr(0, query_at), query = rest.substr(query_at + 1);
    // Without a slash, substr(0, npos) makes the whole address the host and the path stays empty.
    // A port is refused, because ':' is not a host character.
    std::size_t slash = address.find('/');
    std::string_view host = address.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
    if (host.empty() || host.find('.') == std::string_view::npos || host.front() == '.' || host.back() == '.' ||
        !std::all_of(host.begin(), host.end(), host_char) || !std::all_of(path.begin(), path.end(), path_char))
        return std::nullopt;
    std::optional<std::string> partner, token;
    // Each turn cuts one name=value pair off the front. The !partner and !token tests send a
    // repeated name to the last branch, so a link with two partners is refused instead of one of
    // them winning.
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (key == "partner" && !partner) {
            auto number = parse_id(value);
            if (!number) return std::nullopt;
            // The text is printed from the parsed number, not copied from the link, so links that
            // parse to the same number compare equal in the duplicate check of save_profile.
            partner = std::to_string(*number);
        } else if (key == "token" && !token) {
            if (value.size() < 4 || value.size() > 32 || !std::all_of(value.begin(), value.end(), token_char))
                return std::nullopt;
            token = std::string(value);
        } else {
            return std::nullopt;
        }
    }
    if (!partner || !token) return std::nullopt;
    return partner;
}

std::string Game::fixed_promo_code() {
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < 8; ++i) code.push_back(alphabet[roll(32)]);
    return code;
}

// Makes the identifiers, finds a promo code that no user has, inserts the row and reads it back,
// so that columns the INSERT does not name come from the database. Any failure throws DbError
// rather than returning a reply.
Reply Game::create_user(Ctx& ctx) {
    std::string uid = random_hex(16), code = random_hex(32);
    if (uid.empty() || code.empty()) throw DbError("the random source failed");
    std::string promo;
    // A taken candidate leaves promo empty and the loop draws again, up to 20 times.
    for (int attempt = 0; attempt < 20 && promo.empty(); ++attempt) {
        std::string candidate = settings_.fixed_draws ? fixed_promo_code() : new_promo_code();
        Query taken(db_, "SELECT 1 FROM users WHERE promo = ?");
        taken.bind(candidate);
        if (!taken.next()) promo = candidate;
    }
    if (promo.empty()) throw DbError("no free promo code");
    // The bind order must follow the column list. Only the digest of the code is stored; the code
    // itself goes into ctx.code below, for this request. The buffer clock starts at the creation
    // time.
    Query(db_,
          "INSERT INTO users (uid, code_digest, balance_cents, promo, buffer_updated_ms, created_ms) "
          "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(uid).bind_blob(code_digest(code)).bind(rules::kStartBalanceCents).bind(promo).bind(ctx.now).bind(ctx.now)
        .run();
    auto user = load_user(uid);
    if (!user) throw DbError("the new user is missing");
    ctx.user = std::move(*user);
    ctx.code = code;
    log_.info("user {} created", ctx.user.id);
    return user_answer(ctx);
}

Reply Game::get_user_data(Ctx& ctx) { return user_answer(ctx); }

// Hands out one pending bonus per call, the welcome bonus before the referral ones. A user with
// welcome_pending set and referral_pending at 2 can call it three times; the fourth call gets
// PROMO_NON_AVAILABLE.
Reply Game::get_promo_bonus(Ctx& ctx) {
    UserRow& u = ctx.user;
    if (u.welcome_pending) {
        u.welcome_pending = 0;
    } else if (u.referral_pending > 0) {
        --u.referral_pending;
    } else {
        return error_answer(PROMO_NON_AVAILABLE);
    }
    u.bonus_obtained = 1;
    save_user(u);
    return user_answer(ctx);
}

Reply Game::save_profile(Ctx& ctx) {
    const std::string* link = ctx.fields.get("tradeLink");
    if (!link) return bad_request("tradeLink");
    auto partner = trade_link_partner(*link);
    if (!partner) return error_answer(INVALID_TRADE_LINK);
    {
        // The user's own row is left out, so saving the same link again is no duplicate.
        Query other(db_, "SELECT id FROM users WHERE trade_partner = ? AND id <> ?");
        other.bind(*partner).bind(ctx.user.id);
        if (other.next()) return error_answer(DUPLICATED_TRADE_LINK);
    }
    ctx.user.trade_link = *link;
    ctx.user.trade_partner = partner;
    save_user(ctx.user);
    // A saved link is the fix for an account problem: those withdrawals start over.
    Query(db_, "UPDATE withdrawals SET status = ?, attempt = attempt + 1, changed_ms = ? WHERE user_id = ? AND status = ?")
        .bind(std::int64_t{CREATED}).bind(ctx.now).bind(ctx.user.id).bind(std::int64_t{PROBLEMS})
        .run();
    return user_answer(ctx);
}

// Checks the typed code, then marks the user's welcome bonus and the owner's referral bonus as
// pending; get_promo_bonus takes them one at a time. All checks come before the first write, so a
// refused code changes nothing.
Reply Game::use_promo(Ctx& ctx) {
    const std::string* typed = ctx.fields.get("promo");
    if (!typed) return bad_request("promo");
    std::string promo = *typed;
    if (promo.empty() || promo.size() > kMaxPromo ||
        !std::all_of(promo.begin(), promo.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return error_answer(INVALID_PROMO);
    // Generated codes hold only capitals and digits, so a code typed in lower case has to be
    // raised before it is compared or looked up.
    std::transform(promo.begin(), promo.end(), promo.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    if (promo == ctx.user.promo) return error_answer(OWN_CODE_ENTERED);
    // promo_entered is set below on success, which makes an accepted code the user's only one.
    if (ctx.user.promo_entered) return error_answer(PROMO_NON_AVAILABLE);
    std::int64_t owner_id = 0;
    {
        Query owner(db_, "SELECT id, promo_entered FROM users WHERE promo = ?");
        owner.bind(promo);
        if (!owner.next()) return error_answer(INVALID_PROMO);
        owner_id = owner.i64(0);
        // Two players cannot reward each other with each other's codes.
        if (!owner.is_null(1) && owner.text(1) == ctx.user.promo) return error_answer(PROMO_NON_AVAILABLE);
    }
    ctx.user.promo_entered = promo;
    ctx.user.welcome_pending = 1;
    save_user(ctx.user);
    // The owner's row is not loaded here, so the database does the addition on the stored count.
    Query(db_, "UPDATE users SET referral_pending = referral_pending + 1 WHERE id = ?").bind(owner_id).run();
    return user_answer(ctx);
}

// A zero or negative amount means that nothing is due. Storing ctx.now in daily_last_ms together
// with the payment gives the next call to daily_bonus_cents its new starting point.
Reply Game::get_daily_bonus(Ctx& ctx) {
    std::int64_t amount = daily_bonus_cents(ctx.user, ctx.now);
    if (amount <= 0) return conflict("dailyBonusNotDue");
    ctx.user.balance += amount;
    ctx.user.daily_last_ms = ctx.now;
    save_user(ctx.user);
    return user_answer(ctx);
}

// Looks the item up under this user, takes it off its soldier if it is worn, deletes it and pays
// the catalog price. The skinId field is the inventory row's id, not the catalog number, which
// comes from the row.
Reply Game::sell_skin(Ctx& ctx) {
    auto item = ctx.fields.id("skinId");
    if (!item) return bad_request("skinId");
    const Skin* skin = nullptr;
    bool equipped = false;
    {
        Query owned(db_,
                    "SELECT i.skin_id, e.soldier_id FROM inventory i LEFT JOIN equipment e ON e.item_id = i.id "
                    "WHERE i.id = ? AND i.user_id = ?");
        owned.bind(*item).bind(ctx.user.id);
        if (!owned.next()) return not_found("skin");
        skin = content_.skin(owned.i64(0));
        // The LEFT JOIN keeps an item that nobody wears and gives it a null soldier_id, so null
        // here means not equipped.
        equipped = !owned.is_null(1);
    }
    if (!skin) return not_found("skin");
    if (equipped) {
        settle_buffer(ctx.user, ctx.now);  // the squad loses this skin's power from now on
        Query(db_, "DELETE FROM equipment WHERE item_id = ?").bind(*item).run();
    }
    Query(db_, "DELETE FROM inventory WHERE id = ? AND user_id = ?").bind(*item).bind(ctx.user.id).run();
    // The price is paid only if the DELETE removed exactly one row. changes() must be read before
    // another statement runs.
    if (db_.changes() != 1) return not_found("skin");
    ctx.user.balance += skin->price_cents;
    save_user(ctx.user);
    return user_answer(ctx);
}

// Brings the buffer up to now, then moves its whole cents to the balance. One cent is 10,000
// micros and the remainder stays: 123,456 micros pay 12 cents and leave 3,456 for later.
Reply Game::use_buffer(Ctx& ctx) {
    settle_buffer(ctx.user, ctx.now);
    std::int64_t cents = ctx.user.buffer_micros / 10'000;
    ctx.user.balance += cents;
    ctx.user.buffer_micros -= cents * 10'000;
    save_user(ctx.user);
    return user_answer(ctx);
}

// Nothing moves withdrawals by timer in this function: it catches up when called, taking each open
// withdrawal through as many steps as the time since its last change allows.
void Game::advance_withdrawals(std::int64_t user_id, std::int64_t now) {
    struct Row {
        std::int64_t id, skin, status, attempt, changed;
    };
    // The rows are copied out first, so the SELECT is finished before the loop writes to the same
    // table.
    std::vector<Row> rows;
    {
        // The numbers in the IN list must match CREATED, TRADING and PROBLEMS, the states that the
        // loop below can leave.
        Query q(db_,
                "SELECT id, skin_id, status, attempt, changed_ms FROM withdrawals "
                "WHERE user_id = ? AND status IN (0, 1, 4)");
        q.bind(user_id);
        while (q.next()) rows.push_back({q.i64(0), q.i64(1), q.i64(2), q.i64(3), q.i64(4)});
    }
    for (Row r : rows) {
        std::int64_t before = r.status;
        for (;;) {
            if (r.status == CREATED && now - r.changed >= rules::kWithdrawalCreatedMs) {
                // The outcome hangs on the withdrawal and the attempt, not on request order.
                std::uint64_t dice = mix64(settings_.seed ^ mix64(static_cast<std::uint64_t>(r.id) * 31 +
                                                                  static_cast<std::uint64_t>(r.attempt)));
                // dice % 100 is 0..99, so a setting of 0 never gives a problem and 100 always
                // does. A new attempt number, as save_profile sets, gives a new draw.
                bool problem = static_cast<int>(dice % 100) < settings_.withdrawal_problem_percent;
                r.status = problem ? PROBLEMS : TRADING;
                // The change time advances by the step's length, not to now, so time left over
                // counts towards the next step. A row left alone for both waits can go from
                // CREATED through TRADING to RESOLVED in one call.
                r.changed += rules::kWithdrawalCreatedMs;
            } else if (r.status == TRADING && now - r.changed >= rules::kWithdrawalTradingMs) {
                r.status = RESOLVED;
                r.changed += rules::kWithdrawalTradingMs;
            } else if (r.status == PROBLEMS && now - r.changed >= rules::kWithdrawalProblemMs) {
                // Never fixed: the trade is declined and the skin comes back to the inventory.
                r.status = DECLINED;
                r.changed += rules::kWithdrawalProblemMs;
                Query(db_, "INSERT INTO inventory (user_id, skin_id, created_ms) VALUES (?, ?, ?)")
                    .bind(user_id).bind(r.skin).bind(now).run();
            } else {
                break;
            }
        }
        if (r.status != before)
            Query(db_, "UPDATE withdrawals SET status = ?, changed_ms = ? WHERE id = ?")
                .bind(r.status).bind(r.changed).bind(r.id).run();
    }
}

Reply Game::get_withdrawals(Ctx& ctx) {
    // The states must be brought up to date before the query, or the list would show stale ones.
    advance_withdrawals(ctx.user.id, ctx.now);
    Query q(db_,
            "SELECT id, skin_id, status, created_ms, changed_ms FROM withdrawals WHERE user_id = ? ORDER BY id DESC");
    q.bind(ctx.user.id);
    Json list = Json::array();
    while (q.next()) {
        const Skin* s = content_.skin(q.i64(1));
        // A skin number that the catalog does not know is left out of the list.
        if (!s) continue;
        list.push_back(Json{{"ID", std::to_string(q.i64(0))},
                            {"CreationDate", format_utc(q.i64(3))},
                            {"LastChangeDate", format_utc(q.i64(4))},
                            {"Status", q.i64(2)},
                            {"Skin", skin_record(*s, ctx.origin, std::to_string(s->id))}});
    }
    // No withdrawals at all: an empty answer, on which the list shows its "nothing here" label.
    if (list.empty()) return Reply{};
    return json_reply(list);
}

// Stores the credit balance the client reports, once it lies within 0..kMaxCredits; the old value
// is replaced, not added to.
Reply Game::update_vc_balance(Ctx& ctx) {
    auto credits = ctx.fields.bounded("balance", 0, rules::kMaxCredits);
    if (!credits) return bad_request("balance");
    ctx.user.vc_balance = *credits;
    save_user(ctx.user);
    return user_answer(ctx);
}

Reply Game::reset_vc_debit(Ctx& ctx) {
    ctx.user.vc_debit = 0;
    save_user(ctx.user);
    return user_answer(ctx);
}

}  // namespace skins::server
