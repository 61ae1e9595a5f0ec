/*
 * Turns RGBA pictures held in memory into SDL textures and keeps them in two separate stores:
 * full-size uploads found by picture id, and resampled copies found by id, width and height. Each
 * store pairs a hash map with a list that has the latest drawn key in front, and map entries hold
 * their own list position. Lookups stamp an entry with the current frame number; collect compares
 * those stamps, so it belongs after a frame's drawing. The cache owns the returned textures, and a
 * later get, get_sized or collect may destroy them.
 */
#include "platform/render/texture_cache.h"

#include <vector>

namespace platform::render {

// A capacity of 0 becomes 1, otherwise the trimming loop in get would destroy the texture it is
// about to return.
TextureCache::TextureCache(SDL_Renderer* renderer, std::size_t capacity, std::size_t max_sized_bytes, std::size_t spare)
    : renderer_(renderer), capacity_(capacity == 0 ? 1 : capacity), max_sized_bytes_(max_sized_bytes), spare_(spare) {}

TextureCache::~TextureCache() {
    for (auto& [id, e] : entries_) SDL_DestroyTexture(e.texture);
    for (auto& [key, s] : sized_) SDL_DestroyTexture(s.texture);
}

namespace {

// The cast makes the whole product a size_t, so large sizes do not overflow int. A 2 x 2 picture
// needs 16 bytes; a longer buffer passes too.
bool well_formed(const Texture& p) {
    return p.width > 0 && p.height > 0 && p.rgba.size() >= static_cast<std::size_t>(p.width) * p.height * 4;
}

}  // namespace

SDL_Texture* TextureCache::get_sized(const TexturePtr& picture, int width, int height) {
    if (!picture) return nullptr;
    // At its own size the picture shares the plain upload, which counts against the capacity and
    // not against the byte budget.
    if (width == picture->width && height == picture->height) return get(picture);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || !well_formed(*picture)) return nullptr;
    SizedKey key{picture->id, width, height};
    auto it = sized_.find(key);
    if (it != sized_.end()) {
        // splice relinks the node without copying it, so the stored iterator stays valid.
        sized_lru_.splice(sized_lru_.begin(), sized_lru_, it->second.lru);
        it->second.drawn = frame_;
        return it->second.texture;
    }
    // SDL reads the pixels only; the cast drops the const it does not declare.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture->rgba.data()),
                                                          picture->width, picture->height, 32, picture->width * 4,
                                                          SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* argb = src != nullptr ? SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = nullptr;
    if (argb != nullptr && dst != nullptr && SDL_SoftStretchLinear(argb, nullptr, dst, nullptr) == 0) {
        t = SDL_CreateTextureFromSurface(renderer_, dst);
    }
    if (src != nullptr) SDL_FreeSurface(src);
    if (argb != nullptr) SDL_FreeSurface(argb);
    if (dst != nullptr) SDL_FreeSurface(dst);
    // Nothing is stored on failure, so the next call tries again; the surfaces are already freed
    // by now.
    if (t == nullptr) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    sized_lru_.push_front(key);
    sized_.emplace(key, Sized{picture, t, bytes, sized_lru_.begin(), frame_});
    // Trimming takes from the back and stops at one entry, so the new copy in front survives even
    // when it alone exceeds the budget.
    sized_bytes_ += bytes;
    while (sized_.size() > 1 && sized_bytes_ > max_sized_bytes_) drop_sized(sized_.find(sized_lru_.back()));
    return t;
}

// The map entry goes last because it holds the list iterator that the line before needs.
void TextureCache::drop_sized(SizedMap::iterator it) {
    SDL_DestroyTexture(it->second.texture);
    sized_bytes_ -= it->second.bytes;
    sized_lru_.erase(it->second.lru);
    sized_.erase(it);
}

SDL_Texture* TextureCache::get(const TexturePtr& picture) {
    if (!picture) return nullptr;
    // Only the id is compared: pixels changed under the same id are not uploaded again while the
    // entry lives.
    auto it = entries_.find(picture->id);
    if (it != entries_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        it->second.drawn = frame_;
        return it->second.texture;
    }
    const Texture& p = *picture;
    if (!well_formed(p)) return nullptr;
    // Kept in the output's own pixel layout: the software renderer blends that many times
    // quicker than pixels it has to convert on every copy.
    std::vector<std::uint8_t> argb(p.rgba.size());
    if (SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.width * 4,
                          SDL_PIXELFORMAT_ARGB8888, argb.data(), p.width * 4) != 0) {
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
    if (t == nullptr) return nullptr;
    if (SDL_UpdateTexture(t, nullptr, argb.data(), p.width * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    ++uploads_;
    lru_.push_front(p.id);
    // The entry's weak pointer does not keep the picture alive, which is what lets collect notice
    // its release.
    entries_.emplace(p.id, Entry{picture, t, lru_.begin(), frame_});
    while (entries_.size() > capacity_) drop(entries_.find(lru_.back()));
    return t;
}

void TextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken before the drop, since erasing invalidates the iterator to the erased entry.
        auto next = std::next(it);
        if (it->second.picture.expired()) drop(it);
        it = next;
    }
    for (auto it = sized_.begin(); it != sized_.end();) {
        auto next = std::next(it);
        if (it->second.picture.expired()) drop_sized(it);
        it = next;
    }
    // The lists run from the most recently drawn: this frame's first, then the spares, then
    // the ones to free, from the back.
    std::size_t shown = 0;
    // Drawing moves an entry to the front, so this frame's entries form an unbroken run there.
    // With 5 uploads, 2 of them drawn and spare 2, the one at the back is freed.
    for (auto id : lru_) {
        if (entries_.find(id)->second.drawn != frame_) break;
        ++shown;
    }
    while (lru_.size() > shown + spare_) drop(entries_.find(lru_.back()));
    shown = 0;
    for (const auto& key : sized_lru_) {
        if (sized_.find(key)->second.drawn != frame_) break;
        ++shown;
    }
    while (sized_lru_.size() > shown + spare_) drop_sized(sized_.find(sized_lru_.back()));
    // Advanced only after both counts, which compare against the frame that just ended.
    ++frame_;
}

void TextureCache::drop(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    SDL_DestroyTexture(it->second.texture);
    lru_.erase(it->second.lru);
    entries_.erase(it);
}

}  // namespace platform::render
