#pragma once
// Reading a screenshot's pixels in the tests of the game executable.

#include <cstdint>

#include "platform/core/texture.h"

namespace skins::testing {

struct Rgb {
    int r, g, b;
};

inline Rgb pixel(const platform::Texture& t, int x, int y) {
    const std::uint8_t* p = t.rgba.data() + (static_cast<std::size_t>(y) * t.width + x) * 4;
    return Rgb{p[0], p[1], p[2]};
}

}  // namespace skins::testing
