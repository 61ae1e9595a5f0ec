#pragma once
// The game's content: the skin catalog, the ranks and the cases with their contents. It is
// drawn from the seed when the database is created, stored there, and read back at every start,
// so a restart (even with another --seed) keeps the same catalog. Read-only while serving.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace skins::server {

class Database;

// Rarity keys as the client's colour table names them, cheapest first.
extern const std::vector<std::string> kRarities;
// Equipment slots in the client's order.
extern const std::vector<std::string> kSlots;

struct Skin {
    std::int64_t id = 0;
    std::string name_en, name_ru, type, slot, rarity, quality;
    int category = 0;           // 0 Normal, 1 Souvenir, 2 StatTrak
    bool knife = false;
    std::int64_t price_cents = 0;
};

struct Rank {
    std::int64_t id = 0;
    std::string title_en, title_ru;
    std::int64_t points = 0;    // experience at which the rank is reached
};

struct Case {
    std::int64_t id = 0;
    std::int64_t rank_id = 0;
    std::string name;
    bool real = false;
    std::int64_t price = 0;     // cents (ordinary) or credits (real)
    std::int64_t points = 0;
    bool available = true;
    std::vector<std::int64_t> skins;
};

struct Content {
    std::vector<Skin> skins;    // ordered by id; ids are 1..size
    std::vector<Rank> ranks;    // ordered by points
    std::vector<Case> cases;    // ordered by id

    const Skin* skin(std::int64_t id) const;
    const Case* find_case(std::int64_t id) const;
    const Rank& rank_for_exp(std::int64_t exp) const;
    // The rank after this one, or null for the last.
    const Rank* next_rank(const Rank& rank) const;
    // Where a rank stands in `ranks` (0 for the first), or nothing for an unknown id.
    std::optional<std::size_t> rank_index(std::int64_t rank_id) const;
    // Index of a rarity key in kRarities (its tier), -1 when unknown.
    static int tier(const std::string& rarity);
};

// Relative draw weight of one skin of each tier when a case is opened.
std::int64_t tier_weight(int tier);

// Creates the content from the seed when the database has none yet.
platform::Status ensure_content(Database& db, std::uint64_t seed);
platform::Result<Content> load_content(Database& db);

// Small helpers over a standard engine whose output is the same on every platform (the
// standard distributions are not), so one seed gives one catalog everywhere.
struct Dice {
    std::mt19937_64 engine;
    explicit Dice(std::uint64_t seed) : engine(seed) {}
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : engine() % n; }
    std::int64_t between(std::int64_t lo, std::int64_t hi) {  // inclusive
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    double unit() { return static_cast<double>(engine() >> 11) / 9007199254740992.0; }
};

}  // namespace skins::server
