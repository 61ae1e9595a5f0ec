/*
 * Fills rectangles and copies textures in output pixels, by one of two routes. With a usable
 * direct surface, fills are written straight into its memory; otherwise they go through the SDL
 * renderer, with rounded corners pasted on as small textures. Both routes take their corner shape
 * from the same coverage table, built once per radius and kept. Textures always go through the
 * renderer, so the direct route has to flush its queue first and apply the clip itself.
 */
#include "platform/render/painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::render {

// The surface is kept only if its pixels can be written as plain 32-bit ARGB values without
// locking, as fill_direct does; any other surface means fills go through the renderer. Neither
// pointer is owned.
Painter::Painter(SDL_Renderer* renderer, SDL_Surface* direct)
    : renderer_(renderer),
      direct_(direct != nullptr && direct->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(direct) ? direct
                                                                                                          : nullptr) {}

// The corner textures belong to the renderer, so it must still exist when the painter is
// destroyed.
Painter::~Painter() {
    for (auto& [r, set] : corners_)
        for (SDL_Texture* t : set.piece)
            if (t != nullptr) SDL_DestroyTexture(t);
}

void Painter::set_clip(const std::optional<Rect>& clip) {
    if (!clip) {
        clip_.reset();
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Edges round outwards so that partly covered pixels stay visible: 10.4 to 20.2 becomes 10 to
    // 21.
    int x0 = static_cast<int>(std::floor(clip->x));
    int y0 = static_cast<int>(std::floor(clip->y));
    int x1 = static_cast<int>(std::ceil(clip->x + clip->w));
    int y1 = static_cast<int>(std::ceil(clip->y + clip->h));
    // An empty clip would mean "no clip" to SDL; a one-pixel rectangle off the output draws nothing.
    SDL_Rect r = (x1 <= x0 || y1 <= y0) ? SDL_Rect{-10, -10, 1, 1} : SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    // Kept for fill_direct, whose writes bypass the renderer's own clip.
    clip_ = r;
    SDL_RenderSetClipRect(renderer_, &r);
}

// Tests a 4x4 grid of sample points in each pixel against a circle centred on the table's inner
// corner. For radius 2 the outermost pixel has 6 of 16 samples inside, giving 255 * 6 / 16 = 95.
// The returned reference stays valid when other radii are added, because map entries do not move.
const std::vector<Uint8>& Painter::coverage(int radius) {
    auto it = coverage_.find(radius);
    if (it != coverage_.end()) return it->second;
    std::vector<Uint8> table(static_cast<std::size_t>(radius) * radius);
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
            table[static_cast<std::size_t>(y) * radius + x] = static_cast<Uint8>(255 * inside / (samples * samples));
        }
    }
    return coverage_.emplace(radius, std::move(table)).first->second;
}

namespace {

// Source over destination, ARGB8888, source alpha `a` (1..254).
inline Uint32 blend(Uint32 dst, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
    // Adding 127 before dividing by 255 rounds to nearest. An opaque destination stays opaque:
    // with a = 128 the result is 128 + 127 = 255.
    Uint32 na = 255 - a;
    Uint32 dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF, da = dst >> 24;
    Uint32 orr = (r * a + dr * na + 127) / 255;
    Uint32 og = (g * a + dg * na + 127) / 255;
    Uint32 ob = (b * a + db * na + 127) / 255;
    Uint32 oa = a + (da * na + 127) / 255;
    return (oa << 24) | (orr << 16) | (og << 8) | ob;
}

}  // namespace

void Painter::fill_direct(int x0, int y0, int x1, int y1, SDL_Color color, int radius) {
    // What the renderer was asked to draw so far goes first, so the order stays.
    SDL_RenderFlush(renderer_);
    int cx0 = 0, cy0 = 0, cx1 = direct_->w, cy1 = direct_->h;
    if (clip_) {
        cx0 = std::max(cx0, clip_->x);
        cy0 = std::max(cy0, clip_->y);
        cx1 = std::min(cx1, clip_->x + clip_->w);
        cy1 = std::min(cy1, clip_->y + clip_->h);
    }
    // Limited again in whole pixels, because rounding can push the radius past half the side: a
    // width of 5 allows 2.5, which rounds to 3, and this brings it back to 2.
    radius = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    const std::vector<Uint8>* table = radius >= 2 ? &coverage(radius) : nullptr;
    if (table == nullptr) radius = 0;
    const Uint32 r = color.r, g = color.g, b = color.b, a = color.a;
    const Uint32 solid = 0xFF000000u | (r << 16) | (g << 8) | b;
    // Fills [from, to) of one row after cutting it to the clip. Full alpha overwrites, zero leaves
    // the pixels alone, and blend gets only the values between.
    auto span = [&](Uint32* row, int from, int to, Uint32 alpha) {
        from = std::max(from, cx0);
        to = std::min(to, cx1);
        if (from >= to) return;
        if (alpha >= 255) {
            std::fill(row + from, row + to, solid);
        } else if (alpha > 0) {
            for (int x = from; x < to; ++x) row[x] = blend(row[x], r, g, b, alpha);
        }
    };
    for (int y = std::max(y0, cy0); y < std::min(y1, cy1); ++y) {
        // The pitch is in bytes and may include padding, so the row is found before casting to
        // pixels.
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(direct_->pixels) + static_cast<std::ptrdiff_t>(y) * direct_->pitch);
        // Top and bottom rows share the table by counting inwards from their own edge. With y0 =
        // 10, y1 = 30 and radius 4, rows 11 and 28 both use table row 1; rows in between keep -1
        // and are filled straight across.
        int ty = -1;  // the row of the corner table, counted from the outer edge
        if (radius > 0 && y < y0 + radius) ty = y - y0;
        if (radius > 0 && y >= y1 - radius) ty = y1 - 1 - y;
        if (ty < 0) {
            span(row, x0, x1, a);
            continue;
        }
        const Uint8* cov = table->data() + static_cast<std::size_t>(ty) * radius;
        for (int i = 0; i < radius; ++i) {
            // Coverage scales the colour's alpha: 95 at alpha 128 gives 47. The same value serves
            // the mirrored pixel on the right.
            Uint32 ca = cov[i] * a / 255;
            span(row, x0 + i, x0 + i + 1, ca);
            span(row, x1 - 1 - i, x1 - i, ca);
        }
        span(row, x0 + radius, x1 - radius, a);
    }
}

