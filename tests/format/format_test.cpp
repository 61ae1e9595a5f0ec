/*
 * Pins down how numbers become text and text becomes numbers, in the Russian, English, invariant
 * and device cultures. The first two tests join these functions into a money display through local
 * helpers: a decimal text is parsed to a float, multiplied by a rate, truncated to an int for the
 * short form or formatted in a fixed culture for the long one. The later tests take the steps
 * apart: patterns and ties, the choice of culture, strict parsing, truncation limits, exact
 * decimal products and the plain invariant text. Nothing is shared but the constant and the
 * helpers, and environment variables come from a map, so the tests run in any order and on any
 * machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "platform/format/format.h"

using namespace platform::format;

namespace {

// The Russian group separator. It takes two bytes in UTF-8, so expected texts are joined from
// strings around it.
const std::string nbsp = "\u00A0";

// Stands in for the process environment. The map moves into the lambda, so the pointers it hands
// out live as long as the lookup does. An unset name gives null while a name set to "" gives an
// empty text, and the device culture rows use both.
EnvLookup env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

// After an erase the search goes on from the same place, so matches that stand side by side all
// go. The text to remove must not be empty: it would be found at every position, erase nothing and
// keep the loop running.
std::string remove_all(std::string text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

// The short money form, built from these functions the way the game's money display builds it.
std::string format_balance(int n, const Culture& device) {
    // Integer division drops the rest, so 2500000 reads 2M. The count goes through the function
    // again to get its own separators: 1999999999 gives 1999, then "1,999M". The largest 32-bit
    // int gives 2147, so the inner call ends on the last return.
    if (n >= 1000000) return format_balance(n / 1000000, device) + "M";
    // Dividing by 1000.0 keeps the fraction for the single optional decimal: 12345 becomes 12.345
    // and reads 12.3k, 10000 reads 10k. Thousands round where millions truncate, so 999999 reads
    // 1000k and not 1M.
    if (n >= 10000) return format_number(n / 1000.0, "0.#", device) + "k";
    return format_number(n, "#,0", device);
}

// The money display: the amount arrives as dollar text and is read as a float, as are the
// rate and every product, so each step rounds exactly as single precision does.
std::string money(bool russian, float usd_rate, std::string_view value, std::string_view format, bool short_output,
                  const Culture& device) {
    // Keep these as floats. A double anywhere in the chain can move a product across a whole
    // number and change the truncated amount.
    float v = parse_float_invariant(value).value();
    float rate = russian ? usd_rate : 1.0f;
    float product = v * rate;
    int n = truncate_to_int32(product).value();
    // The bound is strict although format_balance shortens from 10000 on, so exactly 10000 takes
    // the long form and reads "$ 10,000". The separators here are the device's, whatever the
    // currency.
    if (short_output && n > 10000)
        return russian ? format_balance(n, device) + " RUB" : "$ " + format_balance(truncate_to_int32(v).value(), device);
    // The long form takes its culture from the currency, not from the device. In Russian text a
    // comma is only the decimal separator, so removing ",00" cannot touch the groups: 150,00
    // becomes 150, and 943,75 stays.
    if (russian) return remove_all(format_number(usd_rate * v, format, Culture::ru_RU()), ",00") + " RUB";
    return "$ " + remove_all(format_number(v, format, Culture::en_GB()), ".00");
}

}  // namespace

// Each row goes the whole way from text to display. For 150 at a rate of 100 the product 15000
// passes the bound, is divided to 15 and reads "15k RUB". For 1234.5 at 75 the product is 92587.5,
// which "N" shows in full and "N0" rounds up to 588 in the last group.
TEST(MoneyDisplay, ResultsTableOnAnEnglishDevice) {
    const Culture device = device_culture(env({{"LANG", "en_GB.UTF-8"}}));
    struct Row {
        bool russian;
        float rate;
        const char* value;
        const char* format;
        bool short_output;
        std::string expected;
    } rows[] = {
        {false, 75, "12345.6", "N", true, "$ 12.3k"},
        {false, 75, "12.5", "N", false, "$ 12.50"},
        {false, 75, "100", "N", false, "$ 100"},
        {true, 75, "2", "N", false, "150 RUB"},
        {true, 75.5f, "12.5", "N", false, "943,75 RUB"},
        {true, 100, "150", "N", true, "15k RUB"},
        {false, 75, "10000", "N", true, "$ 10,000"},
        // The rate does not touch English amounts.
        {false, 0, "12.5", "N", false, "$ 12.50"},
        // Before the settings arrive the rate is 0 and roubles read 0.
        {true, 0, "12.5", "N", false, "0 RUB"},
        {true, 75, "1234.5", "N", false, "92" + nbsp + "587,50 RUB"},
        {true, 75, "1234.5", "N0", false, "92" + nbsp + "588 RUB"},
        {false, 75, "1234.5", "N0", false, "$ 1,235"},
        // Single precision decides: 1926.49f * 75.5f truncates to 145450 (145449 in double),
        // whose thousands, 145.45, round up.
        {true, 75.5f, "1926.49", "N", true, "145.5k RUB"},
        // A tie is judged on the decimal the player reads (2.675), not the float's binary value.
        {false, 75, "2.675", "N", false, "$ 2.68"},
        {true, 75, "2000000", "N", true, "150M RUB"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(money(r.russian, r.rate, r.value, r.format, r.short_output, device), r.expected)
            << (r.russian ? "Russian " : "English ") << r.rate << " " << r.value << " " << r.format;
}

// The rows stand at the edges of the three forms: 9999 is the last amount written in full, 10000
// the first in thousands, 1000000 the first in millions. The culture changes separators only,
// never the suffix or the rounding.
TEST(MoneyDisplay, ShortBalanceFollowsTheDeviceCulture) {
    const Culture english = device_culture(env({{"LANG", "en_GB.UTF-8"}}));
    const Culture russian = device_culture(env({{"LANG", "ru_RU.UTF-8"}}));
    struct Row {
        int n;
        std::string english, russian;
    } rows[] = {
        {9999, "9,999", "9" + nbsp + "999"}, {10000, "10k", "10k"},       {12345, "12.3k", "12,3k"},
        {12350, "12.4k", "12,4k"},           {999999, "1000k", "1000k"},   {1000000, "1M", "1M"},
        {2500000, "2M", "2M"},               {0, "0", "0"},                {1999999999, "1,999M", "1" + nbsp + "999M"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(format_balance(r.n, english), r.english) << r.n;
        EXPECT_EQ(format_balance(r.n, russian), r.russian) << r.n;
    }
}

// "N" groups and "F" does not, both with two decimals unless a digit count follows. In the other
// patterns a 0 always prints a digit and a # only a significant one, so 7 under "000" is 007 and
// 0.04 under "0.#" is a bare 0. Rounding comes before grouping: 999.995 carries to 1000.00 and
// gains a separator.
TEST(FormatNumber, PatternsInEachCulture) {
    const Culture en = Culture::en_GB(), ru = Culture::ru_RU(), inv = Culture::invariant();
    struct Row {
        double value;
        const char* pattern;
        Culture culture;
        std::string expected;
    } rows[] = {
        {1234.5, "N", en, "1,234.50"},
        {1234.5, "N", ru, "1" + nbsp + "234,50"},
        {1234567.891, "N", ru, "1" + nbsp + "234" + nbsp + "567,89"},
        {-1234.5, "N", en, "-1,234.50"},
        {-1234.5, "N", ru, "-1" + nbsp + "234,50"},
        {1234.5, "N0", en, "1,235"},
        {1234.5, "N1", en, "1,234.5"},
        {1234.5, "n3", en, "1,234.500"},
        {0, "N", en, "0.00"},
        {999.995, "N", en, "1,000.00"},
        {1e15, "N0", en, "1,000,000,000,000,000"},
        {1234.5, "F", en, "1234.50"},
        {1234.5, "F", ru, "1234,50"},
        {1234.5, "F0", en, "1235"},
        {12.3456, "F3", en, "12.346"},
        {1234567, "#,0", en, "1,234,567"},
        {1234567, "#,0", ru, "1" + nbsp + "234" + nbsp + "567"},
        {999.5, "#,0", en, "1,000"},
        {12.345, "0.#", en, "12.3"},
        {12.345, "0.#", ru, "12,3"},
        {1000, "0.#", en, "1000"},
        {0.04, "0.#", en, "0"},
        {3, "0.00", en, "3.00"},
        {1234.5678, "#,0.##", en, "1,234.57"},
        {1234.5, "#,0.##", en, "1,234.5"},
        {7, "000", en, "007"},
        {1.5, "G", en, "1.5"},
        {1.5, "G", ru, "1,5"},
        {1234.5, "N", inv, "1,234.50"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(format_number(r.value, r.pattern, r.culture), r.expected)
            << r.value << " " << r.pattern << " " << r.culture.name();
}

// 0.5, 2.5 and 0.125 are exact in binary, so they tell this rule from rounding to even, which
// would give 0, 2 and 0.12. 1.005 and 2.675 are stored slightly below what is written, so rounding
// the stored value would give 1.00 and 2.67.
TEST(FormatNumber, TiesRoundAwayFromZeroOnTheDecimalAsWritten) {
    const Culture en = Culture::en_GB();
    struct Row {
        double value;
        const char* pattern;
        const char* expected;
    } rows[] = {
        {0.125, "N2", "0.13"}, {-0.125, "N2", "-0.13"}, {2.5, "N0", "3"},    {-2.5, "N0", "-3"},
        {0.5, "N0", "1"},      {1.5, "N0", "2"},        {1.005, "N", "1.01"}, {2.675, "F", "2.68"},
        {12.35, "0.#", "12.4"}, {-12.35, "0.#", "-12.4"}, {1.0049, "N", "1.00"},
    };
    for (const Row& r : rows) EXPECT_EQ(format_number(r.value, r.pattern, en), r.expected) << r.value << " " << r.pattern;
    // Floats count by their own shortest text: 2.675f is stored as 2.67499995... yet reads 2.675.
    EXPECT_EQ(format_number(2.675f, "N", en), "2.68");
    // Widened to double this float is 0.00499999988..., which would round to 0.00. The overload
    // must not lose the fact that it was given a float.
    EXPECT_EQ(format_number(0.005f, "N", en), "0.01");
    EXPECT_EQ(format_number(12345.6f, "N", en), "12,345.60");
}

// The sign is settled after rounding: -0.004 becomes 0.00 and drops it, while -0.005 is a tie that
// goes to -0.01 and keeps it.
TEST(FormatNumber, NegativeValuesThatRoundToZeroLoseTheirSign) {
    const Culture en = Culture::en_GB(), ru = Culture::ru_RU();
    EXPECT_EQ(format_number(-0.004, "N", en), "0.00");
    EXPECT_EQ(format_number(-0.004f, "N", ru), "0,00");
    EXPECT_EQ(format_number(-0.4, "N0", en), "0");
    EXPECT_EQ(format_number(-0.0, "G", en), "0");
    EXPECT_EQ(format_number(-0.005, "N", en), "-0.01");
    EXPECT_EQ(format_number(-0.5, "N0", en), "-1");
}

TEST(FormatNumber, IntegersAndNonFiniteValues) {
    const Culture en = Culture::en_GB();
    EXPECT_EQ(format_number(9999, "#,0", en), "9,999");
    EXPECT_EQ(format_number(-9999, "N", en), "-9,999.00");
    // This is 2^53 + 1, which a double cannot hold; passing through one would end the text in 992.
    EXPECT_EQ(format_number(std::int64_t{9007199254740993}, "N0", en), "9,007,199,254,740,993");
    EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN(), "N", en), "NaN");
    // Negation may set the sign bit of a NaN, and the text must not show it.
    EXPECT_EQ(format_number(-std::numeric_limits<double>::quiet_NaN(), "N", en), "NaN");
    EXPECT_EQ(format_number(std::numeric_limits<float>::infinity(), "N", en), "∞");
    EXPECT_EQ(format_number(-std::numeric_limits<double>::infinity(), "N", en), "-∞");
}

// The digit count after a letter runs to 99, so N99 passes and N100 fails. The empty pattern
// counts as understood.
TEST(FormatNumber, UnderstoodPatternsAndTheFallback) {
    for (const char* p : {"N", "N0", "n2", "N99", "F", "F2", "f0", "G", "", "#,0", "0.#", "0.00", "#,0.##", "000", "#"})
        EXPECT_TRUE(is_supported_pattern(p)) << p;
    // Refused are unknown letters, misplaced or repeated separators, a point with nothing after
    // it, literals, sections and blanks.
    for (const char* p : {"X", "N100", "N-1", "C", "P", "E2", "D", "G5", "0,", "#,#,", ",0", "0.", "0.0,", "0 k", "0;0",
                          "'0'", "0.#.#", "N 2"})
        EXPECT_FALSE(is_supported_pattern(p)) << p;
    EXPECT_EQ(format_number(1234.5, "X", Culture::en_GB()), "1234.5");
}

TEST(Cultures, SeparatorsAndNames) {
    EXPECT_EQ(Culture::ru_RU().name(), "ru-RU");
    EXPECT_EQ(Culture::ru_RU().group_separator(), nbsp);
    EXPECT_EQ(Culture::ru_RU().decimal_separator(), ",");
    EXPECT_EQ(Culture::en_GB().name(), "en-GB");
    EXPECT_EQ(Culture::en_GB().group_separator(), ",");
    EXPECT_EQ(Culture::en_GB().decimal_separator(), ".");
    EXPECT_EQ(Culture::invariant().decimal_separator(), ".");

    // A POSIX locale name and a language tag must lead to equal cultures.
    auto ru = Culture::named("ru_RU.UTF-8");
    ASSERT_TRUE(ru) << ru.error();
    EXPECT_EQ(*ru, Culture::ru_RU());
    auto tag = Culture::named("en-GB");
    ASSERT_TRUE(tag);
    EXPECT_EQ(*tag, Culture::en_GB());
    // An unknown or empty name is an error here, whereas device_culture turns the same xx_YY into
    // the invariant culture.
    EXPECT_FALSE(Culture::named("xx_YY"));
    EXPECT_FALSE(Culture::named(""));
}

// LC_ALL goes before LC_NUMERIC and that before LANG. An empty variable counts as unset, but a
// POSIX value ends the search: with a Russian LANG behind it the result is still invariant.
// Encoding and modifier are dropped, so de_DE.UTF-8@euro is de-DE.
TEST(Cultures, DeviceCultureFromTheEnvironment) {
    struct Row {
        std::map<std::string, std::string> vars;
        const char* expected;
    } rows[] = {
        {{{"LANG", "ru_RU.UTF-8"}}, "ru-RU"},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_NUMERIC", "ru_RU.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "en-GB"},
        {{{"LC_NUMERIC", "ru_RU.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "ru-RU"},
        {{{"LC_ALL", ""}, {"LANG", "en_GB"}}, "en-GB"},
        {{{"LANG", "de_DE.UTF-8@euro"}}, "de-DE"},
        {{{"LANG", "C"}}, "invariant"},
        {{{"LANG", "C.UTF-8"}}, "invariant"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "ru_RU.UTF-8"}}, "invariant"},
        {{{"LANG", "xx_YY.UTF-8"}}, "invariant"},
        {{}, "invariant"},
    };
    for (const Row& r : rows) EXPECT_EQ(device_culture(env(r.vars)).name(), r.expected) << r.expected;
    EXPECT_EQ(format_number(1234.5, "N", device_culture(env({{"LANG", "ru_RU.UTF-8"}}))), "1" + nbsp + "234,50");
}

// Blanks around the number are allowed, blanks inside are not, and a comma is refused both as
// decimal and as group separator. Too large is an error, never infinity, while too small reads as
// 0: 1e39 fails and 1e-50 passes.
TEST(ParseInvariant, Decimals) {
    struct Row {
        const char* text;
        double expected;  // NaN: an error
    } rows[] = {
        {"12.5", 12.5}, {" 12.5\n", 12.5}, {"-0.5", -0.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5},
        {"1e3", 1000}, {"2.5E-2", 0.025}, {"0", 0}, {"007.50", 7.5}, {"3.4e38", 3.4e38}, {"1e-50", 0},
        {"1e39", NAN}, {"-1e39", NAN}, {"", NAN}, {"  ", NAN}, {"12,5", NAN}, {"1,234.5", NAN},
        {"abc", NAN}, {"12.5x", NAN}, {"NaN", NAN}, {"inf", NAN}, {"Infinity", NAN}, {"0x10", NAN},
        {"1e", NAN}, {"e5", NAN}, {".", NAN}, {"--1", NAN}, {"+-1", NAN}, {"1.2.3", NAN}, {"12 5", NAN},
        {"\u0661\u0662", NAN}, {"1\u00A0000", NAN},
    };
    for (const Row& r : rows) {
        auto f = parse_float_invariant(r.text);
        // NaN equals nothing, itself included, so the marker for an expected error needs isnan.
        if (std::isnan(r.expected)) {
            EXPECT_FALSE(f) << '"' << r.text << "\" read as " << f.value_or(0);
            continue;
        }
        ASSERT_TRUE(f) << '"' << r.text << "\": " << f.error();
        EXPECT_EQ(*f, static_cast<float>(r.expected)) << r.text;
    }
    // Straight to single precision, rounded once.
    EXPECT_EQ(parse_float_invariant("0.1").value(), 0.1f);
    // 2^24 + 1 lies halfway between two floats and goes to the even one, 16777216.
    EXPECT_EQ(parse_float_invariant("16777217").value(), 16777216.0f);
    // Doubles reach further.
    EXPECT_EQ(parse_double_invariant("1e39").value(), 1e39);
    EXPECT_EQ(parse_double_invariant("0.1").value(), 0.1);
    EXPECT_FALSE(parse_double_invariant("1e309"));
    EXPECT_EQ(parse_double_invariant("1e-400").value(), 0.0);
    EXPECT_FALSE(parse_double_invariant("12,5"));
}

// Out of range is an error, not a clamp to the limit. Whole values in decimal or exponent form,
// such as 1.0 and 1e3, are refused too, and a sign must be single and touch the digits.
TEST(ParseInvariant, Integers) {
    struct Row {
        const char* text;
        bool ok;
        std::int32_t expected;
    } rows[] = {
        {"42", true, 42}, {" -7 ", true, -7}, {"+5", true, 5}, {"007", true, 7}, {"-0", true, 0},
        {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
        {"1.0", false, 0}, {"1e3", false, 0}, {"", false, 0}, {" ", false, 0}, {"12a", false, 0}, {"0x1", false, 0},
        {"- 1", false, 0}, {"+-1", false, 0}, {"-+1", false, 0}, {"--1", false, 0}, {"+", false, 0}, {"-", false, 0},
        {"1 000", false, 0}, {"\u0661", false, 0},
    };
    for (const Row& r : rows) {
        auto n = parse_int_invariant(r.text);
        ASSERT_EQ(n.ok(), r.ok) << '"' << r.text << "\" " << n.error();
        if (r.ok) {
            EXPECT_EQ(*n, r.expected) << r.text;
        }
    }
    // The message must quote the text that failed.
    auto wrong = parse_int_invariant("12,5");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("12,5"), std::string::npos) << wrong.error();
}

// The range applies to the truncated value: 2147483647.9 still fits because its fraction goes
// first, and 2147483648.0 is the first that does not.
TEST(ParseInvariant, TruncationToInt32) {
    EXPECT_EQ(truncate_to_int32(12.9).value(), 12);
    EXPECT_EQ(truncate_to_int32(-12.9).value(), -12);
    EXPECT_EQ(truncate_to_int32(2147483647.9).value(), INT32_MAX);
    EXPECT_EQ(truncate_to_int32(-2147483648.9).value(), INT32_MIN);
    EXPECT_FALSE(truncate_to_int32(2147483648.0));
    EXPECT_FALSE(truncate_to_int32(-2147483649.0));
    EXPECT_FALSE(truncate_to_int32(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(truncate_to_int32(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(truncate_to_int32(3e38f));
}

// 2^63 is exact as a double but the largest int64 is not and rounds up to it, so a bound made by
// converting that limit would let 2^63 through. The lowest value, -2^63, is exact and must pass.
TEST(ParseInvariant, TruncationToInt64) {
    EXPECT_EQ(truncate_to_int64(12.9).value(), 12);
    EXPECT_EQ(truncate_to_int64(-12.9).value(), -12);
    EXPECT_EQ(truncate_to_int64(2147490175.0).value(), 2147490175);  // past the 32-bit range
    EXPECT_EQ(truncate_to_int64(9.25e13).value(), 92'500'000'000'000);
    EXPECT_EQ(truncate_to_int64(-9223372036854775808.0).value(), INT64_MIN);
    EXPECT_FALSE(truncate_to_int64(9223372036854775808.0));
    EXPECT_FALSE(truncate_to_int64(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(truncate_to_int64(std::numeric_limits<double>::infinity()));
}

// Exact products of decimal texts, and decimal texts formatted digit for digit.
TEST(ExactDecimals, ProductsAndFormatting) {
    // The product is written in its shortest plain form, with no exponent, padding zeros or plus
    // sign. 0.05 x 0.2 must be 0.01, where doubles give 0.010000000000000002.
    struct Product {
        const char* a;
        const char* b;
        const char* product;
    } products[] = {
        {"12345.5", "92.5", "1141958.75"}, {"0.05", "0.2", "0.01"},        {"-1.5", "2", "-3"},
        {"1500.00", "1", "1500"},          {"15e2", "0.01", "15"},          {"0", "92.5", "0"},
        {" 2.5 ", "+4", "10"},             {"1000000000000", "92.5", "92500000000000"},
        {".5", "5.", "2.5"},               {"1e-3", "1", "0.001"},
    };
    for (const auto& p : products) {
        auto product = multiply_decimal_texts(p.a, p.b);
        ASSERT_TRUE(product) << p.a << " x " << p.b << ": " << product.error();
        EXPECT_EQ(*product, p.product) << p.a << " x " << p.b;
    }
    for (const char* bad : {"", "12,5", "abc", "1e999", "NaN"}) {
        EXPECT_FALSE(multiply_decimal_texts(bad, "1")) << bad;
        EXPECT_FALSE(format_decimal_text(bad, "N", Culture::en_GB())) << bad;
    }
    // One significant digit over the limit is an error, not a rounded result.
    EXPECT_FALSE(multiply_decimal_texts(std::string(kMaxDecimalDigits + 1, '7'), "1"));
    // Zeros after the last significant digit are no digits of the limit: a product written out
    // reads back (11511760e52 x 75.56 is 8698285856 followed by 51 zeros).
    auto big = multiply_decimal_texts("11511760e52", "75.56");
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(*big, "8698285856" + std::string(51, '0'));
    EXPECT_TRUE(multiply_decimal_texts(*big, "1"));
    // Zeros on both sides of the point are left out of the count here: 1e50 x 1e-40 is 1e10.
    EXPECT_EQ(multiply_decimal_texts("1" + std::string(50, '0') + ".000", "1e-40").value(), "10000000000");

    // The rows below point at these two, so they must outlive the table.
    const Culture ru = Culture::ru_RU(), en = Culture::en_GB();
    struct Shown {
        const char* text;
        const char* pattern;
        const Culture* culture;
        std::string shown;
    } shown[] = {
        {"1141958.75", "N", &ru, "1" + nbsp + "141" + nbsp + "958,75"},
        {"1141958.75", "N0", &ru, "1" + nbsp + "141" + nbsp + "959"},
        {"999999999.925", "N", &ru, "999" + nbsp + "999" + nbsp + "999,93"},  // a tie, away from zero
        {"2.675", "N", &en, "2.68"},
        {"-2.675", "N", &en, "-2.68"},
        {"-0.004", "N", &en, "0.00"},  // rounds to zero: no sign
        {"-0.005", "N", &en, "-0.01"},
        {"92500000000000", "N0", &en, "92,500,000,000,000"},
        {"12345678901234567.89", "N", &en, "12,345,678,901,234,567.89"},  // beyond a double's digits
        {"0", "N", &en, "0.00"},
    };
    for (const auto& s : shown) {
        auto text = format_decimal_text(s.text, s.pattern, *s.culture);
        ASSERT_TRUE(text) << s.text << ": " << text.error();
        EXPECT_EQ(*text, s.shown) << s.text << " " << s.pattern;
    }
}

// The text is the shortest that reads back as the same value in its own type: 0.1f is 0.1, but the
// double 0.1 * 3 needs all its digits. Exponents are written out at both ends, and negative zero
// loses its sign.
TEST(InvariantText, ShortestPlainDecimal) {
    EXPECT_EQ(invariant_text(15 / 10.0f), "1.5");
    EXPECT_EQ(invariant_text(20 / 10.0f), "2");
    EXPECT_EQ(invariant_text(0.1f), "0.1");
    EXPECT_EQ(invariant_text(0.1f * 92.5f), "9.25");
    EXPECT_EQ(invariant_text(0.1 * 3), "0.30000000000000004");
    EXPECT_EQ(invariant_text(-0.0), "0");
    EXPECT_EQ(invariant_text(100.0), "100");
    EXPECT_EQ(invariant_text(-2.5f), "-2.5");
    EXPECT_EQ(invariant_text(1e21), "1000000000000000000000");
    EXPECT_EQ(invariant_text(1e-7), "0.0000001");
    EXPECT_EQ(invariant_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // Infinity is spelled as a word here, where format_number writes the symbol.
    EXPECT_EQ(invariant_text(-std::numeric_limits<float>::infinity()), "-Infinity");
}
