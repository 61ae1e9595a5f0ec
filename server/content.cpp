/*
 * Builds a catalog of skins, ranks and cases from a seed, stores it in the database once, and
 * reads it back into memory with checks. ensure_content has to run before load_content, which
 * fails on an empty catalog. Skin and case ids run from 1 without gaps, so a lookup is plain
 * indexing with id - 1. A rarity's position in kRarities is its tier, the number that links the
 * count, price and weight tables, so these must stay in the same order.
 */
#include "server/content.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "server/storage.h"

namespace skins::server {

const std::vector<std::string> kRarities = {"common",    "uncommon", "rare",     "mythical",
                                            "legendary", "ancient",  "immortal", "unusual"};
// Knife skins carry the slot "Knife", which is not in this list, so comparing strings does not
// match them to KnifeLeft or KnifeRight.
const std::vector<std::string> kSlots = {"Pistol",    "Rifle",      "Smg",    "Heavy",
                                         "KnifeLeft", "KnifeRight", "Sniper", "Gloves"};

namespace {

struct WeaponType {
    const char* name;
    const char* slot;  // "Knife" stands for both knife slots
};

// Rows are picked evenly, so a slot's share of the guns follows its row count: 5 of 20 are
// pistols, 3 of 20 are heavy.
const WeaponType kWeapons[] = {
    {"Viper-9", "Pistol"},     {"Warden .45", "Pistol"},  {"Hornet P7", "Pistol"},   {"Falcon D50", "Pistol"},
    {"Kestrel 57", "Pistol"},  {"Volk AR", "Rifle"},      {"Tempest R4", "Rifle"},   {"Lancer A1", "Rifle"},
    {"Corsair 55", "Rifle"},   {"Ranger GL", "Rifle"},    {"Wasp M9", "Smg"},        {"Jackal 10", "Smg"},
    {"Ferret P9", "Smg"},      {"Stinger 7", "Smg"},      {"Bulldog 12", "Heavy"},   {"Thunder XM", "Heavy"},
    {"Mauler M2", "Heavy"},    {"Longbow AW", "Sniper"},  {"Needle 08", "Sniper"},   {"Harrier 20", "Sniper"},
};
const WeaponType kKnives[] = {{"Hook Knife", "Knife"},   {"Falcon Blade", "Knife"}, {"Raven Knife", "Knife"},
                              {"Fang Bayonet", "Knife"}, {"Ember Dagger", "Knife"}};
const WeaponType kGloves[] = {{"Grip Gloves", "Gloves"}, {"Rally Gloves", "Gloves"}, {"Strike Wraps", "Gloves"}};

// Russian adjectives agree with the masculine nouns below.
const std::pair<const char*, const char*> kAdjectives[] = {
    {"Crimson", "Багровый"},  {"Frozen", "Ледяной"},     {"Golden", "Золотой"},      {"Silent", "Тихий"},
    {"Burning", "Пылающий"},  {"Midnight", "Полночный"}, {"Electric", "Электрический"}, {"Jade", "Нефритовый"},
    {"Rusty", "Ржавый"},      {"Royal", "Королевский"},  {"Wild", "Дикий"},          {"Shadow", "Теневой"},
    {"Desert", "Пустынный"},  {"Arctic", "Арктический"}, {"Neon", "Неоновый"},       {"Iron", "Железный"},
};
const std::pair<const char*, const char*> kNouns[] = {
    {"Tide", "прилив"},    {"Storm", "шторм"},    {"Dragon", "дракон"},  {"Tiger", "тигр"},
    {"Wolf", "волк"},      {"Pattern", "узор"},   {"Fog", "туман"},      {"Dawn", "рассвет"},
    {"Sunset", "закат"},   {"Camo", "камуфляж"},  {"Fire", "огонь"},     {"Forest", "лес"},
    {"Whirlwind", "вихрь"}, {"Crystal", "кристалл"}, {"Phoenix", "феникс"}, {"Serpent", "змей"},
};
const char* const kQualities[] = {"Pristine", "Fine", "Tested", "Worn", "Scarred"};

// Price range of each tier in cents; prices are drawn evenly on a log scale inside it.
const std::pair<std::int64_t, std::int64_t> kTierPrices[] = {
    {3, 50}, {20, 200}, {100, 1000}, {500, 5000}, {2000, 20000}, {10000, 100000}, {50000, 300000}, {100000, 500000},
};
// How many skins of each tier the catalog holds (guns for tiers 0-5, knives and gloves above).
const int kTierCounts[] = {60, 60, 55, 45, 35, 25, 22, 18};

struct RankSeed {
    const char* en;
    const char* ru;
    std::int64_t points;
};
// Row order gives the rank ids 1 to 9. Points must rise down the table, and the first row's 0
// gives a player without experience a rank.
const RankSeed kRanks[] = {
    {"Recruit", "Новобранец", 0},    {"Private", "Рядовой", 50},       {"Corporal", "Капрал", 150},
    {"Sergeant", "Сержант", 400},    {"Lieutenant", "Лейтенант", 1000}, {"Captain", "Капитан", 2500},
    {"Major", "Майор", 6000},        {"Colonel", "Полковник", 15000},  {"General", "Генерал", 40000},
};
const char* const kCaseNames[] = {
    "Dust",   "Spark",  "Ember",   "Frost",  "Thorn",  "Breeze", "Quartz", "Raven",  "Comet",  "Blaze",
    "Harbor", "Glacier", "Viper",  "Falcon", "Onyx",   "Aurora", "Tempest", "Cobalt", "Titan",  "Nova",
    "Mirage", "Vortex", "Eclipse", "Zenith", "Inferno", "Nebula", "Meteor", "Summit", "Phantom", "Legend",
    "Atlas",  "Orbit",  "Pulse",   "Helix",  "Monarch", "Oracle", "Crown",  "Apex",   "Relic",  "Empire",
    "Dynasty", "Pinnacle", "Infinity", "Paragon", "Sovereign",
};

// Draws evenly between the logarithms of the bounds, so low prices are as well covered as high
// ones: for 100 to 1000, a unit of 0.5 gives 316, not 550. Both bounds must be above zero. The
// clamp keeps rounding from leaving the range.
std::int64_t log_uniform(Dice& dice, std::int64_t lo, std::int64_t hi) {
    double a = std::log(static_cast<double>(lo)), b = std::log(static_cast<double>(hi));
    return std::clamp<std::int64_t>(std::llround(std::exp(a + (b - a) * dice.unit())), lo, hi);
}

// Every random choice comes from one Dice, so the sequence of draws is part of the result: adding,
// removing or moving one changes everything drawn after it for the same seed.
Content generate(std::uint64_t seed) {
    Dice dice(seed);
    Content c;
    // Uniqueness covers weapon, English name and category together, so the same weapon and name
    // may appear again in another category.
    std::set<std::tuple<std::string, std::string, int>> taken;
    // Tiers are generated in ascending order, so ids follow them: tier 0 gets 1 to 60, tier 1 gets
    // 61 to 120.
    for (int tier = 0; tier < static_cast<int>(std::size(kTierCounts)); ++tier) {
        for (int n = 0; n < kTierCounts[tier]; ++n) {
            Skin s;
            const WeaponType* type;
            if (tier < 6) type = &kWeapons[dice.below(std::size(kWeapons))];
            else if (dice.below(3) == 0) type = &kGloves[dice.below(std::size(kGloves))];
            else type = &kKnives[dice.below(std::size(kKnives))];
            // Redraws name and category until the combination is new. The 52nd attempt is kept
            // even if it is a duplicate, so the loop always ends.
            for (int attempt = 0;; ++attempt) {
                const auto& adj = kAdjectives[dice.below(std::size(kAdjectives))];
                const auto& noun = kNouns[dice.below(std::size(kNouns))];
                std::uint64_t roll = dice.below(100);
                // Rolls 0-79 give category 0, 80-91 give 2 and 92-99 give 1, that is 80, 12 and 8
                // percent.
                s.category = roll < 80 ? 0 : roll < 92 ? 2 : 1;
                s.name_en = std::string(adj.first) + " " + noun.first;
                s.name_ru = std::string(adj.second) + " " + noun.second;
                if (taken.insert({type->name, s.name_en, s.category}).second || attempt > 50) break;
            }
            s.type = type->name;
            s.slot = type->slot;
            s.knife = s.slot == "Knife";
            s.rarity = kRarities[tier];
            s.quality = kQualities[dice.below(std::size(kQualities))];
            s.price_cents = log_uniform(dice, kTierPrices[tier].first, kTierPrices[tier].second);
            // Applied after the draw, so a category 2 price may exceed its tier's range: 1000
            // becomes 1500. Integer division drops the half cent, so 3 becomes 4.
            if (s.category == 2) s.price_cents = s.price_cents * 3 / 2;
            s.id = static_cast<std::int64_t>(c.skins.size()) + 1;
            c.skins.push_back(std::move(s));
        }
    }

    // Skin ids grouped by tier, the pools that cases draw from. tier() cannot return -1 here,
    // because each rarity was taken from kRarities itself.
    std::vector<std::vector<std::int64_t>> by_tier(kRarities.size());
    for (const Skin& s : c.skins) by_tier[static_cast<std::size_t>(Content::tier(s.rarity))].push_back(s.id);

    // Runs on across ranks: 9 ranks with 5 cases use each of the 45 names once. With more cases
    // the modulo would start repeating names.
    std::size_t name_index = 0;
    for (std::size_t r = 0; r < std::size(kRanks); ++r) {
        Rank rank{static_cast<std::int64_t>(r) + 1, kRanks[r].en, kRanks[r].ru, kRanks[r].points};
        c.ranks.push_back(rank);
        // Three ordinary and two real cases per rank; higher ranks draw from dearer tiers.
        for (int k = 0; k < 5; ++k) {
            Case cs;
            cs.id = static_cast<std::int64_t>(c.cases.size()) + 1;
            cs.rank_id = rank.id;
            cs.real = k >= 3;
            cs.name = kCaseNames[name_index++ % std::size(kCaseNames)];
            cs.points = rank.points;
            // Every third rank has one ordinary case switched off, every other rank one real case.
            cs.available = !((k == 2 && r % 3 == 1) || (k == 4 && r % 2 == 0));
            // Lowest of the case's four neighbouring tiers. Ranks 0 to 8 give 0, 0, 1, 2, 2, 3, 3,
            // 3, 3; the cap of 3 makes tier 6 the highest one reached.
            int low = std::min<int>(static_cast<int>(r) * 2 / 3, 3);
            // A set, so a skin drawn twice counts once and a case may hold fewer skins than were
            // drawn.
            std::set<std::int64_t> picked;
            for (int tier = low; tier < low + 4; ++tier) {
                const auto& pool = by_tier[static_cast<std::size_t>(tier)];
                // Gives 3, 3, 2 and 2 draws from the lowest tier up, so ten at most before the
                // jackpot.
                int wanted = 3 - (tier - low) / 2;
                for (int i = 0; i < wanted; ++i) picked.insert(pool[dice.below(pool.size())]);
            }
            // One jackpot from the knife and glove tiers in every case.
            const auto& jackpot = by_tier[6 + dice.below(2)];
            picked.insert(jackpot[dice.below(jackpot.size())]);
            // The set hands over ids in ascending order, the same order load_content reads them
            // back in.
            cs.skins.assign(picked.begin(), picked.end());

            // Price: the expected value of one draw with a house margin of 15 %.
            double weight_sum = 0, value = 0;
            for (std::int64_t id : cs.skins) {
                const Skin& s = c.skins[static_cast<std::size_t>(id - 1)];
                // The price holds only if openings use these same weights. Prices are stored, so
                // changing tier_weight later does not update an existing database.
                double w = static_cast<double>(tier_weight(Content::tier(s.rarity)));
                weight_sum += w;
                value += w * static_cast<double>(s.price_cents);
            }
            // A skin of weight 400 at 10 cents and one of weight 100 at 500 cents average 54000 /
            // 500 = 108, or 124.2 with the margin. The jackpot guarantees at least one skin, so
            // the sum is never zero.
            double expected_cents = value / weight_sum * 1.15;
            // An ordinary case costs the rounded cents, a real one a fiftieth of that: 5000 gives
            // 5000 or 100. Neither falls below 10.
            cs.price = cs.real ? std::max<std::int64_t>(10, std::llround(expected_cents / 50.0))
                               : std::max<std::int64_t>(10, std::llround(expected_cents));
            c.cases.push_back(std::move(cs));
        }
    }
    return c;
}

}  // namespace

// Returns null for an id outside the catalog. The pointer refers into the skins vector, so it is
// valid only while that vector is left unchanged.
const Skin* Content::skin(std::int64_t id) const {
    if (id < 1 || id > static_cast<std::int64_t>(skins.size())) return nullptr;
    return &skins[static_cast<std::size_t>(id - 1)];
}

// Switched-off cases are returned too; a caller that cares has to check available.
const Case* Content::find_case(std::int64_t id) const {
    if (id < 1 || id > static_cast<std::int64_t>(cases.size())) return nullptr;
    return &cases[static_cast<std::size_t>(id - 1)];
}

// Keeps the last rank whose points are reached, which relies on ascending order: 399 is still
// Corporal, 400 is Sergeant. Experience below every threshold gives the first rank. The list must
// not be empty.
const Rank& Content::rank_for_exp(std::int64_t exp) const {
    const Rank* best = &ranks.front();
    for (const Rank& r : ranks)
        if (r.points <= exp) best = &r;
    return *best;
}

// The first rank with strictly more points is the next one because the list ascends; the top rank
// gets null.
const Rank* Content::next_rank(const Rank& rank) const {
    for (const Rank& r : ranks)
        if (r.points > rank.points) return &r;
    return nullptr;
}

// Searches instead of computing id - 1, since ranks are sorted by points and load_content does not
// check their ids.
std::optional<std::size_t> Content::rank_index(std::int64_t rank_id) const {
    for (std::size_t i = 0; i < ranks.size(); ++i)
        if (ranks[i].id == rank_id) return i;
    return std::nullopt;
}

// The match is exact, including letter case; an unknown rarity gives -1, which must not be used as
// an index.
int Content::tier(const std::string& rarity) {
    auto found = std::find(kRarities.begin(), kRarities.end(), rarity);
    return found == kRarities.end() ? -1 : static_cast<int>(found - kRarities.begin());
}

// Relative odds, not percentages: a tier 0 skin weighs 400 times a tier 7 one. A tier outside the
// table, such as -1 from Content::tier, counts as 1.
std::int64_t tier_weight(int tier) {
    static constexpr std::int64_t weights[] = {400, 250, 150, 100, 50, 25, 2, 1};
    return tier >= 0 && tier < 8 ? weights[tier] : 1;
}

// Does its work only on the first run. Exceptions from the database come back as an error status.
platform::Status ensure_content(Database& db, std::uint64_t seed) {
    try {
        db.transaction(
            [&] {
                {
                    // The inner scope destroys this query before the inserts start.
                    Query have(db, "SELECT value FROM meta WHERE key = 'content_seed'");
                    // Any stored seed counts, so calling again with a different seed leaves the
                    // existing catalog as it is.
                    if (have.next()) return true;
                }
                Content c = generate(seed);
                // Skins and ranks go in first, then each case followed by its contents, so no row
                // names an id that is not there yet.
                for (const Skin& s : c.skins) {
                    Query(db, "INSERT INTO skins (id, name_en, name_ru, type, slot, rarity, quality, category, "
                              "is_knife, price_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .bind(s.id).bind(s.name_en).bind(s.name_ru).bind(s.type).bind(s.slot).bind(s.rarity)
                        .bind(s.quality).bind(std::int64_t{s.category}).bind(std::int64_t{s.knife}).bind(s.price_cents)
                        .run();
                }
                for (const Rank& r : c.ranks)
                    Query(db, "INSERT INTO ranks (id, title_en, title_ru, points) VALUES (?, ?, ?, ?)")
                        .bind(r.id).bind(r.title_en).bind(r.title_ru).bind(r.points).run();
                for (const Case& cs : c.cases) {
                    Query(db, "INSERT INTO cases (id, rank_id, name, is_real, price, points, available) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)")
                        .bind(cs.id).bind(cs.rank_id).bind(cs.name).bind(std::int64_t{cs.real}).bind(cs.price)
                        .bind(cs.points).bind(std::int64_t{cs.available}).run();
                    for (std::int64_t skin : cs.skins)
                        Query(db, "INSERT INTO case_skins (case_id, skin_id) VALUES (?, ?)").bind(cs.id).bind(skin).run();
                }
                // This row is what later calls look for, so it is written in the same transaction
                // as the content it vouches for.
                Query(db, "INSERT INTO meta (key, value) VALUES ('content_seed', ?)").bind(std::to_string(seed)).run();
                return true;
            },
            [](bool) { return true; });
    } catch (const std::exception& e) {
        return platform::make_error(std::string("cannot create the content: ") + e.what());
    }
    return platform::ok_status();
}

platform::Result<Content> load_content(Database& db) {
    try {
        // One transaction spans all four queries, so cases and their contents are read together.
        return db.transaction(
            [&] {
                Content c;
                Query skins(db, "SELECT id, name_en, name_ru, type, slot, rarity, quality, category, is_knife, "
                                "price_cents FROM skins ORDER BY id");
                while (skins.next()) {
                    Skin s{skins.i64(0),  skins.text(1), skins.text(2), skins.text(3),
                           skins.text(4), skins.text(5), skins.text(6), static_cast<int>(skins.i64(7)),
                           skins.i64(8) != 0, skins.i64(9)};
                    // Enforces what Content::skin indexes by: with ids 1, 2, 4 the third row
                    // fails, because 4 is not 3.
                    if (s.id != static_cast<std::int64_t>(c.skins.size()) + 1) throw DbError("skin ids are not 1..n");
                    c.skins.push_back(std::move(s));
                }
                // rank_for_exp and next_rank depend on this order by points; the id only settles
                // ties.
                Query ranks(db, "SELECT id, title_en, title_ru, points FROM ranks ORDER BY points, id");
                while (ranks.next()) c.ranks.push_back({ranks.i64(0), ranks.text(1), ranks.text(2), ranks.i64(3)});
                Query cases(db, "SELECT id, rank_id, name, is_real, price, points, available FROM cases ORDER BY id");
                while (cases.next()) {
                    Case cs{cases.i64(0), cases.i64(1), cases.text(2), cases.i64(3) != 0,
                            cases.i64(4), cases.i64(5), cases.i64(6) != 0, {}};
                    // The same rule for find_case, and for the indexing of case contents below.
                    if (cs.id != static_cast<std::int64_t>(c.cases.size()) + 1) throw DbError("case ids are not 1..n");
                    c.cases.push_back(std::move(cs));
                }
                Query members(db, "SELECT case_id, skin_id FROM case_skins ORDER BY case_id, skin_id");
                while (members.next()) {
                    std::int64_t case_id = members.i64(0);
                    // Contents of an unknown case are skipped, while an unknown skin in a known
                    // case fails the whole load below.
                    if (case_id < 1 || case_id > static_cast<std::int64_t>(c.cases.size())) continue;
                    c.cases[static_cast<std::size_t>(case_id - 1)].skins.push_back(members.i64(1));
                }
                // rank_for_exp takes the first rank without checking, so an empty list has to be
                // refused here.
                if (c.skins.empty() || c.ranks.empty() || c.cases.empty()) throw DbError("the content is empty");
                // Opening and previewing a case draw from its contents: each needs at least one
                // skin, and every one of them in the catalog.
                for (const Case& cs : c.cases) {
                    if (cs.skins.empty()) throw DbError("case " + std::to_string(cs.id) + " holds no skins");
                    for (std::int64_t skin : cs.skins)
                        if (!c.skin(skin)) throw DbError("case " + std::to_string(cs.id) + " holds an unknown skin");
                }
                return c;
            },
            [](const Content&) { return true; });
    } catch (const std::exception& e) {
        return platform::make_error(std::string("cannot read the content: ") + e.what());
    }
}

}  // namespace skins::server