// Builds the four textures for a radius on first use. A piece that could not be created is stored
// as null and not tried again, so callers must check for it.
const Painter::Corners* Painter::corners(int radius) {
    auto it = corners_.find(radius);
    if (it != corners_.end()) return &it->second;
    // White pieces whose alpha is the quarter disc's coverage.
    const std::vector<Uint8>& cov = this->coverage(radius);
    std::vector<Uint32> coverage(cov.size());
    for (std::size_t i = 0; i < cov.size(); ++i) coverage[i] = (Uint32{cov[i]} << 24) | 0x00FFFFFFu;
    Corners set;
    std::vector<Uint32> pixels(coverage.size());
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k mirrors left to right and bit 1 top to bottom, which gives the order
        // top-left, top-right, bottom-left, bottom-right that fill_rect relies on.
        bool flip_x = (k & 1) != 0, flip_y = (k & 2) != 0;
        for (int y = 0; y < radius; ++y)
            for (int x = 0; x < radius; ++x) {
                int sx = flip_x ? radius - 1 - x : x, sy = flip_y ? radius - 1 - y : y;
                pixels[static_cast<std::size_t>(y) * radius + x] = coverage[static_cast<std::size_t>(sy) * radius + sx];
            }
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, radius, radius);
        if (t != nullptr) {
            SDL_UpdateTexture(t, nullptr, pixels.data(), radius * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        }
        set.piece[k] = t;
    }
    return &corners_.emplace(radius, set).first->second;
}

void Painter::fill_rect(const Rect& r, SDL_Color color, float radius) {
    if (r.empty() || color.a == 0) return;
    // Opaque fills are plain copies, far quicker than blending in the software renderer.
    SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    int rad = static_cast<int>(std::lround(std::min({radius, r.w / 2, r.h / 2})));
    if (direct_ != nullptr) {
        // Each edge is rounded by itself, not the size, so rectangles sharing an edge still meet
        // exactly.
        fill_direct(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                    static_cast<int>(std::lround(r.x + r.w)), static_cast<int>(std::lround(r.y + r.h)), color, rad);
        return;
    }
    const Corners* c = rad >= 2 ? corners(rad) : nullptr;
    // Small radii and missing corner textures fall back to a square-cornered fill.
    if (c == nullptr || c->piece[0] == nullptr) {
        SDL_FRect f{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &f);
        return;
    }
    // Snap to whole pixels so the corner pieces and the bands meet without seams or overlap.
    float x0 = std::round(r.x), y0 = std::round(r.y);
    float x1 = std::round(r.x + r.w), y1 = std::round(r.y + r.h);
    float rr = static_cast<float>(rad);
    // A full-height centre and two side strips between the corners. A 20x10 fill with radius 3
    // gives a 14x10 centre and two 3x4 strips, leaving the 3x3 corners to the pieces.
    SDL_FRect bands[3] = {
        {x0 + rr, y0, x1 - x0 - 2 * rr, y1 - y0},
        {x0, y0 + rr, rr, y1 - y0 - 2 * rr},
        {x1 - rr, y0 + rr, rr, y1 - y0 - 2 * rr},
    };
    for (const auto& b : bands) {
        if (b.w > 0 && b.h > 0) SDL_RenderFillRectF(renderer_, &b);
    }
    const SDL_FRect at[4] = {{x0, y0, rr, rr}, {x1 - rr, y0, rr, rr}, {x0, y1 - rr, rr, rr}, {x1 - rr, y1 - rr, rr, rr}};
    for (int k = 0; k < 4; ++k) {
        SDL_Texture* piece = c->piece[k];
        if (piece == nullptr) continue;
        // The white pieces are shared by every fill of this radius, so colour and alpha are set
        // before each copy.
        SDL_SetTextureColorMod(piece, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(piece, color.a);
        SDL_RenderCopyF(renderer_, piece, nullptr, &at[k]);
    }
}

void Painter::draw_texture(SDL_Texture* texture, const Rect& r, SDL_Color tint, const std::optional<SDL_Rect>& source) {
    if (texture == nullptr || r.empty() || tint.a == 0) return;
    // These settings stay on the texture after the call, so they are set on each draw, even for a
    // plain white tint.
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_FRect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopyF(renderer_, texture, source ? &*source : nullptr, &dst);
}

}  // namespace platform::render
