/*
 * Answers typed lookups in a key-to-value map and applies batches of writes to it. The caller
 * passes the map in; no state is kept here.
 */
#pragma once
// The in-memory copy of the stored values, shared by both stores.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/prefs.h"

namespace platform::prefs::detail {

using ValueMap = std::map<std::string, Value, std::less<>>;

inline std::string get_string(const ValueMap& values, std::string_view key, std::string_view default_value) {
    auto it = values.find(key);
    if (it == values.end()) return std::string(default_value);
    // A number is not converted to text: the caller gets the default, as for a missing key.
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    return std::string(default_value);
}

inline int get_int(const ValueMap& values, std::string_view key, int default_value) {
    auto it = values.find(key);
    if (it == values.end()) return default_value;
    if (const auto* number = std::get_if<int>(&it->second)) return *number;
    return default_value;
}

// Entries go in order: a=1 followed by a=2 leaves 2.
inline void apply(ValueMap& values, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) values.insert_or_assign(e.key, e.value);
}

}  // namespace platform::prefs::detail
