#pragma once
// Levers that put a player of the demo server into a state QA wants to look at: money,
// credits, experience, skins, withdrawals in a given state, the chance of an account problem.
// They act on the database in-process (never through an HTTP action), each as one
// transaction like an action's, so they interleave safely with requests being served.
// Nothing the client shows changes by itself: the next request the game makes sees the new
// state.
//
//   skins::server::Options options;
//   options.demo_levers = true;
//   Server server(options);  server.start();
//   DemoLevers& levers = *server.levers();
//   levers.give_money(uid, 10'000);                  // +$100.00
//   auto item = levers.give_skin(uid, SkinPick{.rarity = "legendary"});
//   auto record = levers.player(uid);                // the user record, without "Code"
//
// Every lever checks its arguments first; a refusal (an unknown player, a negative amount,
// an unknown skin, a sum past the limits) is an error and changes nothing.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace skins::server {

class Game;

// Which skin give_skin gives: a catalog id, or a random skin of a rarity and/or a weapon
// kind (the slot it fits, "Pistol", "Rifle", "Smg", "Heavy", "Sniper", "Gloves", "Knife", or
// its type, "AK-47"). Nothing set: any skin of the catalog.
struct SkinPick {
    std::optional<std::int64_t> id;
    std::optional<std::string> rarity;
    std::optional<std::string> kind;
};

class DemoLevers {
public:
    // The largest single gift of each lever.
    static constexpr std::int64_t kMaxMoneyCents = 100'000'000'00;  // $100,000,000
    static constexpr std::int64_t kMaxCredits = 1'000'000'000;
    static constexpr std::int64_t kMaxExperience = 1'000'000'000;
    static constexpr int kMaxWithdrawals = 50;  // seeded by one call

    // `origin` ("http://127.0.0.1:<port>") starts the picture addresses of the records.
    DemoLevers(Game& game, std::string origin) : game_(game), origin_(std::move(origin)) {}

    // The server's record of the player, as "getUserData" would answer it but without
    // the access code.
    platform::Result<nlohmann::ordered_json> player(const std::string& uid);

    // Each answers the player's record after the change.
    platform::Result<nlohmann::ordered_json> give_money(const std::string& uid, std::int64_t cents);
    // The server's mirror of the credit balance (`VcBalance`); the game's own ad network
    // account is the app's to change.
    platform::Result<nlohmann::ordered_json> give_credits(const std::string& uid, std::int64_t credits);
    // The rank follows from the experience, as after any other gain.
    platform::Result<nlohmann::ordered_json> give_experience(const std::string& uid, std::int64_t points);

    // Answers the new inventory item (the record the inventory lists, with its item id).
    platform::Result<nlohmann::ordered_json> give_skin(const std::string& uid, const SkinPick& pick);

    // `count` withdrawals of the skin picked (a random one of the pick each time), in `status`
    // (0 created, 1 trade sent, 2 declined, 3 succeeded, 4 account problem), changed now:
    // later states follow from there as the clock moves. Answers the withdrawals made.
    platform::Result<nlohmann::ordered_json> seed_withdrawals(const std::string& uid, int status, const SkinPick& pick,
                                                              int count = 1);

    // Percent (0..100) of withdrawals that run into the account-problem state from now on.
    platform::Status set_problem_percent(int percent);
    int problem_percent() const;

private:
    Game& game_;
    std::string origin_;
};

// A withdrawal status by its name ("CREATED", "TRADING", "DECLINED", "RESOLVED", "PROBLEMS",
// any case) or its number as text; nothing for anything else.
std::optional<int> withdrawal_status(const std::string& name);

}  // namespace skins::server
