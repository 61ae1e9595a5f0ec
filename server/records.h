#pragma once
// The shared records as the client reads them. Keys are spelled exactly as the client's
// strict decoder wants them; scalar values are text, except the enumerations (Category,
// PromoBonus, Status) and the soldier Power, which travel as JSON numbers.

#include <nlohmann/json.hpp>

#include <string>

#include "server/content.h"

namespace skins::server {

using Json = nlohmann::ordered_json;

// `id` is what the client sends back: an inventory item's own id, or the catalog id where
// the skin is only shown (case contents, reveal row fillers, quiz slides).
Json skin_record(const Skin& skin, const std::string& origin, const std::string& id);
// The user's rank: its bar spans from this rank's points to the next rank's.
Json rank_record(const Content& content, const Rank& rank, const std::string& origin);
Json case_record(const Case& item, const std::string& origin);
// The shop: every rank with its ordinary and real cases, lowest rank first.
Json shop_record(const Content& content, const std::string& origin);

// Power one equipped skin gives its soldier: 1 to 100, growing with the square root of the price.
int skin_power(const Skin& skin);

}  // namespace skins::server
