#include "platform/render/painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::render {

Painter::Painter(SDL_Renderer* renderer) : renderer_(renderer) {}

Painter::~Painter() {
    for (auto& [r, t] : corners_) SDL_DestroyTexture(t);
}

void Painter::set_clip(const std::optional<Rect>& clip) {
    if (!clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    int x0 = static_cast<int>(std::floor(clip->x));
    int y0 = static_cast<int>(std::floor(clip->y));
    int x1 = static_cast<int>(std::ceil(clip->x + clip->w));
    int y1 = static_cast<int>(std::ceil(clip->y + clip->h));
    // An empty clip would mean "no clip" to SDL; a one-pixel rectangle off the output draws nothing.
    SDL_Rect r = (x1 <= x0 || y1 <= y0) ? SDL_Rect{-10, -10, 1, 1} : SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(renderer_, &r);
}

SDL_Texture* Painter::corner(int radius) {
    auto it = corners_.find(radius);
    if (it != corners_.end()) return it->second;
    // The quarter disc's centre is at the bottom-right pixel corner: it is the top-left corner
    // of a rectangle; other corners flip it.
    std::vector<Uint32> pixels(static_cast<std::size_t>(radius) * radius);
    const int samples = 4;
    for (int y = 0; y < radius; ++y) {
        for (int x = 0; x < radius; ++x) {
            int inside = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    float px = x + (sx + 0.5f) / samples - radius;
                    float py = y + (sy + 0.5f) / samples - radius;
                    if (px * px + py * py <= float(radius) * radius) ++inside;
                }
            }
            Uint32 a = static_cast<Uint32>(255 * inside / (samples * samples));
            pixels[static_cast<std::size_t>(y) * radius + x] = (a << 24) | 0x00FFFFFFu;
        }
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, radius, radius);
    if (t != nullptr) {
        SDL_UpdateTexture(t, nullptr, pixels.data(), radius * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    corners_.emplace(radius, t);
    return t;
}

void Painter::fill_rect(const Rect& r, SDL_Color color, float radius) {
    if (r.empty() || color.a == 0) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    int rad = static_cast<int>(std::lround(std::min({radius, r.w / 2, r.h / 2})));
    SDL_Texture* c = rad >= 2 ? corner(rad) : nullptr;
    if (c == nullptr) {
        SDL_FRect f{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &f);
        return;
    }
    // Snap to whole pixels so the corner pieces and the bands meet without seams or overlap.
    float x0 = std::round(r.x), y0 = std::round(r.y);
    float x1 = std::round(r.x + r.w), y1 = std::round(r.y + r.h);
    float rr = static_cast<float>(rad);
    SDL_FRect bands[3] = {
        {x0 + rr, y0, x1 - x0 - 2 * rr, y1 - y0},
        {x0, y0 + rr, rr, y1 - y0 - 2 * rr},
        {x1 - rr, y0 + rr, rr, y1 - y0 - 2 * rr},
    };
    for (const auto& b : bands) {
        if (b.w > 0 && b.h > 0) SDL_RenderFillRectF(renderer_, &b);
    }
    SDL_SetTextureColorMod(c, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(c, color.a);
    struct Piece {
        float x, y;
        SDL_RendererFlip flip;
    } pieces[4] = {
        {x0, y0, SDL_FLIP_NONE},
        {x1 - rr, y0, SDL_FLIP_HORIZONTAL},
        {x0, y1 - rr, SDL_FLIP_VERTICAL},
        {x1 - rr, y1 - rr, static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)},
    };
    for (const auto& p : pieces) {
        SDL_FRect dst{p.x, p.y, rr, rr};
        SDL_RenderCopyExF(renderer_, c, nullptr, &dst, 0.0, nullptr, p.flip);
    }
}

void Painter::draw_texture(SDL_Texture* texture, const Rect& r, SDL_Color tint, const std::optional<SDL_Rect>& source) {
    if (texture == nullptr || r.empty() || tint.a == 0) return;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_FRect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopyF(renderer_, texture, source ? &*source : nullptr, &dst);
}

}  // namespace platform::render
