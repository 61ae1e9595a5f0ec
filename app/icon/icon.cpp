/*
 * Holds one list of shapes and renders it two ways, as pixels and as SVG, so a change in shapes()
 * reaches both. The pixel path asks colour_at() for every shape at sixteen points of each pixel,
 * blends the answers in list order and averages them. The SVG path writes an element for each
 * shape in that same order, which is also the order in which SVG paints. Coordinates stay in the
 * unit square until the very end, where they are scaled by the image size or by 512.
 */
#include "icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace skins::icon {

namespace {

struct Point {
    double x, y;
};

struct Rgba {
    double r, g, b, a;  // 0..1
};

// Coordinates are in a unit square, y down; shapes are painted in order.
struct Shape {
    enum Kind { Tile, Ring, Disc, Polygon } kind;
    Rgba fill;
    Rgba fill_bottom;  // Tile only: a vertical gradient from `fill` at the top to this
    Point centre{};
    double outer = 0, inner = 0;  // Tile: margin and corner radius; Ring: radii; Disc: radius in `outer`
    std::vector<Point> points{};
};

// Takes 0xRRGGBB: 0x8847FF gives red 136/255, green 71/255 and blue 1.
constexpr Rgba rgb(int hex, double alpha = 1.0) {
    return Rgba{((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

// A bar of the given half width from `a` to `b`.
std::vector<Point> bar(Point a, Point b, double half_width) {
    // (nx, ny) is the direction from a to b turned by a quarter and scaled to the half width. For
    // a step of (0.14, 0.14) and a half width of 0.022 it is about (-0.016, 0.016). The two points
    // must differ, since their distance is the divisor. The corners are listed round the outline,
    // as the polygon test and SVG need.
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    double nx = -dy / len * half_width, ny = dx / len * half_width;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// Built on the first call and kept, because draw_icon() asks for the list once per sample. The
// order matters: the tile has to come first, as it would cover whatever was painted before it.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> list = [] {
        std::vector<Shape> s;
        s.push_back({Shape::Tile, rgb(0x2B3A67), rgb(0x0C101C), {}, 0.03, 0.19});
        s.push_back({Shape::Ring, rgb(0x8847FF), {}, {0.5, 0.5}, 0.37, 0.32});
        // The knife lies on the diagonal, its tip at the top right.
        s.push_back({Shape::Polygon, rgb(0xD8DEE9), {}, {}, 0, 0,
                     {{0.33, 0.61}, {0.73, 0.21}, {0.82, 0.18}, {0.79, 0.27}, {0.39, 0.67}}});
        // White at 0.55 lets the blade beneath show through: a channel of 0.85 there ends up as
        // 0.55 + 0.85 * 0.45, about 0.93.
        s.push_back({Shape::Polygon, rgb(0xFFFFFF, 0.55), {}, {}, 0, 0,
                     {{0.34, 0.61}, {0.73, 0.22}, {0.79, 0.20}, {0.36, 0.63}}});
        s.push_back({Shape::Polygon, rgb(0xF5A623), {}, {}, 0, 0, bar({0.29, 0.57}, {0.43, 0.71}, 0.022)});
        s.push_back({Shape::Polygon, rgb(0x4A3322), {}, {}, 0, 0, bar({0.35, 0.65}, {0.21, 0.79}, 0.034)});
        s.push_back({Shape::Disc, rgb(0xF5A623), {}, {0.20, 0.80}, 0.045});
        return s;
    }();
    return list;
}

// Even-odd test: a ray runs from p to the right and every edge it crosses flips the answer. j
// trails i and starts at the last point, so the closing edge is included. An empty list gives
// false, as the loop never runs.
bool in_polygon(const std::vector<Point>& poly, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        // The two comparisons differ only when the edge spans p's height, so a horizontal edge is
        // skipped and b.y - a.y is never zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

bool in_tile(const Shape& s, Point p) {
    double lo = s.outer, hi = 1.0 - s.outer, r = s.inner;
    if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) return false;
    // The nearest point of the tile shrunk by the corner radius. Along the straight sides the
    // distance to it stays within r, so only corners are cut. With margin 0.03 and radius 0.19 the
    // shrunk square runs from 0.22 to 0.78; the point (0.04, 0.04) lies about 0.25 from its corner
    // and is outside.
    double cx = std::clamp(p.x, lo + r, hi - r), cy = std::clamp(p.y, lo + r, hi - r);
    return std::hypot(p.x - cx, p.y - cy) <= r;
}

// The shape's colour at `p`, or nothing (alpha 0) when `p` is outside it.
Rgba colour_at(const Shape& s, Point p) {
    double d = std::hypot(p.x - s.centre.x, p.y - s.centre.y);
    switch (s.kind) {
        case Shape::Tile: {
            if (!in_tile(s, p)) return {};
            // Runs from 0 at the tile's top edge to 1 at its bottom edge, here from y 0.03 to y
            // 0.97, matching the SVG gradient, which spans the rectangle.
            double t = (p.y - s.outer) / (1.0 - 2 * s.outer);
            const Rgba& a = s.fill;
            const Rgba& b = s.fill_bottom;
            return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0};
        }
        case Shape::Ring:
            return d <= s.outer && d >= s.inner ? s.fill : Rgba{};
        case Shape::Disc:
            return d <= s.outer ? s.fill : Rgba{};
        case Shape::Polygon:
            return in_polygon(s.points, p) ? s.fill : Rgba{};
    }
    return {};
}

std::string hex(const Rgba& c) {
    // Seven characters and the terminator fill the buffer exactly, which relies on channels within
    // 0..1.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>(std::lround(c.r * 255)),
                  static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
    return text;
}

std::string num(double unit) {
    char text[32];
    // One decimal in the 512 view box: 0.03 becomes 15.36 and is written as "15.4".
    std::snprintf(text, sizeof text, "%.1f", unit * 512);
    return text;
}

std::string fill_attrs(const Rgba& c) {
    std::string a = "fill=\"" + hex(c) + "\"";
    // std::to_string gives six decimals, and the first four characters keep two of them: 0.55 is
    // written as "0.55", not "0.550000". Opaque fills leave the attribute out.
    if (c.a < 1.0) a += " fill-opacity=\"" + std::to_string(c.a).substr(0, 4) + "\"";
    return a;
}

}  // namespace

platform::Texture draw_icon(int size) {
    platform::Texture t;
    if (size <= 0) return t;
    t.width = t.height = size;
    // The cast comes first so that the product is not computed in int. The zeros leave pixels that
    // no shape touches fully transparent.
    t.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    constexpr int kSamples = 4;  // per side of a pixel
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums over the pixel's samples, each painted shape over the last.
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid inside the pixel, at 0.125,
                    // 0.375, 0.625 and 0.875 of its side; dividing by the size brings them into
                    // the unit square.
                    Point p{(x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size};
                    double pr = 0, pg = 0, pb = 0, pa = 0;
                    for (const Shape& s : shapes()) {
                        Rgba c = colour_at(s, p);
                        if (c.a <= 0) continue;
                        // The "over" rule on premultiplied colour: the new shape counts by its
                        // alpha, and what lies beneath by the remainder. An opaque shape therefore
                        // replaces everything below it.
                        pr = c.r * c.a + pr * (1 - c.a);
                        pg = c.g * c.a + pg * (1 - c.a);
                        pb = c.b * c.a + pb * (1 - c.a);
                        pa = c.a + pa * (1 - c.a);
                    }
                    r += pr;
                    g += pg;
                    b += pb;
                    a += pa;
                }
            }
            std::uint8_t* out = t.rgba.data() + (static_cast<std::size_t>(y) * size + x) * 4;
            // Dividing by the summed alpha undoes the premultiplication, so edge pixels keep the
            // full colour and only their alpha drops. With 8 of 16 samples in an opaque shape,
            // alpha is 0.5 * 255, rounded to 128. The test also avoids dividing by zero.
            if (a > 0) {
                out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r / a, 0.0, 1.0) * 255));
                out[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g / a, 0.0, 1.0) * 255));
                out[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b / a, 0.0, 1.0) * 255));
                out[3] = static_cast<std::uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
            }
        }
    }
    return t;
}

