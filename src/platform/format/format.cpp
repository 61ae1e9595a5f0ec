/*
 * Formats numbers for a culture through ICU, and reads, multiplies and formats decimal text
 * without depending on the process locale. A pattern is parsed into a Spec and compiled into an
 * ICU formatter, which each culture's Data caches; every formatting function fetches its formatter
 * there. In the other direction scan_decimal checks the grammar first, then either from_chars
 * produces a binary value or decimal_parts splits the text into digits and an exponent for exact
 * arithmetic. Culture data is registered once under a mutex and never freed, so the pointers and
 * formatter references handed out stay valid for the whole run.
 */
#include "platform/format/format.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace platform::format {

namespace {

namespace un = icu::number;

// What a pattern asks for.
struct Spec {
    bool grouping = false;
    bool shortest = false;  // "G": every digit of the shortest text, no rounding
    // Shorter integer parts are filled with zeros to this width: with 3, the value 7 shows as 007.
    int min_integer = 1;
    int min_fraction = 0;
    int max_fraction = 0;
};

// An empty result means the pattern is not understood. is_supported_pattern reports that, while
// compile falls back to the shortest form.
std::optional<Spec> parse_pattern(std::string_view p) {
    Spec spec;
    if (p.empty() || p == "G" || p == "g") {
        spec.shortest = true;
        return spec;
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    if (letter == 'N' || letter == 'F') {
        std::string_view digits = p.substr(1);
        // A letter without digits means two decimals, so "N" equals "N2". N groups the integer
        // digits and F does not.
        int precision = 2;
        if (!digits.empty()) {
            // With at most two characters, all of them digits, stoi below can neither throw nor
            // overflow, and the precision stays within 0 to 99.
            if (digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            precision = std::stoi(std::string(digits));
        }
        spec.grouping = letter == 'N';
        spec.min_fraction = spec.max_fraction = precision;
        return spec;
    }
    // Custom: [#0,]+ ( '.' [#0]+ )?
    std::size_t point = p.find('.');
    std::string_view whole = p.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : p.substr(point + 1);
    if (whole.empty() || whole.find_first_not_of("#0,") != std::string_view::npos) return std::nullopt;
    if (fraction.find_first_not_of("#0") != std::string_view::npos) return std::nullopt;
    // A point needs at least one place after it: "0." is refused, "0.#" is accepted.
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    // A ',' right before the point or the end divides by 1000 in the usual meaning of these
    // patterns; nothing here needs that, so it is not understood rather than done wrongly.
    if (whole.front() == ',' || whole.back() == ',') return std::nullopt;
    if (whole.find_first_of("#0") == std::string_view::npos) return std::nullopt;
    spec.grouping = whole.find(',') != std::string_view::npos;
    // Zeros count wherever they stand: "#,##0" asks for one integer digit, "000" for three and "#"
    // for none.
    spec.min_integer = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
    // Places up to the last '0' are mandatory and any '#' after it is optional. "0.0#" gives one
    // to two decimals; "0.#0" gives exactly two, since its last zero is the second place.
    std::size_t last_zero = fraction.rfind('0');
    spec.min_fraction = last_zero == std::string_view::npos ? 0 : static_cast<int>(last_zero + 1);
    spec.max_fraction = static_cast<int>(fraction.size());
    return spec;
}

// The Spec stays beside the formatter because callers need its number of decimals to decide
// whether a negative value will show as zero.
struct Compiled {
    Spec spec;
    un::LocalizedNumberFormatter formatter;
};

Compiled compile(const icu::Locale& locale, std::string_view pattern) {
    // An unsupported pattern does not fail: it becomes the shortest form without grouping.
    Spec spec = parse_pattern(pattern).value_or(Spec{false, true});
    auto f = un::NumberFormatter::withLocale(locale)
                 .roundingMode(UNUM_ROUND_HALFUP)  // ties away from zero
                 .grouping(spec.grouping ? UNUM_GROUPING_ON_ALIGNED : UNUM_GROUPING_OFF)
                 .integerWidth(un::IntegerWidth::zeroFillTo(spec.min_integer));
    if (spec.shortest)
        f = f.precision(un::Precision::unlimited());
    else
        f = f.precision(un::Precision::minMaxFraction(spec.min_fraction, spec.max_fraction));
    return Compiled{spec, f};
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

struct Culture::Data {
    std::string name;
    icu::Locale locale;
    mutable std::mutex mutex;
    // Filled on first use from a const method, hence mutable. The transparent comparison lets a
    // string_view be looked up without building a string.
    mutable std::map<std::string, Compiled, std::less<>> formatters;

    const Compiled& formatter(std::string_view pattern) const {
        // The lock covers the lookup and a first compile; formatting happens after it is released,
        // through the returned reference.
        std::lock_guard lock(mutex);
        auto it = formatters.find(pattern);
        if (it == formatters.end()) it = formatters.emplace(std::string(pattern), compile(locale, pattern)).first;
        return it->second;  // map nodes never move and are never erased
    }
};

namespace {

// One Data per culture for the whole run, never freed, so a Culture is a plain pointer.
const Culture::Data* culture_data(const std::string& name, const icu::Locale& locale) {
    static std::mutex mutex;
    static auto* registry = new std::map<std::string, std::unique_ptr<Culture::Data>>;
    std::lock_guard lock(mutex);
    // The first call for a name fixes its locale, and later calls get the same Data with their
    // locale argument ignored. So named("en-GB") and en_GB() share one formatter cache.
    auto& slot = (*registry)[name];
    if (!slot) {
        slot = std::make_unique<Culture::Data>();
        slot->name = name;
        slot->locale = locale;
    }
    return slot.get();
}

std::string quoted(std::string_view text) {
    // Error messages repeat caller input, so a long text is cut to its first 40 bytes and marked
    // with dots.
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    out.append(text.substr(0, kShown));
    if (text.size() > kShown) out += "...";
    out += '"';
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the invariant decimal grammar. On success, `number` is the text from_chars reads
// (sign kept only when '-') and `magnitude` the power of ten of the first significant digit,
// which tells an overflow from an underflow when the value does not fit.
bool scan_decimal(std::string_view s, std::string_view& number, long& magnitude, bool& zero) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t int_begin = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    // Without a point the fraction range stays empty, since both of its ends equal the end of the
    // integer digits.
    std::size_t int_end = i, frac_begin = i, frac_end = i;
    if (i < s.size() && s[i] == '.') {
        frac_begin = ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
        frac_end = i;
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, while "." and a lone sign
    // fail. An empty text ends here too, so s[0] further down always exists.
    if (int_end == int_begin && frac_end == frac_begin) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        std::size_t exp_begin = i;
        while (i < s.size() && is_digit(s[i])) {
            // Digits beyond the cap are still consumed but no longer added. The exponent therefore
            // stops at 999999 at most and cannot overflow, however many digits follow.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == exp_begin) return false;
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) return false;

    // magnitude is written only when a nonzero digit turns up, so a caller must check zero before
    // using it.
    zero = true;
    for (std::size_t k = int_begin; k < int_end && zero; ++k)
        if (s[k] != '0') {
            zero = false;
            // For "0012e2" the first nonzero digit is two places before the end of the integer
            // part: 2 - 1 + 2 = 3, matching 1200.
            magnitude = static_cast<long>(int_end - k) - 1 + exponent;
        }
    for (std::size_t k = frac_begin; k < frac_end && zero; ++k)
        if (s[k] != '0') {
            zero = false;
            // For "0.05" the 5 has offset 1 in the fraction, which gives -2.
            magnitude = -static_cast<long>(k - frac_begin + 1) + exponent;
        }
    // from_chars does not accept a leading plus, so it is cut off here.
    number = s[0] == '+' ? s.substr(1) : s;
    return true;
}

template <class T>
Result<T> parse_decimal(std::string_view text, const char* type_name) {
    std::string_view s = trim(text);
    std::string_view number;
    long magnitude = 0;
    bool zero = true;
    if (!scan_decimal(s, number, magnitude, zero))
        return make_error(std::string("not a decimal number: ") + quoted(text));
    T value{};
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value);
    if (ec == std::errc{} && ptr == end) return value;
    // from_chars reports too large and too small alike, and the sign of magnitude tells them
    // apart. As a double, "1e-400" has magnitude -400 and becomes zero, with a minus sign kept,
    // while "1e400" goes on to the error below.
    if (ec == std::errc::result_out_of_range && !zero && magnitude < 0)
        return number.front() == '-' ? -T(0) : T(0);  // smaller than the type can hold
    if (ec == std::errc::result_out_of_range)
        return make_error(std::string("out of range for ") + type_name + ": " + quoted(text));
    return make_error(std::string("not a decimal number: ") + quoted(text));
}

// True when the value written as d.ddd e±x (shortest scientific text) rounds to zero at the
// given number of decimals, ties going away from zero.
bool rounds_to_zero(std::string_view scientific, int decimals) {
    std::size_t i = scientific.front() == '-' ? 1 : 0;
    int lead = scientific[i] - '0';
    // Scientific text is normalized, so a leading 0 occurs only for zero itself.
    if (lead == 0) return true;
    std::string_view exp = scientific.substr(scientific.find('e') + 1);
    bool negative = exp.front() == '-';
    if (exp.front() == '-' || exp.front() == '+') exp.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (negative) exponent = -exponent;
    // With two decimals tie is -3. 0.0009 has exponent -4 and rounds to zero; 0.004 has exponent
    // -3 and lead 4, so it does too; 0.005 has lead 5 and becomes 0.01.
    int tie = -decimals - 1;  // half a unit of the last decimal is 5 * 10^tie
    return exponent < tie || (exponent == tie && lead < 5);
}

// Rounding works on the shortest decimal text of the value instead of its binary expansion. The
// double nearest to 1.005 lies slightly below it, yet its text is 1.005, so "F2" gives 1.01.
template <class F>
std::string format_floating(F value, std::string_view pattern, const Culture& culture) {
    const Compiled& c = culture.data().formatter(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // Infinity and NaN have no decimal text, so ICU formats them as doubles. A NaN is replaced by
    // the standard quiet one so that its sign bit cannot show.
    if (!std::isfinite(value)) {
        double v = std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(value);
        return utf8(c.formatter.formatDouble(v, status).toString(status));
    }
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    // Drops the minus from a value that will show as zero: -0.004 with "N2" gives 0.00 and not
    // -0.00. The shortest form does not round, so there only negative zero is affected.
    bool zero = c.spec.shortest ? value == 0 : rounds_to_zero(text, c.spec.max_fraction);
    if (zero && text.front() == '-') text.remove_prefix(1);
    std::string out = utf8(c.formatter.formatDecimal(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                                     status)
                               .toString(status));
    // If ICU fails, the caller still gets the number, as plain scientific text.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

template <class F>
std::string invariant_floating(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Also catches negative zero, which therefore loses its sign.
    if (value == 0) return "0";
    // Fixed notation can be long: the largest double has 309 integer digits and the smallest has
    // 324 decimals. Both fit, sign included.
    char buf[400];
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    return std::string(buf, end);
}

}  // namespace

Culture::Culture() : Culture(invariant()) {}

Culture Culture::ru_RU() {
    static const Data* data = culture_data("ru-RU", icu::Locale("ru", "RU"));
    return Culture(data);
}

Culture Culture::en_GB() {
    static const Data* data = culture_data("en-GB", icu::Locale("en", "GB"));
    return Culture(data);
}

Culture Culture::invariant() {
    static const Data* data = culture_data("invariant", icu::Locale::getRoot());
    return Culture(data);
}

Result<Culture> Culture::named(std::string_view name) {
    // Looking a culture up costs a trip through the locale data, so each name is looked up once.
    static std::mutex mutex;
    static auto* known = new std::map<std::string, const Data*, std::less<>>;
    {
        std::lock_guard lock(mutex);
        // The key is the name as the caller spelled it, so "ru-RU" and "ru_RU.UTF-8" are two
        // entries for one Data. Failed names are not stored and are looked up again each time.
        if (auto it = known->find(name); it != known->end()) return Culture(it->second);
    }
    // Drops an encoding or modifier suffix and uses ICU's separator: "ru-RU.UTF-8" becomes
    // "ru_RU".
    std::string id(name.substr(0, name.find_first_of(".@")));
    std::replace(id.begin(), id.end(), '-', '_');
    icu::Locale locale(id.c_str());
    if (locale.isBogus() || std::string_view(locale.getLanguage()).empty())
        return make_error("unknown culture " + quoted(name));
    // ICU falls back to its default locale when it has no data for a language.
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    icu::Locale found = symbols.getLocale(ULOC_VALID_LOCALE, status);
    // Only the language has to match. A region without data of its own may use that of its
    // language, but another language's data is refused.
    if (U_FAILURE(status) || std::string_view(found.getLanguage()) != locale.getLanguage())
        return make_error("no number data for culture " + quoted(name));
    // The symbols lookup may leave a warning in status, such as one for a fallback, so the next
    // call starts from a fresh one.
    status = U_ZERO_ERROR;
    std::string tag = locale.toLanguageTag<std::string>(status);
    if (U_FAILURE(status)) return make_error("unknown culture " + quoted(name));
    const Data* data = culture_data(tag, locale);
    // The lock was released during the ICU work, so two threads may both get here with the same
    // name. Both hold the same pointer from culture_data, and the second emplace changes nothing.
    std::lock_guard lock(mutex);
    known->emplace(std::string(name), data);
    return Culture(data);
}

const std::string& Culture::name() const { return data_->name; }

std::string Culture::group_separator() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(data_->locale, status);
    return utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
}

std::string Culture::decimal_separator() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(data_->locale, status);
    return utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
}

Culture device_culture() { return device_culture([](const char* name) -> const char* { return std::getenv(name); }); }

Culture device_culture(const EnvLookup& getenv) {
    const char* chosen = nullptr;
    // The usual POSIX precedence, with an empty variable counting as unset. The first one that is
    // set decides: if its culture is unknown the result is invariant, and the later variables are
    // not tried.
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = getenv(var);
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    if (!chosen) return Culture::invariant();
    std::string_view name(chosen);
    // The suffix is removed for this test so that "C.UTF-8" counts as "C".
    std::string_view base = name.substr(0, name.find_first_of(".@"));
    if (base == "C" || base == "POSIX") return Culture::invariant();
    auto culture = Culture::named(name);
    return culture ? *culture : Culture::invariant();
}

std::string format_number(double value, std::string_view pattern, const Culture& culture) {
    return format_floating(value, pattern, culture);
}

// Must not forward to the double overload: widening 0.1f first would make its shortest text
// 0.10000000149011612 instead of 0.1.
std::string format_number(float value, std::string_view pattern, const Culture& culture) {
    return format_floating(value, pattern, culture);
}

std::string format_integer(std::int64_t value, std::string_view pattern, const Culture& culture) {
    const Compiled& c = culture.data().formatter(pattern);
    UErrorCode status = U_ZERO_ERROR;
    std::string out = utf8(c.formatter.formatInt(value, status).toString(status));
    if (U_FAILURE(status)) return std::to_string(value);
    return out;
}

bool is_supported_pattern(std::string_view pattern) { return parse_pattern(pattern).has_value(); }

std::string invariant_text(double value) { return invariant_floating(value); }
std::string invariant_text(float value) { return invariant_floating(value); }

// Reads straight into a float; going through a double would round twice.
Result<float> parse_float_invariant(std::string_view text) { return parse_decimal<float>(text, "a float"); }

Result<double> parse_double_invariant(std::string_view text) { return parse_decimal<double>(text, "a double"); }

Result<std::int32_t> parse_int_invariant(std::string_view text) {
    std::string_view s = trim(text);
    // The plus is removed for from_chars while a minus stays. The check below accepts "+5" and
    // refuses "+-5", "5.0" and "1e3".
    bool plus = !s.empty() && s.front() == '+';
    std::string_view digits = plus ? s.substr(1) : s;
    std::string_view unsigned_part = !digits.empty() && digits.front() == '-' ? digits.substr(1) : digits;
    if (unsigned_part.empty() || !std::all_of(unsigned_part.begin(), unsigned_part.end(), is_digit) ||
        (plus && digits.front() == '-'))
        return make_error("not an integer: " + quoted(text));
    std::int32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec == std::errc::result_out_of_range) return make_error("out of range for a 32-bit integer: " + quoted(text));
    if (ec != std::errc{} || ptr != end) return make_error("not an integer: " + quoted(text));
    return value;
}

Result<std::int32_t> truncate_to_int32(double value) {
    if (std::isnan(value)) return make_error("not a number");
    // The bounds lie one outside the int32 range and are exclusive because the cast drops the
    // fraction: 2147483647.9 becomes 2147483647. Beyond them the cast would be undefined
    // behaviour.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return make_error("out of range for a 32-bit integer: " + invariant_text(value));
    return static_cast<std::int32_t>(value);
}

// Unlike the 32-bit case the lower bound is inclusive: doubles of this size have no fractions, so
// nothing between -2^63 - 1 and -2^63 needs accepting.
Result<std::int64_t> truncate_to_int64(double value) {
    if (std::isnan(value)) return make_error("not a number");
    // -2^63 and 2^63 are doubles; every double in between converts without overflow.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return make_error("out of range for a 64-bit integer: " + invariant_text(value));
    return static_cast<std::int64_t>(value);
}

namespace {

// A decimal text taken apart: the value is (negative ? -1 : 1) x digits x 10^exponent, digits
// without leading zeros ("" for zero).
struct DecimalParts {
    bool negative = false;
    // There are no trailing zeros either: "1500.00" is held as "15" with exponent 2.
    std::string digits;
    long exponent = 0;
};

Result<DecimalParts> decimal_parts(std::string_view text) {
    std::string_view s = trim(text);
    std::string_view number;
    long magnitude = 0;
    bool zero = true;
    if (!scan_decimal(s, number, magnitude, zero)) return make_error("not a decimal number: " + quoted(text));
    DecimalParts parts;
    std::size_t i = 0;
    if (number[i] == '-') {
        parts.negative = true;
        ++i;
    }
    long fraction_digits = 0;
    bool in_fraction = false;
    // Zeros after the last other digit are counted, not kept: they go into the exponent, so
    // only significant digits count towards the limit ("1" followed by 80 zeros is one digit).
    long zeros = 0;
    // Traced for "0.050": three fraction digits are counted, the zeros before the 5 are dropped
    // and the one after it is pending. That leaves digits "5" and exponent 0 - 3 + 1 = -2.
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        if (number[i] == '.') {
            in_fraction = true;
            continue;
        }
        if (in_fraction) ++fraction_digits;
        if (number[i] == '0') {
            if (!parts.digits.empty()) ++zeros;
            continue;
        }
        // Pending zeros become significant once another digit follows, so they count here.
        // Checking before the append keeps the digit string within the limit.
        if (parts.digits.size() + std::size_t(zeros) + 1 > kMaxDecimalDigits)
            return make_error("too many digits for exact decimal arithmetic: " + quoted(text));
        parts.digits.append(std::size_t(zeros), '0');
        zeros = 0;
        parts.digits += number[i];
    }
    long exponent = 0;
    if (i < number.size()) {
        std::string_view e = number.substr(i + 1);
        bool negative = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
        for (char c : e) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > kMaxDecimalExponent * 4) break;  // far out already; judged below
        }
        if (negative) exponent = -exponent;
    }
    // The zeros after the last other digit go into the exponent, so "1500.00" and "15e2" are
    // one value.
    parts.exponent = exponent - fraction_digits + zeros;
    // Zero gets exponent 0 before the range check, so "0e999999" is accepted. The negative flag
    // may still be set.
    if (zero) {
        parts.digits.clear();
        parts.exponent = 0;
        return parts;
    }
    // The exponent belongs to the last digit, not the first, so the lower limit leaves room for a
    // full-length run of digits.
    if (parts.exponent > kMaxDecimalExponent || parts.exponent < -kMaxDecimalExponent - long(kMaxDecimalDigits))
        return make_error("exponent too large for exact decimal arithmetic: " + quoted(text));
    return parts;
}

// The parts written without exponent: "-1141958.75", "0.05", "1500".
std::string plain_text(const DecimalParts& parts) {
    if (parts.digits.empty()) return "0";
    std::string out = parts.negative ? "-" : "";
    if (parts.exponent >= 0) return out + parts.digits + std::string(std::size_t(parts.exponent), '0');
    // Digits "5" with exponent -2 need one filler zero and give 0.05. Digits "114195875" with the
    // same exponent are split after the seventh, giving 1141958.75.
    const std::size_t decimals = std::size_t(-parts.exponent);
    if (decimals >= parts.digits.size())
        return out + "0." + std::string(decimals - parts.digits.size(), '0') + parts.digits;
    const std::size_t whole = parts.digits.size() - decimals;
    return out + parts.digits.substr(0, whole) + "." + parts.digits.substr(whole);
}

}  // namespace

