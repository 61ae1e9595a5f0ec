#pragma once
// Drawing primitives in output pixels: filled rectangles with optional rounded corners,
// tinted pictures, and a clip rectangle. Colours carry their alpha; everything blends.

#include <SDL.h>

#include <map>
#include <optional>

#include "platform/render/canvas.h"

namespace platform::render {

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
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
    SDL_Texture* corner(int radius);

    SDL_Renderer* renderer_;
    std::map<int, SDL_Texture*> corners_;  // a quarter disc per radius, white with coverage alpha
};

}  // namespace platform::render
