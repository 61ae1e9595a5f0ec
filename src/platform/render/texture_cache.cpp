#include "platform/render/texture_cache.h"

namespace platform::render {

TextureCache::TextureCache(SDL_Renderer* renderer, std::size_t capacity)
    : renderer_(renderer), capacity_(capacity == 0 ? 1 : capacity) {}

TextureCache::~TextureCache() {
    for (auto& [id, e] : entries_) SDL_DestroyTexture(e.texture);
}

SDL_Texture* TextureCache::get(const TexturePtr& picture) {
    if (!picture) return nullptr;
    auto it = entries_.find(picture->id);
    if (it != entries_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        return it->second.texture;
    }
    const Texture& p = *picture;
    if (p.width <= 0 || p.height <= 0 || p.rgba.size() < static_cast<std::size_t>(p.width) * p.height * 4) {
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
    if (t == nullptr) return nullptr;
    if (SDL_UpdateTexture(t, nullptr, p.rgba.data(), p.width * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    ++uploads_;
    lru_.push_front(p.id);
    entries_.emplace(p.id, Entry{picture, t, lru_.begin()});
    while (entries_.size() > capacity_) drop(entries_.find(lru_.back()));
    return t;
}

void TextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (it->second.picture.expired()) drop(it);
        it = next;
    }
}

void TextureCache::drop(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    SDL_DestroyTexture(it->second.texture);
    lru_.erase(it->second.lru);
    entries_.erase(it);
}

}  // namespace platform::render
