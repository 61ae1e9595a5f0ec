/*
 * Measures the contrast of two colours from their luminances and uses it to choose black, white or
 * a shifted colour that stands out from a background.
 */
#include "platform/ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Undoes the sRGB curve, since luminance is weighed on linear light; a channel outside 0..1 counts
// as the nearer end.
double linear(float c) {
    const double v = std::clamp<double>(c, 0, 1);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(Color c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};

}  // namespace

double contrast_ratio(Color a, Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color blend(Color back, Color front, float alpha) {
    alpha = std::clamp(alpha, 0.f, 1.f);
    return Color{back.r + (front.r - back.r) * alpha, back.g + (front.g - back.g) * alpha,
                 back.b + (front.b - back.b) * alpha, 1};
}

Color readable_text_color(Color background) {
    return contrast_ratio(kWhite, background) >= contrast_ratio(kBlack, background) ? kWhite : kBlack;
}

Color readable_variant(Color color, Color background, double min_ratio) {
    if (contrast_ratio(color, background) >= min_ratio) return Color{color.r, color.g, color.b, color.a};
    const Color target = readable_text_color(background);
    // Sixty-four steps toward the end colour: the first that reaches the ratio.
    for (int step = 1; step <= 64; ++step) {
        Color moved = blend(color, target, float(step) / 64.f);
        moved.a = color.a;
        if (contrast_ratio(moved, background) >= min_ratio) return moved;
    }
    // Step 64 already tried the target itself, so this is reached only when even the target misses
    // min_ratio, as with a ratio above 21.
    return Color{target.r, target.g, target.b, color.a};
}

}  // namespace platform::ui
