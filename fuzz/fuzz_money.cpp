// The money display's exact decimal arithmetic on any two texts (an amount and a rate, split at
// the first newline): the product and its formatting never crash, never read past a text, and
// a product of two numbers a double holds well agrees with the double product.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/format/format.h"

namespace fmt = platform::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view a = input.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view("92.5") : input.substr(cut + 1);

    auto product = fmt::multiply_decimal_texts(a, b);
    for (std::string_view pattern : {"N", "N0", "F"}) {
        (void)fmt::format_decimal_text(a, pattern, fmt::Culture::en_GB());
        if (product) (void)fmt::format_decimal_text(*product, pattern, fmt::Culture::ru_RU());
    }
    if (!product) return 0;
    auto x = fmt::parse_double_invariant(a);
    auto y = fmt::parse_double_invariant(b);
    auto p = fmt::parse_double_invariant(*product);
    if (x && y && p && std::isfinite(*x * *y) && std::fabs(*x * *y) < 1e300 && std::fabs(*x * *y) > 1e-300) {
        const double expected = *x * *y;
        if (std::fabs(*p - expected) > 1e-9 * std::fabs(expected)) std::abort();
    }
    return 0;
}
