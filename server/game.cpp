// Dispatch, credentials, the user row and the records every endpoint shares.

#include "server/game.h"

#include <algorithm>

#include "server/clock.h"
#include "server/crypto.h"
#include "server/pictures.h"
#include "server/storage.h"

namespace skins::server {
namespace {

// load_user reads these columns by position, so a new column belongs at the end, or the indices
// there must move with it.
constexpr const char* kSelectUser =
    "SELECT id, uid, code_digest, balance_cents, vc_balance, vc_debit, exp, highscore, trade_link, trade_partner, "
    "promo, promo_entered, welcome_pending, referral_pending, bonus_obtained, daily_last_ms, buffer_micros, "
    "buffer_updated_ms, quiz_streak, quiz_lost, quiz_continues, offer_case_id, offer_ms, rewarded_reports "
    "FROM users WHERE uid = ?";

// Keeps a NULL apart from an empty text, so save_user can bind the same absence back.
std::optional<std::string> opt_text(Query& q, int column) {
    if (q.is_null(column)) return std::nullopt;
    return q.text(column);
}
std::optional<std::int64_t> opt_i64(Query& q, int column) {
    if (q.is_null(column)) return std::nullopt;
    return q.i64(column);
}

}  // namespace

// Keeps the record as an object; written() turns it into text once the handler has returned.
Reply json_reply(const Json& j) {
    Reply r;
    r.json = j;
    return r;
}

// Fills the body from the first source that is set; a reply with none keeps the body it has. In
// handle() this runs after the database call has returned, so a builder may refer to the request's
// Ctx but not to a handler's locals.
static Reply written(Reply r) {
    if (r.build_text) r.body = r.build_text();
    else if (r.build) r.body = r.build().dump();
    else if (r.json) r.body = r.json->dump();
    r.build = nullptr;
    r.build_text = nullptr;
    r.json.reset();
    return r;
}

// A refusal by the game's rules, sent as JSON with the default status. With commit false, handle()
// tells the transaction not to keep what the handler wrote before refusing.
Reply error_answer(int code) {
    Reply r;
    r.body = "{\"error\":" + std::to_string(code) + "}";
    r.commit = false;
    return r;
}

// A refusal or failure told by the HTTP status, with text for a person; it does not commit either.
static Reply plain(int status, const std::string& text) {
    Reply r;
    r.status = status;
    r.body = text;
    r.content_type = "text/plain; charset=utf-8";
    r.commit = false;
    return r;
}

Reply bad_request(const std::string& why) { return plain(400, "bad request: " + why); }
Reply not_found(const std::string& what) { return plain(404, "not found: " + what); }
Reply conflict(const std::string& why) { return plain(409, "refused: " + why); }

Game::Game(Database& db, const Content& content, WallClock& clock, GameSettings settings, ServerLog& log)
    : db_(db), content_(content), clock_(clock), settings_(std::move(settings)), log_(log), dice_(0) {
    // Draws must not be predictable from the seed, which only fixes the content (unless
    // they are asked to be fixed).
    std::string entropy = settings_.fixed_draws ? std::string() : random_hex(8);
    std::uint64_t value = settings_.seed;
    // Each hex digit shifts in four bits. Sixteen digits fill all 64 and push the seed out; with
    // fixed draws there are no digits and the seed stays as it is.
    for (char c : entropy) value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    dice_ = Dice(mix64(value));
    for (const Case& c : content_.cases) {
        // Running totals of the weights, for draw_skin to search: weights 50, 30 and 20 are kept
        // as 50, 80, 100. The entries stand in the order of content_.cases, and every skin id of a
        // case must be in the catalog, as the lookup is not checked.
        std::vector<std::int64_t> running;
        std::int64_t total = 0;
        for (std::int64_t id : c.skins) running.push_back(total += tier_weight(Content::tier(content_.skin(id)->rarity)));
        draw_weights_.push_back(std::move(running));
    }
}

const std::vector<Game::Action>& Game::actions() {
    using E = Endpoint;
    // After the name come three flags: needs credentials, uses the database, writes to it. A
    // handler that changes rows needs the last one, or it runs under read() instead of a
    // transaction. Several actions may share one handler, which then tells them apart by the
    // "action" field.
    static const std::vector<Action> table = {
        {E::User, "create", false, true, true, &Game::create_user},
        {E::User, "getUserData", true, true, false, &Game::get_user_data},
        {E::User, "getPromoBonus", true, true, true, &Game::get_promo_bonus},
        {E::User, "publishGPGStatus", true, true, true, &Game::publish_gpg_status},
        {E::User, "saveProfile", true, true, true, &Game::save_profile},
        {E::User, "usePromo", true, true, true, &Game::use_promo},
        {E::User, "getDailyBonus", true, true, true, &Game::get_daily_bonus},
        {E::User, "openCase", true, true, true, &Game::open_case},
        {E::User, "openRealCase", true, true, true, &Game::open_real_case},
        {E::User, "sellSkin", true, true, true, &Game::sell_skin},
        {E::User, "useBuffer", true, true, true, &Game::use_buffer},
        {E::User, "spinRoulette", true, true, true, &Game::spin_roulette},
        {E::User, "getWithdrawals", true, true, true, &Game::get_withdrawals},
        {E::User, "updateVcBalance", true, true, true, &Game::update_vc_balance},
        {E::User, "resetVcDebit", true, true, true, &Game::reset_vc_debit},
        {E::Inventory, nullptr, true, true, false, &Game::inventory},
        {E::Preview, "previewCase", false, false, false, &Game::preview},
        {E::Preview, "previewRealCase", false, false, false, &Game::preview},
        {E::Squad, "getSquad", true, true, false, &Game::squad},
        {E::Squad, "addSoldier", true, true, true, &Game::squad},
        {E::Squad, "getSoldier", true, true, false, &Game::squad},
        {E::Squad, "getFilteredInventory", true, true, false, &Game::squad},
        {E::Squad, "setItem", true, true, true, &Game::squad},
        {E::Squad, "removeItem", true, true, true, &Game::squad},
        {E::Squad, "changeSoldierSkin", true, true, true, &Game::squad},
        {E::Quiz, "show", false, false, false, &Game::quiz},
        {E::Quiz, "guess", true, true, true, &Game::quiz},
        {E::Quiz, "rewarded_continue", true, true, true, &Game::quiz},
        {E::Quiz, "rewarded_case", true, true, true, &Game::quiz},
    };
    return table;
}

Reply Game::handle(Endpoint endpoint, const Fields& fields, const std::string& origin) {
    // The time is read once, so every rule applied to this request sees the same moment. The user
    // and the code stay empty until dispatch() has checked the credentials.
    Ctx ctx{fields, origin, clock_.now_ms(), {}, {}};
    try {
        switch (endpoint) {
            case Endpoint::Settings:
                return written(json_reply(Json{{"videosPerSession", std::to_string(settings_.videos_per_session)},
                                       {"usdRate", settings_.usd_rate}}));
            case Endpoint::GetValue:
                return written(json_reply(Json{{"count", std::to_string(content_.skins.size())}}));
            case Endpoint::Shop: {
                // One shop text is kept, for the origin last asked for, because the records depend
                // on the origin. The lock is held while it is built, so requests arriving together
                // wait for one build, and each reply takes its own copy.
                std::lock_guard<std::mutex> lock(shop_mutex_);
                if (shop_body_.empty() || shop_body_origin_ != origin) {
                    shop_body_ = shop_record(content_, origin).dump();
                    shop_body_origin_ = origin;
                }
                Reply r;
                r.body = shop_body_;
                return r;
            }
            default:
                break;
        }
        const std::string* name = fields.get("action");
        // A row without an action name matches only a request without the field, so an unknown
        // action on the inventory endpoint is refused, not answered with the list.
        auto row = std::find_if(actions().begin(), actions().end(), [&](const Action& a) {
            return a.endpoint == endpoint && (a.action ? name && *name == a.action : !name);
        });
        if (row == actions().end()) return bad_request("unknown action");
        // Handlers without the database skip dispatch() too, so a row that asks for credentials
        // must also have its database flag set.
        if (!row->database) return written((this->*row->handler)(ctx));
        if (!row->writes) return written(db_.read([&] { return dispatch(*row, ctx); }));
        // The reply itself decides whether the writes are kept, through its commit flag.
        return written(db_.transaction([&] { return dispatch(*row, ctx); }, [](const Reply& r) { return r.commit; }));
    } catch (const std::exception& e) {
        // The cause goes to the log only; the client gets a fixed text.
        log_.error("request failed: {}", e.what());
        return plain(500, "internal error");
    }
}

// Runs inside the read or the transaction, so the user row loaded here and the handler's own
// queries belong to the same unit of work.
Reply Game::dispatch(const Action& action, Ctx& ctx) {
    if (action.credentials) {
        auto user = authenticate(ctx.fields);
        if (!user) {
            // This action reports a failed sign-in as a bare word with status 200, where the
            // others send a JSON error.
            if (action.handler == &Game::get_user_data) return plain(200, "userNotFound");
            return error_answer(USER_NOT_FOUND);
        }
        ctx.user = std::move(*user);
        // The database holds only the digest, so the code has to be kept from the request for
        // user_text to repeat it. The field is present, since authenticate() has just read it.
        ctx.code = *ctx.fields.get("code");
    }
    return (this->*action.handler)(ctx);
}

Reply Game::publish_gpg_status(Ctx&) { return json_reply(Json{{"result", "ok"}}); }

std::optional<UserRow> Game::load_user(const std::string& uid) {
    Query q(db_, kSelectUser);
    q.bind(uid);
    if (!q.next()) return std::nullopt;
    UserRow u;
    u.id = q.i64(0);
    u.uid = q.text(1);
    u.code_digest = q.text(2);
    u.balance = q.i64(3);
    u.vc_balance = q.i64(4);
    u.vc_debit = q.i64(5);
    u.exp = q.i64(6);
    u.highscore = q.i64(7);
    u.trade_link = opt_text(q, 8);
    u.trade_partner = opt_text(q, 9);
    u.promo = q.text(10);
    u.promo_entered = opt_text(q, 11);
    u.welcome_pending = q.i64(12);
    u.referral_pending = q.i64(13);
    u.bonus_obtained = q.i64(14);
    u.daily_last_ms = opt_i64(q, 15);
    u.buffer_micros = q.i64(16);
    u.buffer_updated_ms = q.i64(17);
    u.quiz_streak = q.i64(18);
    u.quiz_lost = q.i64(19);
    u.quiz_continues = q.i64(20);
    u.offer_case_id = opt_i64(q, 21);
    u.offer_ms = opt_i64(q, 22);
    u.rewarded_reports = q.i64(23);
    return u;
}

std::optional<UserRow> Game::authenticate(const Fields& fields) {
    // As long as a stored digest, so for an unknown UID constant_time_equal gets past its length
    // check and does the full comparison.
    static const std::string decoy = code_digest(std::string(64, '0'));
    const std::string* uid = fields.get("UID");
    const std::string* code = fields.get("code");
    // Malformed credentials leave here, before any digest or query is spent on them.
    if (!uid || !code || !is_hex(*uid, 32) || !is_hex(*code, 64)) return std::nullopt;
    std::string digest = code_digest(*code);
    auto user = load_user(*uid);
    // The same comparison runs whether or not the UID exists.
    bool match = constant_time_equal(digest, user ? user->code_digest : decoy);
    if (!user || !match) return std::nullopt;
    return user;
}

// Writes back every column the rules may change, whether it changed or not, so the row must be
// loaded and saved in the same transaction or another request's change is overwritten. The uid,
// the digest and the player's own promo code are left alone, and so are the inventory totals,
// which triggers maintain. The binds must follow the order of the question marks.
void Game::save_user(const UserRow& u) {
    Query(db_,
          "UPDATE users SET balance_cents = ?, vc_balance = ?, vc_debit = ?, exp = ?, highscore = ?, trade_link = ?, "
          "trade_partner = ?, promo_entered = ?, welcome_pending = ?, referral_pending = ?, bonus_obtained = ?, "
          "daily_last_ms = ?, buffer_micros = ?, buffer_updated_ms = ?, quiz_streak = ?, quiz_lost = ?, "
          "quiz_continues = ?, offer_case_id = ?, offer_ms = ?, rewarded_reports = ? WHERE id = ?")
        .bind(u.balance).bind(u.vc_balance).bind(u.vc_debit).bind(u.exp).bind(u.highscore).bind(u.trade_link)
        .bind(u.trade_partner).bind(u.promo_entered).bind(u.welcome_pending).bind(u.referral_pending)
        .bind(u.bonus_obtained).bind(u.daily_last_ms).bind(u.buffer_micros).bind(u.buffer_updated_ms)
        .bind(u.quiz_streak).bind(u.quiz_lost).bind(u.quiz_continues).bind(u.offer_case_id).bind(u.offer_ms)
        .bind(u.rewarded_reports).bind(u.id)
        .run();
}

std::int64_t Game::squad_power(std::int64_t user_id) {
    Query q(db_,
            "SELECT i.skin_id FROM equipment e JOIN soldiers s ON s.id = e.soldier_id "
            "JOIN inventory i ON i.id = e.item_id WHERE s.user_id = ?");
    q.bind(user_id);
    // An item whose skin is not in the catalog adds nothing, and a squad without equipment has
    // power 0.
    std::int64_t power = 0;
    while (q.next())
        if (const Skin* s = content_.skin(q.i64(0))) power += skin_power(*s);
    return power;
}

// Power 20 earns 2 dollars an hour and so gets 24'000'000 micro-dollars, 24 dollars. The
// ten-dollar floor holds up to power 8, whose own twelve hours would come to 9.60.
std::int64_t Game::buffer_max_micros(std::int64_t power) {
    // Twelve hours of income, and never less than ten dollars.
    return std::max<std::int64_t>(10'000'000, power * 1'200'000);
}

// Brings the buffer up to `now` in the row passed in, without saving it, and answers the power it
// used. The whole elapsed time is paid at the squad's present power, so equipment changed before
// the call would reprice the time already passed.
std::int64_t Game::settle_buffer(UserRow& u, std::int64_t now) {
    std::int64_t power = squad_power(u.id);
    std::int64_t cap = buffer_max_micros(power);
    // A clock that has gone back counts as no time passed. With power 20, an hour is 20 *
    // 3'600'000 / 36 = 2'000'000 micro-dollars. A buffer already over the cap, as after taking
    // equipment off, neither grows nor shrinks.
    std::int64_t elapsed = std::max<std::int64_t>(0, now - u.buffer_updated_ms);
    // power / 10 dollars an hour is power / 36 micro-dollars a millisecond.
    if (u.buffer_micros < cap) u.buffer_micros = std::min(cap, u.buffer_micros + power * elapsed / 36);
    // The stamp never moves back, or the same stretch would be paid twice. It moves on even when
    // the buffer is full, so time spent at the cap earns nothing later.
    u.buffer_updated_ms = std::max(u.buffer_updated_ms, now);
    return power;
}

std::int64_t Game::inventory_cost(std::int64_t user_id, std::int64_t* count) {
    // Kept up to date on the user's row by the inventory's triggers (server/migrations.cpp).
    Query q(db_, "SELECT inventory_cents, inventory_count FROM users WHERE id = ?");
    q.bind(user_id);
    // A missing row throws, so it cannot be taken for an empty inventory worth 0.
    if (!q.next()) throw DbError("no user row " + std::to_string(user_id));
    if (count) *count = q.i64(1);
    return q.i64(0);
}

std::int64_t Game::daily_bonus_cents(const UserRow& u, std::int64_t now) const {
    // Zero means not available yet. A player who has never collected can do so at once, and after
    // that when a full kDayMs has passed.
    if (u.daily_last_ms && now - *u.daily_last_ms < rules::kDayMs) return 0;
    std::size_t index = content_.rank_index(content_.rank_for_exp(u.exp).id).value_or(0);
    // The lowest rank has index 0 and gives 100 cents; the third has index 2 and gives 300.
    return 100 * (static_cast<std::int64_t>(index) + 1);  // a dollar for every rank step
}

int Game::promo_bonus_state(const UserRow& u) const {
    // The order matters: a bonus still waiting hides the fact that an earlier one was obtained,
    // and the welcome bonus comes before a referral's.
    if (u.welcome_pending) return 3;   // WELCOME_AVAILABLE
    if (u.referral_pending > 0) return 1;  // AVAILABLE
    if (u.bonus_obtained) return 2;    // OBTAINED
    return 0;                          // NON_AVAILABLE
}

// The levers' view of the record: the same bytes the player's answers carry, read back.
Json Game::user_record(Ctx& ctx) { return Json::parse(user_text(ctx)); }

std::string Game::user_text(Ctx& ctx) {
    // Settles a copy, so the answer shows the buffer as of now while the row and its stamp stay as
    // they were. That is what lets getUserData run as a read: the next settlement counts again
    // from the stored stamp.
    UserRow settled = ctx.user;
    std::int64_t power = settle_buffer(settled, ctx.now);
    std::int64_t count = 0;
    std::int64_t cost = inventory_cost(settled.id, &count);
    std::int64_t daily = daily_bonus_cents(settled, ctx.now);
    const Rank& rank = content_.rank_for_exp(settled.exp);
    // Shared ownership keeps these texts alive to the end of the call even if another thread drops
    // them from the cache.
    auto t = texts(ctx.origin);
    // Writes the value as a JSON string, numbers included; only "Rank" and "PromoBonus" below go
    // around it. Keys are not escaped, so they must be plain literals.
    auto field = [](std::string& out, const char* key, const std::string& text) {
        out += '"';
        out += key;
        out += "\":";
        out += Json(text).dump();  // escaped: some of these are the player's own texts
        out += ',';
    };
    std::string out = "{";
    field(out, "ID", std::to_string(settled.id));
    field(out, "UID", settled.uid);
    field(out, "Code", ctx.code);
    field(out, "Balance", money_text(settled.balance));
    field(out, "VcBalance", std::to_string(settled.vc_balance));
    field(out, "VcDebit", std::to_string(settled.vc_debit));
    // 10'000 micro-dollars make a cent, and the rest is cut off: 2'345'678 becomes 234 cents,
    // shown as "2.34".
    field(out, "CurrentBuffer", money_text(settled.buffer_micros / 10'000));
    field(out, "BufferMax", money_text(buffer_max_micros(power) / 10'000));
    field(out, "DailyBonus", daily > 0 ? money_text(daily) : std::string("0"));
    field(out, "Skins", std::to_string(count));
    field(out, "Exp", std::to_string(settled.exp));
    field(out, "Highscore", std::to_string(settled.highscore));
    field(out, "InventoryCost", money_text(cost));
    out += "\"Rank\":";
    // The rank is a reference into content_.ranks, so its distance from the start is its index in
    // the cached texts.
    out += t->ranks[static_cast<std::size_t>(&rank - content_.ranks.data())];
    out += ',';
    field(out, "TradeLink", settled.trade_link.value_or(""));
    field(out, "Promo", settled.promo);
    out += "\"PromoBonus\":" + std::to_string(promo_bonus_state(settled)) + ",";
    field(out, "PromoEntered", settled.promo_entered.value_or(""));
    // Turns the last field's trailing comma into the closing brace, so whatever is written last
    // must end in a comma.
    out.back() = '}';
    return out;
}

Reply Game::user_answer(Ctx& ctx) {
    Reply r;
    // The text is made here and not left to a builder, because user_text queries the database and
    // has to run inside the transaction.
    r.body = user_text(ctx);
    return r;
}

Json Game::inventory_records(Ctx& ctx, std::optional<std::string> slot_filter, bool only_unequipped) {
    // The left join keeps items no soldier wears; their item_id is NULL, which is what
    // only_unequipped tests. The highest item ids come first.
    Query q(db_,
            "SELECT i.id, i.skin_id, e.item_id FROM inventory i LEFT JOIN equipment e ON e.item_id = i.id "
            "WHERE i.user_id = ? ORDER BY i.id DESC");
    q.bind(ctx.user.id);
    Json list = Json::array();
    while (q.next()) {
        const Skin* s = content_.skin(q.i64(1));
        if (!s) continue;
        if (only_unequipped && !q.is_null(2)) continue;
        if (slot_filter && s->slot != *slot_filter) continue;
        // The record carries the inventory item's id in place of the catalog id, so two copies of
        // one skin stay distinct.
        list.push_back(skin_record(*s, ctx.origin, std::to_string(q.i64(0))));
    }
    return list;
}

// A number from 0 to n - 1, or 0 when n is 0. All draws share one engine, so with fixed draws the
// results depend on the order of the calls.
std::uint64_t Game::roll(std::uint64_t n) { return dice_.below(n); }

// The case must be an element of content_.cases and not a copy: its address gives the index of its
// weights.
const Skin& Game::draw_skin(const Case& c) {
    // The first skin whose running total passes the roll: each skin is drawn in proportion to
    // its tier's weight.
    const auto index = static_cast<std::size_t>(&c - content_.cases.data());
    if (index >= draw_weights_.size() || draw_weights_[index].empty() || draw_weights_[index].size() != c.skins.size())
        throw std::logic_error("a case outside the content");
    const std::vector<std::int64_t>& running = draw_weights_[index];
    // With totals 50, 80, 100 the roll is 0 to 99: 49 gives the first skin, 50 the second and 80
    // the third. The search wants a total strictly above the roll, so a skin of weight 0 is never
    // picked this way.
    std::int64_t r = static_cast<std::int64_t>(roll(static_cast<std::uint64_t>(running.back())));
    auto found = std::upper_bound(running.begin(), running.end(), r);
    // A positive total is always above the roll, so this is for a case whose weights add up to 0.
    if (found == running.end()) return *content_.skin(c.skins.back());
    return *content_.skin(c.skins[static_cast<std::size_t>(found - running.begin())]);
}

std::vector<std::int64_t> Game::draw_row(const Case& c) {
    std::vector<std::int64_t> row;
    // One short of the full row, since the prize takes the remaining place. Each filler is drawn
    // on its own, so a skin may repeat.
    row.reserve(rules::kLootLength - 1);
    for (int i = 0; i < rules::kLootLength - 1; ++i) row.push_back(draw_skin(c).id);
    return row;
}

Json Game::row_record(const std::vector<std::int64_t>& row, const Json& prize, const std::string& origin) const {
    Json loot = Json::array();
    for (std::size_t i = 0, filler = 0; i < static_cast<std::size_t>(rules::kLootLength); ++i) {
        // The prize stands fifth from the end and uses up no filler. In a row of 10 it would be at
        // index 5, with fillers 0 to 4 before it and 5 to 8 after it.
        if (i == static_cast<std::size_t>(rules::kLootLength - 5)) {
            loot.push_back(prize);
        } else {
            const Skin& s = *content_.skin(row[filler++]);
            loot.push_back(skin_record(s, origin, std::to_string(s.id)));
        }
    }
    return loot;
}

std::shared_ptr<const Game::OriginTexts> Game::texts(const std::string& origin) {
    {
        std::lock_guard<std::mutex> lock(texts_mutex_);
        for (const auto& t : texts_)
            if (t->origin == origin) return t;
    }
    // Built with the lock released, so lookups of other origins are not held up. Two threads may
    // build the same origin at once; the texts are equal, and later lookups find the earlier one.
    auto made = std::make_shared<OriginTexts>();
    made->origin = origin;
    // Kept in catalog order, because the users of these texts find a skin's or a rank's text by
    // its position in content_.
    for (const Skin& s : content_.skins) made->skins.push_back(skin_record(s, origin, std::to_string(s.id)).dump());
    for (const Rank& r : content_.ranks) made->ranks.push_back(rank_record(content_, r, origin).dump());
    std::lock_guard<std::mutex> lock(texts_mutex_);
    // A few origins at most (one per Host a wildcard listener is reached by); past that, the
    // oldest goes.
    if (texts_.size() >= 8) texts_.erase(texts_.begin());
    texts_.push_back(made);
    return made;
}

std::string Game::skin_text(const OriginTexts& t, const Skin& s, const std::string& id) const {
    // The skin must be an element of content_.skins, since its address gives the index.
    const std::string& text = t.skins[static_cast<std::size_t>(&s - content_.skins.data())];
    // The record opens with its id: {"ID":"<catalog id>",...
    return "{\"ID\":" + Json(id).dump() + text.substr(text.find(','));
}

// The same layout as row_record, joined from finished texts; a change to the prize's place has to
// be made in both. `prize` must already be valid JSON, as it goes in unescaped.
std::string Game::row_text(const OriginTexts& t, const std::vector<std::int64_t>& row, const std::string& prize) const {
    std::string out = "[";
    for (std::size_t i = 0, filler = 0; i < static_cast<std::size_t>(rules::kLootLength); ++i) {
        if (i > 0) out += ',';
        if (i == static_cast<std::size_t>(rules::kLootLength - 5)) out += prize;
        else out += t.skins[static_cast<std::size_t>(content_.skin(row[filler++]) - content_.skins.data())];
    }
    out += ']';
    return out;
}

Reply Game::inventory(Ctx& ctx) { return json_reply(inventory_records(ctx, std::nullopt, false)); }

Reply Game::preview(Ctx& ctx) {
    // The field is present, because a preview row is matched only by its action name.
    const bool real = *ctx.fields.get("action") == "previewRealCase";
    auto id = ctx.fields.id("caseId");
    if (!id) return bad_request("caseId");
    const Case* c = content_.find_case(*id);
    // A case of the other kind is answered like a missing one, so each action shows only its own
    // kind.
    if (!c || c->real != real) return not_found("case");
    // Pointers are sorted, not the case's own list, whose order draw_skin's weights depend on.
    // Skins of equal price keep the order they have in the case.
    std::vector<const Skin*> skins;
    for (std::int64_t skin : c->skins) skins.push_back(content_.skin(skin));
    // Dearest first, as the contents are listed.
    std::stable_sort(skins.begin(), skins.end(), [](const Skin* a, const Skin* b) { return a->price_cents > b->price_cents; });
    Json list = Json::array();
    for (const Skin* s : skins) list.push_back(skin_record(*s, ctx.origin, std::to_string(s->id)));
    return json_reply(list);
}

}  // namespace skins::server
