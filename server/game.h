#pragma once
// The game's rules behind the HTTP endpoints. Every action that touches a player runs as one
// database transaction: it reads what it needs, decides, writes, and commits only when it
// answers with success; a refusal rolls back, so a refused request changes nothing.
//
// Answers:
//   200 + record            the action went through
//   200 + {"error":N}       a refusal the client shows (USER_NOT_FOUND for a wrong UID/code pair,
//                           and the codes of the promo, trade link and case rules)
//   200 + "userNotFound"    "getUserData" with a wrong UID/code pair
//   400                     a field is missing, malformed, out of range or over-long
//   404                     the named skin, soldier or case does not exist or is another player's
//   409                     the rules refuse it and no error code fits (not enough money, ...)

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/content.h"
#include "server/form.h"
#include "server/records.h"
#include "server/server_log.h"

namespace skins::server {

class Database;
class WallClock;

enum class Endpoint { User, Inventory, Shop, Preview, Squad, Quiz, Settings, GetValue };

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json; charset=utf-8";
    bool commit = true;  // false: a refusal; the transaction is rolled back
    // A JSON answer is written out after the transaction has ended, so the connection's lock
    // is held only for the database work; `build` also makes the record itself then, and
    // `build_text` writes its text directly.
    std::optional<Json> json;
    std::function<Json()> build;
    std::function<std::string()> build_text;
};

// Error codes the client knows.
enum ErrorCode {
    INVALID_PROMO = 0,
    OWN_CODE_ENTERED = 1,
    USER_NOT_FOUND = 2,
    PROMO_NON_AVAILABLE = 3,
    CASE_NON_AVAILABLE = 4,
    INVALID_TRADE_LINK = 5,
    DUPLICATED_TRADE_LINK = 6,
    BAD_STEAM_SETTINGS = 7,
    NO_REAL_CASE_WITH_STEAM_ISSUE = 8,
};

enum WithdrawalStatus { CREATED = 0, TRADING = 1, DECLINED = 2, RESOLVED = 3, PROBLEMS = 4 };

struct GameSettings {
    std::uint64_t seed = 1;
    // The draws (loot, roulette numbers, promo codes) from the seed alone, the same at every
    // run: the game's screenshot checks. Identities stay random.
    bool fixed_draws = false;
    int withdrawal_problem_percent = 10;
    int videos_per_session = 3;
    std::string usd_rate = "92.5";
};

// The rule values, in one place (the README lists them).
namespace rules {
constexpr std::int64_t kStartBalanceCents = 2500;
constexpr std::int64_t kSoldierPricesDollars[4] = {100, 200, 300, 400};
constexpr std::int64_t kMaxSoldiers = 4;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kOfferLifetimeMs = 10LL * 60 * 1000;
constexpr int kOfferPercent = 30;
constexpr int kLootLength = 40;
constexpr int kRouletteLength = 30;
constexpr std::int64_t kMinBetDollars = 1;
constexpr std::int64_t kMaxBetDollars = 100000;
constexpr std::int64_t kWithdrawalCreatedMs = 5LL * 60 * 1000;
constexpr std::int64_t kWithdrawalTradingMs = 30LL * 60 * 1000;
constexpr std::int64_t kWithdrawalProblemMs = 3LL * 24 * 3600 * 1000;
constexpr std::int64_t kQuizRightCents = 100;
constexpr std::int64_t kQuizRightExp = 5;
constexpr std::int64_t kMaxCredits = 1'000'000'000;
}  // namespace rules

struct UserRow {
    std::int64_t id = 0;
    std::string uid;
    std::string code_digest;
    std::int64_t balance = 0;  // cents
    std::int64_t vc_balance = 0, vc_debit = 0;
    std::int64_t exp = 0, highscore = 0;
    std::optional<std::string> trade_link, trade_partner;
    std::string promo;
    std::optional<std::string> promo_entered;
    std::int64_t welcome_pending = 0, referral_pending = 0, bonus_obtained = 0;
    std::optional<std::int64_t> daily_last_ms;
    std::int64_t buffer_micros = 0, buffer_updated_ms = 0;
    std::int64_t quiz_streak = 0, quiz_lost = 0, quiz_continues = 0;
    std::optional<std::int64_t> offer_case_id, offer_ms;
    std::int64_t rewarded_reports = 0;
};

class Game {
    // The demo levers change players' rows with the rules' own helpers (server/demo_levers.h).
    friend class DemoLevers;
    friend struct DemoAccess;

public:
    Game(Database& db, const Content& content, WallClock& clock, GameSettings settings, ServerLog& log);

    // One request: its endpoint, its fields, and the origin ("http://host:port") that picture
    // addresses in the answer start with.
    Reply handle(Endpoint endpoint, const Fields& fields, const std::string& origin);

