#pragma once
// Widgets put together in code rather than read from a layout: the ad overlay's, and the
// grid of cells the frame benchmark draws.

#include <string>

#include "platform/ui/ui.h"

namespace skins::app {

// A filled rectangle (rounded by `radius`).
inline platform::ui::Sprite& add_sprite(platform::SceneObject& o, float w, float h, platform::Color c, int depth,
                                        float radius = 0) {
    auto& s = o.add_component<platform::ui::Sprite>();
    s.set_size(w, h);
    s.set_color(c);
    s.set_depth(depth);
    s.set_corner_radius(radius);
    return s;
}

// Text wrapped inside its box; what does not fit is cut, ending in "...".
inline platform::ui::Label& add_label(platform::SceneObject& o, const std::string& text, float w, float h, int size,
                                      int depth, platform::Color c = platform::Color{1, 1, 1, 1}) {
    auto& l = o.add_component<platform::ui::Label>();
    l.set_size(w, h);
    l.set_font_size(size);
    l.set_depth(depth);
    l.set_color(c);
    l.set_overflow(platform::ui::Overflow::Clamp);
    l.set_overflow_ellipsis(true);
    l.set_text(text);
    return l;
}

}  // namespace skins::app
