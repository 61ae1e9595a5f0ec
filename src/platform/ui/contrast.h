#pragma once
// Text contrast as the accessibility guidelines measure it: the ratio of the relative
// luminances of two colours, from 1 (the same) to 21 (black on white). Body text needs 4.5.
//
//   label.set_color(readable_text_color(cell_colour));            // white or black
//   Color prefix = readable_variant(orange, cell_colour);         // orange, darkened or lightened
//   if (contrast_ratio(text, behind) < kMinTextContrast) ...

#include "platform/scene/field_values.h"

namespace platform::ui {

inline constexpr double kMinTextContrast = 4.5;

// The ratio of two opaque colours (their alphas are ignored), 1..21.
double contrast_ratio(Color a, Color b);

// `front` drawn over `back` at `alpha`, opaque.
Color blend(Color back, Color front, float alpha);

// White or black, whichever contrasts more with the background (one of them always reaches
// 4.5:1); the alpha stays 1.
Color readable_text_color(Color background);

// The colour itself when it reaches `min_ratio` against the background; else the colour
// moved toward black or white (the side the background contrasts more with) just far enough
// to reach it, keeping its hue as far as it goes.
Color readable_variant(Color color, Color background, double min_ratio = kMinTextContrast);

}  // namespace platform::ui