    // What a handler gets of one request.
    struct Ctx {
        const Fields& fields;
        const std::string& origin;
        std::int64_t now;
        UserRow user;       // filled for actions that carry UID and code
        std::string code;   // the verified code, echoed in user records
    };
    // One request the POST endpoints take. The table (actions()) is the only list of them:
    // a request whose endpoint and action match no row is refused with 400.
    struct Action {
        Endpoint endpoint;
        const char* action;  // nullptr: the endpoint's one request, sent without an action
        bool credentials;    // UID and code must name a user
        bool database;       // false: answered from the content alone, outside a transaction
        bool writes;         // false: only reads, in a read transaction beside other requests
        Reply (Game::*handler)(Ctx&);
    };
    static const std::vector<Action>& actions();

private:
    Reply dispatch(const Action& action, Ctx& ctx);

    // Credentials and the user row.
    std::optional<UserRow> authenticate(const Fields& fields);
    std::optional<UserRow> load_user(const std::string& uid);
    void save_user(const UserRow& u);

    // Records that need the database.
    Json user_record(Ctx& ctx);
    // The same record as its text, written directly (the answer of most actions).
    std::string user_text(Ctx& ctx);
    Json inventory_records(Ctx& ctx, std::optional<std::string> slot_filter, bool only_unequipped);
    Json soldier_record(Ctx& ctx, std::int64_t soldier_id);
    Json squad_record(Ctx& ctx);

    // The squad's income.
    std::int64_t squad_power(std::int64_t user_id);
    static std::int64_t buffer_max_micros(std::int64_t power);
    // Brings the buffer up to `now` at the current power, which it returns; call before the
    // power changes.
    std::int64_t settle_buffer(UserRow& u, std::int64_t now);
    std::int64_t inventory_cost(std::int64_t user_id, std::int64_t* count);
    std::int64_t daily_bonus_cents(const UserRow& u, std::int64_t now) const;
    int promo_bonus_state(const UserRow& u) const;
    void advance_withdrawals(std::int64_t user_id, std::int64_t now);

    // Draws.
    std::uint64_t roll(std::uint64_t n);
    // A promo code from the draws (fixed_draws).
    std::string fixed_promo_code();
    const Skin& draw_skin(const Case& c);

    // Actions, by endpoint.
    Reply create_user(Ctx& ctx);
    Reply publish_gpg_status(Ctx& ctx);
    Reply get_user_data(Ctx& ctx);
    Reply get_promo_bonus(Ctx& ctx);
    Reply save_profile(Ctx& ctx);
    Reply use_promo(Ctx& ctx);
    Reply get_daily_bonus(Ctx& ctx);
    Reply sell_skin(Ctx& ctx);
    Reply use_buffer(Ctx& ctx);
    Reply get_withdrawals(Ctx& ctx);
    Reply update_vc_balance(Ctx& ctx);
    Reply reset_vc_debit(Ctx& ctx);
    Reply open_case(Ctx& ctx);
    Reply open_real_case(Ctx& ctx);
    Reply spin_roulette(Ctx& ctx);
    Reply inventory(Ctx& ctx);
    Reply preview(Ctx& ctx);
    Reply squad(Ctx& ctx);
    Reply quiz(Ctx& ctx);

    Reply user_answer(Ctx& ctx);  // the updated user record
    // The reveal row: fillers drawn from the case, the prize at the fifth cell from the end.
    std::vector<std::int64_t> draw_row(const Case& c);
    Json row_record(const std::vector<std::int64_t>& row, const Json& prize, const std::string& origin) const;

    // The records' texts that depend only on the content and the origin, written once:
    // every skin with its catalog id, every rank. An opening's answer is mostly these.
    struct OriginTexts {
        std::string origin;
        std::vector<std::string> skins;  // by position in the catalog
        std::vector<std::string> ranks;  // by position in the rank list
    };
    std::shared_ptr<const OriginTexts> texts(const std::string& origin);
    // A skin's record with another id (an inventory item, a withdrawal).
    std::string skin_text(const OriginTexts& t, const Skin& s, const std::string& id) const;
    // The reveal row's text: the fillers' records, the prize's at the fifth cell from the end.
    std::string row_text(const OriginTexts& t, const std::vector<std::int64_t>& row, const std::string& prize) const;
    std::mutex texts_mutex_;
    std::vector<std::shared_ptr<const OriginTexts>> texts_;

    Database& db_;
    const Content& content_;
    WallClock& clock_;
    GameSettings settings_;
    ServerLog& log_;
    std::string shop_body_origin_, shop_body_;
    std::mutex shop_mutex_;
    Dice dice_;  // used only inside a write transaction, which serialises it
    // For each case (in content_.cases' order), the running total of its skins' draw weights,
    // so a draw is one search rather than a pass over the case.
    std::vector<std::vector<std::int64_t>> draw_weights_;
};

// What a roulette bet ("even", "odd", "zero") returns per unit staked on `result` (0..36):
// 0 when it loses.
int roulette_multiplier(std::string_view bid, int result);

// The partner number of a well-formed trade link, or nothing.
std::optional<std::string> trade_link_partner(std::string_view link);

// Reply builders.
Reply json_reply(const Json& j);
Reply error_answer(int code);
Reply bad_request(const std::string& why);
Reply not_found(const std::string& what);
Reply conflict(const std::string& why);

}  // namespace skins::server
