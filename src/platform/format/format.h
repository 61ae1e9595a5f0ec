#pragma once
// Numbers shown to the player, in a culture, and numbers read from server text, in the
// invariant culture.
//
//   Culture ru = Culture::ru_RU();
//   format_number(1234.5, "N", ru);                   // "1 234,50" (U+00A0 between the groups)
//   format_number(1234.5, "N", Culture::en_GB());     // "1,234.50"
//   format_number(12.345, "0.#", device_culture());   // "12.3" on an English device
//   Result<float> v = parse_float_invariant("12.5");  // 12.5f; "12,5" and "" are errors
//   if (!v) { log.warn("price: {}", v.error()); co_return; }
//
// Patterns (the numeric format strings the game uses):
//   "N", "Nk"   digit groups of the culture, k decimals (2 when k is left out)   "N0" -> "1,235"
//   "F", "Fk"   no groups, k decimals (2 when left out)                          "F"  -> "1234.50"
//   "G"         no groups, the shortest decimals that give back the same number  "G"  -> "1234.5"
//   custom      '0' a digit always shown, '#' a digit shown when needed, '.' the decimal point,
//               ',' anywhere before the point: digit groups. "#,0" -> "1,235", "0.#" -> "1234.5",
//               "0.00" -> "1234.50", "#,0.##" -> "1,234.5"; with no '0' before the point a value below
//               1 has no leading zero ("#.#": 0.5 -> ".5", 0 -> "0"). Nothing else (no literals, no ';').
// Any other pattern is formatted as "G"; is_supported_pattern() tells which are understood.
//
// Rounding: ties go away from zero (0.125 "N2" -> "0.13", -2.5 "N0" -> "-3"), decided on the
// shortest decimal text of the value, so a float 2.675f counts as the tie 2.675 that a player
// reads, not as the binary 2.67499995... it is stored as. A negative value that rounds to zero is
// shown without its sign ("0.00", not "-0.00"). NaN and infinities show as the culture writes them.
//
// Cultures: "ru-RU" (groups of three separated by U+00A0, decimal comma), "en-GB" ("," and "."),
// the invariant culture ("," and "."), and the device's culture from LC_ALL, then LC_NUMERIC, then
// LANG ("ru_RU.UTF-8" -> ru-RU; "C", "POSIX", unset or unknown -> invariant). Tests pass their own
// environment to device_culture().
//
// Formatters are built once per culture and pattern for the whole run and shared (building one
// is far slower than using it); they are immutable once built and guarded for use from any thread.
//
// Invariant parsing (server text): leading and trailing ASCII white space is ignored; an optional
// '+' or '-'; decimals: digits with at most one '.', and an optional exponent ("1e3", "2.5E-2"),
// at least one digit before or after the point (".5" and "5." are read); integers: digits only.
// No group separators, no ',' decimal, no "NaN"/"Infinity", no hex. A value beyond the type's
// range is an error; a decimal too small for the type reads as 0, its nearest value. Text that is
// not a number is always an error, never a 0.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::format {

// Looks up an environment variable; returns null when it is unset. std::getenv fits.
using EnvLookup = std::function<const char*(const char*)>;

class Culture {
public:
    Culture();  // the invariant culture
    static Culture ru_RU();
    static Culture en_GB();
    static Culture invariant();
    // "ru-RU", "ru_RU" or a locale name as in LANG ("ru_RU.UTF-8", "en_GB.utf8@euro").
    // An error when no number data exists for its language.
    static Result<Culture> named(std::string_view name);

    // BCP 47 name, "ru-RU"; "invariant" for the invariant culture.
    const std::string& name() const;
    // The symbols its numbers use (UTF-8), e.g. "\u00A0" and "," for ru-RU.
    std::string group_separator() const;
    std::string decimal_separator() const;

    bool operator==(const Culture& other) const { return data_ == other.data_; }

    struct Data;
    const Data& data() const { return *data_; }

private:
    explicit Culture(const Data* data) : data_(data) {}
    const Data* data_;  // one per culture for the whole run (see the top of this file)
};

Culture device_culture();
Culture device_culture(const EnvLookup& getenv);

std::string format_number(double value, std::string_view pattern, const Culture& culture);
std::string format_number(float value, std::string_view pattern, const Culture& culture);
std::string format_integer(std::int64_t value, std::string_view pattern, const Culture& culture);
template <std::integral I>
std::string format_number(I value, std::string_view pattern, const Culture& culture) {
    return format_integer(static_cast<std::int64_t>(value), pattern, culture);
}

bool is_supported_pattern(std::string_view pattern);

// The shortest text that reads back as the same value, "." as the separator, no exponent:
// 1.5f -> "1.5", 2.0f -> "2", 0.1f -> "0.1", -0.0 -> "0". What server form fields carry.
std::string invariant_text(double value);
std::string invariant_text(float value);

Result<float> parse_float_invariant(std::string_view text);
Result<double> parse_double_invariant(std::string_view text);
Result<std::int32_t> parse_int_invariant(std::string_view text);

// A decimal cut toward zero to a 32-bit integer (12.9 -> 12, -12.9 -> -12); an error for NaN and
// values outside the int32 range, where a plain cast would be undefined.
Result<std::int32_t> truncate_to_int32(double value);
// The same to a 64-bit integer: an error for NaN and values outside the int64 range.
Result<std::int64_t> truncate_to_int64(double value);

// Exact decimal arithmetic on invariant decimal texts (the server's money), with no binary
// rounding on the way:
//
//   multiply_decimal_texts("12345.5", "92.5")            // "1141958.75" (in float: 1141958.8)
//   format_decimal_text("1141958.75", "N", Culture::ru_RU())   // "1 141 958,75"
//
// Both read the invariant grammar above; texts of more than kMaxDecimalDigits digits, or whose
// exponent moves the point more than kMaxDecimalExponent places, are errors (a caller falls
// back to binary arithmetic). The product is written without exponent, "-" for a negative one.
// format_decimal_text rounds as format_number does (ties away from zero, a negative that rounds
// to zero shown without its sign), every digit of the text counted as written.
inline constexpr std::size_t kMaxDecimalDigits = 60;
inline constexpr long kMaxDecimalExponent = 60;
Result<std::string> multiply_decimal_texts(std::string_view a, std::string_view b);
Result<std::string> format_decimal_text(std::string_view text, std::string_view pattern, const Culture& culture);

}  // namespace platform::format