std::string icon_svg() {
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n";
    int gradients = 0;
    for (const Shape& s : shapes()) {
        switch (s.kind) {
            case Shape::Tile: {
                // Each tile numbers its own gradient, because ids must be unique within the
                // document.
                std::string id = "tile" + std::to_string(++gradients);
                svg += "  <defs><linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                       "<stop offset=\"0\" stop-color=\"" + hex(s.fill) + "\"/><stop offset=\"1\" stop-color=\"" +
                       hex(s.fill_bottom) + "\"/></linearGradient></defs>\n";
                svg += "  <rect x=\"" + num(s.outer) + "\" y=\"" + num(s.outer) + "\" width=\"" + num(1 - 2 * s.outer) +
                       "\" height=\"" + num(1 - 2 * s.outer) + "\" rx=\"" + num(s.inner) + "\" fill=\"url(#" + id +
                       ")\"/>\n";
                break;
            }
            case Shape::Ring:
                // SVG centres a stroke on the circle's line, so the radius is the middle of the
                // band: radii 0.37 and 0.32 give r 176.6 and a stroke 25.6 wide.
                svg += "  <circle cx=\"" + num(s.centre.x) + "\" cy=\"" + num(s.centre.y) + "\" r=\"" +
                       num((s.outer + s.inner) / 2) + "\" fill=\"none\" stroke=\"" + hex(s.fill) +
                       "\" stroke-width=\"" + num(s.outer - s.inner) + "\"/>\n";
                break;
            case Shape::Disc:
                svg += "  <circle cx=\"" + num(s.centre.x) + "\" cy=\"" + num(s.centre.y) + "\" r=\"" + num(s.outer) +
                       "\" " + fill_attrs(s.fill) + "/>\n";
                break;
            case Shape::Polygon: {
                std::string points;
                for (const Point& p : s.points) points += (points.empty() ? "" : " ") + num(p.x) + "," + num(p.y);
                svg += "  <polygon points=\"" + points + "\" " + fill_attrs(s.fill) + "/>\n";
                break;
            }
        }
    }
    return svg + "</svg>\n";
}

}  // namespace skins::icon
