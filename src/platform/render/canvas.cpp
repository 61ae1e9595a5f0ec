/*
 * Converts points and rectangles between the centred, y-up canvas and output pixels counted down
 * from the top left. The constructor fixes one scale and a centred viewport, and both directions
 * use them.
 */
#include "platform/render/canvas.h"

#include <algorithm>

namespace platform::render {

Rect Rect::intersect(const Rect& o) const {
    float x0 = std::max(x, o.x);
    float y0 = std::max(y, o.y);
    float x1 = std::min(x + w, o.x + o.w);
    float y1 = std::min(y + h, o.y + o.h);
    // Rectangles that merely touch give an empty result.
    if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0, 0};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

CanvasTransform::CanvasTransform(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    // A 1600x1200 output gives min(0.833, 1.111), so the viewport is 1600x900 at y = 150.
    scale_ = std::min(width_ / kCanvasWidth, height_ / kCanvasHeight);
    float w = kCanvasWidth * scale_;
    float h = kCanvasHeight * scale_;
    viewport_ = Rect{(width_ - w) / 2, (height_ - h) / 2, w, h};
}

Point CanvasTransform::to_output(Point c) const {
    return Point{viewport_.x + (c.x + kCanvasWidth / 2) * scale_,
                 viewport_.y + (kCanvasHeight / 2 - c.y) * scale_};
}

Point CanvasTransform::to_canvas(Point o) const {
    return Point{(o.x - viewport_.x) / scale_ - kCanvasWidth / 2,
                 kCanvasHeight / 2 - (o.y - viewport_.y) / scale_};
}

Rect CanvasTransform::to_output(const Rect& c) const {
    // Y flips, so the canvas rectangle's top edge, y + h, becomes the output's y.
    Point top_left = to_output(Point{c.x, c.y + c.h});
    return Rect{top_left.x, top_left.y, c.w * scale_, c.h * scale_};
}

}  // namespace platform::render
