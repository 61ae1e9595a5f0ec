#pragma once
// The game draws on a virtual canvas of 1920x1080 units with the origin at its centre and
// y pointing up. The canvas is scaled to the output (a window or a headless surface) as
// large as fits while keeping its aspect ratio; the unused strips are left as bars.

namespace platform::render {

inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

struct Point {
    float x = 0, y = 0;
};

// An axis-aligned rectangle; in canvas space (x, y) is its bottom-left corner, in output
// space its top-left corner.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Rect intersect(const Rect& o) const;
};

class CanvasTransform {
public:
    // For an output of `width` x `height` pixels.
    CanvasTransform(int width, int height);

    float scale() const { return scale_; }
    // The output rectangle the canvas covers (pixels, top-left origin).
    Rect viewport() const { return viewport_; }
    int output_width() const { return width_; }
    int output_height() const { return height_; }

    Point to_output(Point canvas) const;
    Point to_canvas(Point output) const;
    // A canvas rectangle (bottom-left corner) as an output rectangle (top-left corner).
    Rect to_output(const Rect& canvas) const;

private:
    int width_;
    int height_;
    float scale_;
    Rect viewport_;
};

}  // namespace platform::render
