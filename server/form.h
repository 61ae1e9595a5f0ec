#pragma once
// The fields of one request and the checks every value passes before it reaches the rules.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skins::server {

constexpr std::size_t kMaxFields = 16;
constexpr std::size_t kMaxFieldName = 32;
constexpr std::size_t kMaxFieldValue = 512;

class Fields {
public:
    // False when the field is already present: a request that names a field twice is refused.
    bool add(std::string name, std::string value);
    const std::string* get(std::string_view name) const;
    // A field read as parse_id / parse_bounded read it; nothing when it is missing or malformed.
    std::optional<std::int64_t> id(std::string_view name) const;
    std::optional<std::int64_t> bounded(std::string_view name, std::int64_t lo, std::int64_t hi) const;
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The fields of one request from its decoded name/value pairs (query, form body, multipart
// parts); nothing when there are more than kMaxFields, a name or value is over its limit, or
// a name comes twice.
std::optional<Fields> collect_fields(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// A positive decimal integer of at most 12 digits, nothing else (no sign, blank or fraction).
std::optional<std::int64_t> parse_id(std::string_view text);
// A decimal integer from lo to hi, digits only.
std::optional<std::int64_t> parse_bounded(std::string_view text, std::int64_t lo, std::int64_t hi);
// Credentials as the server issues them: lower-case hex of the given length.
bool is_hex(std::string_view text, std::size_t length);

// Money as the client reads it: dollars with two decimals and "." ("12.50").
std::string money_text(std::int64_t cents);

}  // namespace skins::server
