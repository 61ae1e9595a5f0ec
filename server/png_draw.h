#pragma once
// A small RGBA canvas and its PNG encoding: the server draws every picture it serves.

#include <cstdint>
#include <string>
#include <vector>

namespace skins::server {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

Rgba rgb_hex(std::uint32_t hex);
Rgba mix(Rgba a, Rgba b, double t);  // t = 0 gives a, 1 gives b

class Canvas {
public:
    Canvas(int width, int height, Rgba fill);
    int width() const { return width_; }
    int height() const { return height_; }

    // Shapes take coordinates in units of the canvas: x and y from 0 to 1.
    void vertical_gradient(Rgba top, Rgba bottom);
    void rect(double x0, double y0, double x1, double y1, Rgba colour);
    void ellipse(double cx, double cy, double rx, double ry, Rgba colour);
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgba colour);
    void frame(int thickness, Rgba colour);

    // The PNG file of the canvas; empty if encoding failed.
    std::string png() const;

private:
    void put(int x, int y, Rgba colour);
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace skins::server
