// The roulette: a bet on "even" (2×), "odd" (2×) or "zero" (14×) against a number 0..36.

#include "server/game.h"

namespace skins::server {

Reply Game::spin_roulette(Ctx& ctx) {
    const std::string* bid = ctx.fields.get("bid");
    if (!bid || (*bid != "even" && *bid != "odd" && *bid != "zero")) return bad_request("bid");
    auto amount = ctx.fields.bounded("amount", rules::kMinBetDollars, rules::kMaxBetDollars);
    if (!amount) return bad_request("amount");
    std::int64_t stake = *amount * 100;
    if (ctx.user.balance < stake) return conflict("balance too low");

    int result = static_cast<int>(roll(37));
    // Zero is neither even nor odd: only a bet on zero wins on it.
    int multiplier = 0;
    if (*bid == "zero" && result == 0) multiplier = 14;
    if (*bid == "even" && result != 0 && result % 2 == 0) multiplier = 2;
    if (*bid == "odd" && result % 2 == 1) multiplier = 2;
    ctx.user.balance += stake * (multiplier - 1);
    save_user(ctx.user);

    // The wheel stops on the fifth cell from the end, so the result goes there.
    Json row = Json::array();
    for (int i = 0; i < rules::kRouletteLength; ++i)
        row.push_back(i == rules::kRouletteLength - 5 ? result : static_cast<int>(roll(37)));
    return json_reply(Json{{"row", std::move(row)}, {"result", std::to_string(result)},
                           {"balance", money_text(ctx.user.balance)}});
}

}  // namespace skins::server
