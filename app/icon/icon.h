#pragma once
// The game's application icon, drawn from a handful of vector shapes (a rounded tile, a rarity
// ring and a knife): as RGBA pixels at any size, and as the same shapes in SVG.

#include <string>

#include "platform/core/texture.h"

namespace skins::icon {

// The icon at `size` x `size` pixels (anti-aliased, transparent outside the tile).
platform::Texture draw_icon(int size);

// The icon as an SVG document with a 512 x 512 view box.
std::string icon_svg();

}  // namespace skins::icon
