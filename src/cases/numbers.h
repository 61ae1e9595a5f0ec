#pragma once
// Numbers inside the server's text fields, read in the invariant culture. An absent or
// unreadable number is nullopt: the callers count it as a condition not met.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/format/format.h"

namespace cases {

inline std::optional<std::int32_t> ReadInt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto v = platform::format::parse_int_invariant(*text);
    return v ? std::optional<std::int32_t>(*v) : std::nullopt;
}

inline std::optional<float> ReadDecimal(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto v = platform::format::parse_float_invariant(*text);
    return v ? std::optional<float>(*v) : std::nullopt;
}

}  // namespace cases