Result<std::string> multiply_decimal_texts(std::string_view a, std::string_view b) {
    auto x = decimal_parts(a);
    if (!x) return make_error(x.error());
    auto y = decimal_parts(b);
    if (!y) return make_error(y.error());
    // Returning early gives a plain 0 whatever the signs, and guarantees a nonzero digit for the
    // loop that strips trailing zeros.
    if (x->digits.empty() || y->digits.empty()) return std::string("0");
    // Schoolbook multiplication, least significant digit first.
    std::vector<int> sum(x->digits.size() + y->digits.size(), 0);
    for (std::size_t i = 0; i < x->digits.size(); ++i)
        for (std::size_t j = 0; j < y->digits.size(); ++j)
            sum[i + j] += (x->digits[x->digits.size() - 1 - i] - '0') * (y->digits[y->digits.size() - 1 - j] - '0');
    // Carries are settled in one pass after all the additions. The last cell needs none, because a
    // product has at most as many digits as both factors together.
    for (std::size_t k = 0; k + 1 < sum.size(); ++k) {
        sum[k + 1] += sum[k] / 10;
        sum[k] %= 10;
    }
    DecimalParts product;
    product.negative = x->negative != y->negative;
    product.exponent = x->exponent + y->exponent;
    for (std::size_t k = sum.size(); k-- > 0;)
        if (!product.digits.empty() || sum[k] != 0) product.digits += char('0' + sum[k]);
    // For 1.5 times -0.2 the digits are 15 times 2 = "30" with exponent -2. Stripping the zero
    // leaves "3" with exponent -1, which is written as -0.3.
    while (product.digits.back() == '0') {
        product.digits.pop_back();
        ++product.exponent;
    }
    return plain_text(product);
}

