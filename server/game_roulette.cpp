// The roulette: a bet on "even" (2×), "odd" (2×) or "zero" (14×) against a number 0..36.

#include "server/game.h"

namespace skins::server {

int roulette_multiplier(std::string_view bid, int result) {
    if (bid == "zero") return result == 0 ? 14 : 0;
    // Zero counts as even, as the client judges it when it plays the win sound: the server
    // pays what the player is told.
    if (bid == "even") return result % 2 == 0 ? 2 : 0;
    if (bid == "odd") return result % 2 == 1 ? 2 : 0;
    return 0;
}

Reply Game::spin_roulette(Ctx& ctx) {
    const std::string* bid = ctx.fields.get("bid");
    if (!bid || (*bid != "even" && *bid != "odd" && *bid != "zero")) return bad_request("bid");
    auto amount = ctx.fields.bounded("amount", rules::kMinBetDollars, rules::kMaxBetDollars);
    if (!amount) return bad_request("amount");
    std::int64_t stake = *amount * 100;
    if (ctx.user.balance < stake) return conflict("balance too low");

    int result = static_cast<int>(roll(37));
    int multiplier = roulette_multiplier(*bid, result);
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
