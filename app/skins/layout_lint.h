#pragma once
// The layout lint: what a player would see wrong on the screen as it is now, measured on the
// scene's widgets, texts with the real font as the renderer fits them.
//
//   text      a label's text does not show whole in its box at any size down to its floor
//             (it would be cut with "..." or run past an edge)
//   overlap   two controls a tap reaches overlap (a tap near their edge is a guess)
//   contrast  a text's colour against the colours drawn behind it is below 4.5:1
//             (labels on a disabled button and texts over a picture are not judged)
//   collider  a button without an enabled collider, or whose collider runs off the canvas
//
// Each problem names the object's path and the measured value.

#include <string>
#include <vector>

#include "platform/render/text_cache.h"
#include "platform/scene/scene.h"

namespace skins::app {

struct LintProblem {
    std::string rule;   // "text", "overlap", "contrast", "collider"
    std::string path;   // the object's path from the scene root
    std::string value;  // what was measured
};

std::vector<LintProblem> lint_layout(platform::Runtime& runtime, platform::render::FontSet& fonts);

}  // namespace skins::app
