/*
 * Turns the raw name and value pairs of a request into a Fields object and reads typed values out
 * of it. collect_fields refuses the whole request on the first broken limit, and later readings
 * give nothing for a missing or malformed value, so callers need a single check.
 */
#include "server/form.h"

#include <charconv>
#include <cstdio>

namespace skins::server {

// When the name is already there, emplace keeps the first value and reports false.
bool Fields::add(std::string name, std::string value) {
    return values_.emplace(std::move(name), std::move(value)).second;
}

// The pointer leads into the map, so it must not outlive this object.
const std::string* Fields::get(std::string_view name) const {
    auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

std::optional<Fields> collect_fields(const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    if (pairs.size() > kMaxFields) return std::nullopt;
    Fields fields;
    for (const auto& [name, value] : pairs)
        if (name.size() > kMaxFieldName || value.size() > kMaxFieldValue ||
            !fields.add(std::string(name), std::string(value)))
            return std::nullopt;
    return fields;
}

std::optional<std::int64_t> parse_bounded(std::string_view text, std::int64_t lo, std::int64_t hi) {
    // Twelve digits always fit in 64 bits, so the conversion cannot overflow. Leading zeros pass:
    // "007" reads as 7.
    if (text.empty() || text.size() > 12) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_id(std::string_view text) { return parse_bounded(text, 1, 999'999'999'999); }

std::optional<std::int64_t> Fields::bounded(std::string_view name, std::int64_t lo, std::int64_t hi) const {
    const std::string* text = get(name);
    return text ? parse_bounded(*text, lo, hi) : std::nullopt;
}

std::optional<std::int64_t> Fields::id(std::string_view name) const {
    const std::string* text = get(name);
    return text ? parse_id(*text) : std::nullopt;
}

bool is_hex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The sign is written apart because -50 / 100 is 0 and would lose it: -50 gives "-0.50", and 1250
// gives "12.50".
std::string money_text(std::int64_t cents) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>((cents < 0 ? -cents : cents) / 100),
                  static_cast<long long>((cents < 0 ? -cents : cents) % 100));
    return text;
}

}  // namespace skins::server
