/*
 * Turns content structs into the JSON objects sent to the client, with image addresses made from
 * the caller's origin and a picture path. shop_record() nests case_record() results under their
 * ranks. RangePoints looks forward to the next rank in rank_record(), but back to the previous one
 * in shop_record().
 */
#include "server/records.h"

#include <algorithm>
#include <cmath>

#include "server/form.h"
#include "server/pictures.h"

namespace skins::server {

Json skin_record(const Skin& s, const std::string& origin, const std::string& id) {
    // The picture follows the catalog id in `s`, while ID carries the caller's `id`, so two items
    // of one skin can differ in ID and share a picture.
    return Json{{"ID", id},
                {"Image", origin + skin_image_path(s.id)},
                {"Name_en", s.name_en},
                {"Name_ru", s.name_ru},
                {"Price", money_text(s.price_cents)},
                {"Quality", s.quality},
                {"Rarity", s.rarity},
                {"Type", s.type},
                {"IsKnife", s.knife ? "1" : "0"},
                {"Category", s.category}};
}

Json rank_record(const Content& content, const Rank& rank, const std::string& origin) {
    const Rank* next = content.next_rank(rank);
    std::int64_t span = 0;
    if (next) {
        span = next->points - rank.points;
    } else {
        // The last rank keeps the span of the one before it, so its bar still fills.
        const Rank* previous = nullptr;
        // The last match wins, which is the nearest lower rank only if ranks are sorted by points.
        // With ranks at 0, 100 and 250, the last one gets 250 - 100 = 150; a lone rank gets 100.
        for (const Rank& r : content.ranks)
            if (r.points < rank.points) previous = &r;
        span = previous ? rank.points - previous->points : 100;
    }
    return Json{{"ID", std::to_string(rank.id)},      {"Image", origin + rank_image_path(rank.id)},
                {"Points", std::to_string(rank.points)}, {"RangePoints", std::to_string(std::max<std::int64_t>(1, span))},
                {"Title_en", rank.title_en},          {"Title_ru", rank.title_ru}};
}

Json case_record(const Case& c, const std::string& origin) {
    // A real case's price is written as the plain integer; another case's price goes through
    // money_text().
    return Json{{"ID", std::to_string(c.id)},
                {"Image", origin + case_image_path(c.id)},
                {"Points", std::to_string(c.points)},
                {"Name", c.name},
                {"Price", c.real ? std::to_string(c.price) : money_text(c.price)},
                {"Available", c.available ? "1" : "0"}};
}

Json shop_record(const Content& content, const std::string& origin) {
    Json ranks = Json::array();
    // Starting from zero, ranks at 0, 100 and 250 get ranges 0, 100 and 150.
    std::int64_t previous_points = 0;
    for (const Rank& rank : content.ranks) {
        // Explicit arrays make a rank without cases send [] instead of null. A case whose rank_id
        // matches no rank is left out.
        Json cases = Json::array(), real = Json::array();
        for (const Case& c : content.cases)
            if (c.rank_id == rank.id) (c.real ? real : cases).push_back(case_record(c, origin));
        // In the shop a rank's range is the stretch of experience that leads up to it.
        ranks.push_back(Json{{"ID", std::to_string(rank.id)},
                             {"Image", origin + rank_image_path(rank.id)},
                             {"Title_en", rank.title_en},
                             {"Title_ru", rank.title_ru},
                             {"Points", std::to_string(rank.points)},
                             {"RangePoints", std::to_string(rank.points - previous_points)},
                             {"Cases", std::move(cases)},
                             {"RealCases", std::move(real)}});
        previous_points = rank.points;
    }
    return ranks;
}

int skin_power(const Skin& s) {
    // The root is cut to a whole number and then limited: 2500 cents gives 50, 50 cents gives 7,
    // and 10000 cents or more gives 100.
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(std::sqrt(static_cast<double>(s.price_cents))), 1, 100));
}

}  // namespace skins::server
