#pragma once
// Drawing primitives in output pixels: filled rectangles with optional rounded corners,
// tinted pictures, and a clip rectangle. Colours carry their alpha; everything blends.
//
// Given the headless surface, rectangles are filled by writing its pixels directly (after
// the renderer has drawn what it was asked before): SDL's software fill is many times
// slower on rectangles narrower than the screen, and its blended fill slower still.

#include <SDL.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/render/canvas.h"

namespace platform::render {

class Painter {
public:
    // `direct`: the ARGB8888 surface the software renderer draws on, or nullptr.
    explicit Painter(SDL_Renderer* renderer, SDL_Surface* direct = nullptr);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    SDL_Renderer* renderer() const { return renderer_; }

    // Drawing outside `clip` is dropped; nullopt draws everywhere.
    void set_clip(const std::optional<Rect>& clip);

    // `radius` in pixels, limited to half the shorter side.
    void fill_rect(const Rect& r, SDL_Color color, float radius = 0);
    // Draws the whole picture (or `source`, in its pixels) into `r`, tinted and faded by `tint`.
    void draw_texture(SDL_Texture* texture, const Rect& r, SDL_Color tint,
                      const std::optional<SDL_Rect>& source = std::nullopt);

private:
    // The four corner pieces of one radius: top-left, top-right, bottom-left, bottom-right.
    // Each orientation is its own texture: flipped copies are slow in the software renderer.
    struct Corners {
        SDL_Texture* piece[4] = {nullptr, nullptr, nullptr, nullptr};
    };
    const Corners* corners(int radius);
    // Coverage (0..255) of the top-left corner of a rounded rectangle, radius x radius, row by
    // row from the outer corner.
    const std::vector<Uint8>& coverage(int radius);
    void fill_direct(int x0, int y0, int x1, int y1, SDL_Color color, int radius);

    SDL_Renderer* renderer_;
    SDL_Surface* direct_;
    std::optional<SDL_Rect> clip_;
    std::map<int, std::vector<Uint8>> coverage_;
    std::map<int, Corners> corners_;  // quarter discs, white with coverage alpha
};

}  // namespace platform::render
