// Opening cases: ordinary cases for money into the inventory, real cases for credits into a
// withdrawal. Both answer with the reveal row, whose fifth cell from the end is the prize.

#include <algorithm>

#include "server/game.h"
#include "server/storage.h"

namespace skins::server {
namespace {

std::optional<bool> parse_flag(const std::string* text) {
    if (!text) return std::nullopt;
    std::string upper = *text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    return std::nullopt;
}

}  // namespace

Reply Game::open_case(Ctx& ctx) {
    auto id = ctx.fields.id("caseId");
    if (!id) return bad_request("caseId");
    auto rewarded = parse_flag(ctx.fields.get("rewarded"));
    if (!rewarded) return bad_request("rewarded");
    const Case* c = content_.find_case(*id);
    if (!c || c->real) return not_found("case");

    UserRow& u = ctx.user;
    if (*rewarded) {
        // Free once, for the case this player was offered, while the offer lasts.
        bool offered = u.offer_case_id && *u.offer_case_id == c->id && u.offer_ms &&
                       ctx.now - *u.offer_ms <= rules::kOfferLifetimeMs && ctx.now >= *u.offer_ms;
        if (!offered) return error_answer(CASE_NON_AVAILABLE);
        u.offer_case_id.reset();
        u.offer_ms.reset();
    } else {
        if (!c->available) return error_answer(CASE_NON_AVAILABLE);
        if (u.exp < c->points) return conflict("rank too low");
        if (u.balance < c->price) return conflict("balance too low");
        u.balance -= c->price;
    }

    const Skin& won = draw_skin(*c);
    Query(db_, "INSERT INTO inventory (user_id, skin_id, created_ms) VALUES (?, ?, ?)")
        .bind(u.id).bind(won.id).bind(ctx.now).run();
    std::int64_t item = db_.last_insert_id();
    u.exp += 5 + c->price / 100;  // five points and one per dollar of the case's price

    Json offer = Json::object();
    if (!*rewarded && static_cast<int>(roll(100)) < rules::kOfferPercent) {
        std::size_t reach = content_.rank_index(content_.rank_for_exp(u.exp).id).value_or(0) + 1;
        std::vector<const Case*> choices;
        for (const Case& other : content_.cases) {
            auto index = content_.rank_index(other.rank_id);
            if (!other.real && other.available && index && *index <= reach) choices.push_back(&other);
        }
        if (!choices.empty()) {
            const Case* pick = choices[roll(choices.size())];
            u.offer_case_id = pick->id;
            u.offer_ms = ctx.now;
            offer = case_record(*pick, ctx.origin);
        }
    }
    save_user(u);
    std::int64_t cost = inventory_cost(u.id, nullptr);

    Reply r;
    r.build_text = [this, origin = ctx.origin, row = draw_row(*c), won = won.id, item, cost, balance = u.balance,
                    exp = u.exp, offer = std::move(offer)] {
        auto t = texts(origin);
        std::string result = skin_text(*t, *content_.skin(won), std::to_string(item));
        const Rank& rank = content_.rank_for_exp(exp);
        // The keys in the order the record has always had them.
        std::string out = "{\"balance\":\"" + money_text(balance) + "\",\"inventoryCost\":\"" + money_text(cost) +
                          "\",\"exp\":\"" + std::to_string(exp) + "\",\"rank\":";
        out += t->ranks[static_cast<std::size_t>(&rank - content_.ranks.data())];
        out += ",\"loot\":";
        out += row_text(*t, row, result);
        out += ",\"result\":";
        out += result;
        out += ",\"rewardedCase\":";
        out += offer.dump();
        out += '}';
        return out;
    };
    return r;
}

Reply Game::open_real_case(Ctx& ctx) {
    auto id = ctx.fields.id("caseId");
    if (!id) return bad_request("caseId");
    const Case* c = content_.find_case(*id);
    if (!c || !c->real) return not_found("case");

    UserRow& u = ctx.user;
    if (!u.trade_link || u.trade_link->empty()) return error_answer(INVALID_TRADE_LINK);
    advance_withdrawals(u.id, ctx.now);
    {
        Query stuck(db_, "SELECT 1 FROM withdrawals WHERE user_id = ? AND status = ?");
        stuck.bind(u.id).bind(std::int64_t{PROBLEMS});
        if (stuck.next()) return error_answer(NO_REAL_CASE_WITH_STEAM_ISSUE);
    }
    if (!c->available) return error_answer(CASE_NON_AVAILABLE);
    if (u.exp < c->points) return conflict("rank too low");
    if (u.vc_balance < c->price) return conflict("credits too low");
    // The credits leave the mirror now; the debit stays until the client has spent them in
    // the currency account and says so ("resetVcDebit").
    u.vc_balance -= c->price;
    u.vc_debit += c->price;
    save_user(u);

    const Skin& won = draw_skin(*c);
    Query(db_,
          "INSERT INTO withdrawals (user_id, skin_id, status, created_ms, changed_ms) VALUES (?, ?, ?, ?, ?)")
        .bind(u.id).bind(won.id).bind(std::int64_t{CREATED}).bind(ctx.now).bind(ctx.now).run();
    std::int64_t withdrawal = db_.last_insert_id();

    // The prize is not in the inventory, so its id cannot be mistaken for a sellable item.
    std::string prize_id = std::to_string(withdrawal);
    prize_id.insert(prize_id.begin(), 'w');
    Reply r;
    r.build_text = [this, origin = ctx.origin, row = draw_row(*c), won = won.id, prize_id] {
        auto t = texts(origin);
        std::string result = skin_text(*t, *content_.skin(won), prize_id);
        return "{\"loot\":" + row_text(*t, row, result) + ",\"result\":" + result + "}";
    };
    return r;
}

}  // namespace skins::server