// The text never passes through a double, so amounts with more digits than a double can hold keep
// them all.
Result<std::string> format_decimal_text(std::string_view text, std::string_view pattern, const Culture& culture) {
    auto parts = decimal_parts(text);
    if (!parts) return make_error(parts.error());
    const Compiled& c = culture.data().formatter(pattern);
    // A negative amount that rounds to zero loses its sign, as format_number's do: the first
    // digit sits at 10^(exponent + digits - 1); at or below half a unit of the last decimal
    // shown, ties excepted, the value rounds to zero.
    if (parts->negative && !c.spec.shortest && !parts->digits.empty()) {
        // For -0.0049 with two decimals the digits are "49" and the exponent is -4, so lead_power
        // is -3, equal to tie. The first digit 4 is below 5, and the sign goes.
        const long lead_power = parts->exponent + long(parts->digits.size()) - 1;
        const long tie = -long(c.spec.max_fraction) - 1;
        if (lead_power < tie || (lead_power == tie && parts->digits.front() < '5')) parts->negative = false;
    }
    if (parts->digits.empty()) parts->negative = false;
    const std::string plain = plain_text(*parts);
    UErrorCode status = U_ZERO_ERROR;
    std::string out = utf8(
        c.formatter.formatDecimal(icu::StringPiece(plain.data(), static_cast<int32_t>(plain.size())), status)
            .toString(status));
    // Unlike format_number, which falls back to plain text, a failure here is returned to the
    // caller as an error.
    if (U_FAILURE(status)) return make_error(std::string("formatting ") + quoted(text) + ": " + u_errorName(status));
    return out;
}

}  // namespace platform::format
