#pragma once
// The demo levers as JSON commands: what the game's automation command "demo" and the
// stand-alone server's lever endpoint (skins-server --levers) both take and answer.
//
//   {"lever": "money", "amount": 100}              -> {"ok": true, "player": {...}}
//   {"lever": "skin", "rarity": "legendary"}       -> {"ok": true, "item": {...}}
//   {"lever": "clock", "seconds": 3600}            -> {"ok": true, "base_url": ..., "clock": ..., "problem_percent": ...}
//   {"lever": "money", "amount": -5}               -> {"ok": false, "error": "..."}
//
// Levers: money, credits, experience, skin, withdrawals, problem_chance, clock, player,
// server (docs/automation.md lists their arguments). A refused command changes nothing.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace skins::server {

class DemoLevers;
class WallClock;

struct LeverPlace {
    DemoLevers* levers = nullptr;
    std::string uid;       // the player the levers act on; empty: there is none yet
    std::string base_url;  // what "server" answers
    // The server's clock, as "server" and "clock" answer it; null: not told.
    const WallClock* clock = nullptr;
    // Moves the server's clock forward and keeps the move; null: the clock cannot move here,
    // and `fixed_clock` says why. A returned error is a warning: the move holds for this run.
    std::function<platform::Status(std::int64_t ms)> move_clock;
    std::string fixed_clock = "the clock cannot be moved here";
};

// One lever command; the answer always has "ok".
nlohmann::json lever_command(const nlohmann::json& command, const LeverPlace& place);

// Dollars as the money lever takes them: a number or a text, at most two decimals,
// 0.01 .. 100000000; an error text says the range.
platform::Result<std::int64_t> dollars_to_cents(const nlohmann::json& amount);

// The longest single move of the clock lever.
constexpr std::int64_t kMaxClockMoveSeconds = 366LL * 24 * 3600;

}  // namespace skins::server
