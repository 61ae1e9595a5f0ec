/*
 * Draws filled shapes into an in-memory RGBA buffer and encodes it as a PNG. The constructor fills
 * the canvas, then shapes overwrite pixels in call order, so a later one covers an earlier one;
 * nothing is blended, and a shape's alpha simply replaces the old one. Drawing goes through put(),
 * which does the clipping, so shapes may reach past the edges. png() leaves the buffer unchanged.
 */
#include "server/png_draw.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace skins::server {

Rgba rgb_hex(std::uint32_t hex) {
    // Each cast keeps the low eight bits: 0x336699 gives r 0x33, g 0x66, b 0x99. Bits above the
    // lowest 24 are dropped.
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

Rgba mix(Rgba a, Rgba b, double t) {
    auto channel = [t](std::uint8_t x, std::uint8_t y) {
        // The difference is a signed int, so falling channels work: 200 to 100 at t = 0.25 gives
        // 175. Clamping t keeps the result within a byte.
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// A side is at least one pixel. pixels_ is sized from width_ and height_, so it must stay declared
// after them.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) put(x, y, fill);
}

void Canvas::put(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Rows are stored top first, four bytes a pixel: with width 10, pixel (3, 2) starts at (2 * 10
    // + 3) * 4 = 92.
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    pixels_[at] = c.r;
    pixels_[at + 1] = c.g;
    pixels_[at + 2] = c.b;
    pixels_[at + 3] = c.a;
}

void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < height_; ++y) {
        // Dividing by height_ - 1 makes the last row exactly `bottom`; a single row would divide
        // by zero, so it takes `top`.
        Rgba c = mix(top, bottom, height_ > 1 ? static_cast<double>(y) / (height_ - 1) : 0.0);
        for (int x = 0; x < width_; ++x) put(x, y, c);
    }
}

void Canvas::rect(double x0, double y0, double x1, double y1, Rgba colour) {
    int ax = static_cast<int>(std::lround(x0 * width_)), bx = static_cast<int>(std::lround(x1 * width_));
    int ay = static_cast<int>(std::lround(y0 * height_)), by = static_cast<int>(std::lround(y1 * height_));
    // A thin or reversed rectangle still gets one pixel.
    if (bx <= ax) bx = ax + 1;
    if (by <= ay) by = ay + 1;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x) put(x, y, colour);
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, Rgba colour) {
    double px = cx * width_, py = cy * height_, sx = std::max(0.5, rx * width_), sy = std::max(0.5, ry * height_);
    for (int y = static_cast<int>(py - sy) - 1; y <= static_cast<int>(py + sy) + 1; ++y)
        for (int x = static_cast<int>(px - sx) - 1; x <= static_cast<int>(px + sx) + 1; ++x) {
            // Distance is measured from the pixel's centre, in radii; the minimum radius above
            // keeps this from dividing by zero.
            double dx = (x + 0.5 - px) / sx, dy = (y + 0.5 - py) / sy;
            if (dx * dx + dy * dy <= 1.0) put(x, y, colour);
        }
}

void Canvas::triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgba colour) {
    ax *= width_, bx *= width_, cx *= width_, ay *= height_, by *= height_, cy *= height_;
    auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    int minx = static_cast<int>(std::floor(std::min({ax, bx, cx}))), maxx = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    int miny = static_cast<int>(std::floor(std::min({ay, by, cy}))), maxy = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    for (int y = miny; y <= maxy; ++y)
        for (int x = minx; x <= maxx; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double e0 = edge(ax, ay, bx, by, px, py), e1 = edge(bx, by, cx, cy, px, py), e2 = edge(cx, cy, ax, ay, px, py);
            // Either sign is accepted, so the corners may come in clockwise or anticlockwise
            // order.
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) put(x, y, colour);
        }
}

void Canvas::frame(int thickness, Rgba colour) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (x < thickness || y < thickness || x >= width_ - thickness || y >= height_ - thickness) put(x, y, colour);
}

std::string Canvas::png() const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second one writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace skins::server
