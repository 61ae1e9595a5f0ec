#pragma once
// Uploads of in-memory pictures to the renderer, made on first use and kept by Texture::id.
// An upload lives while its picture does: collect() (once per frame) frees uploads whose
// picture has been released by the game. Beyond `capacity` live uploads, the least recently
// drawn ones are freed too (they are uploaded again if drawn later).

#include <SDL.h>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/core/texture.h"

namespace platform::render {

class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer, std::size_t capacity = 1024);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();

    // The upload of `picture`, made now if needed; nullptr for an empty or malformed picture
    // or when the renderer refuses it.
    SDL_Texture* get(const TexturePtr& picture);
    void collect();

    std::size_t size() const { return entries_.size(); }
    std::uint64_t uploads() const { return uploads_; }  // how many uploads were made so far

private:
    struct Entry {
        std::weak_ptr<const Texture> picture;
        SDL_Texture* texture = nullptr;
        std::list<std::uint64_t>::iterator lru;
    };
    void drop(std::unordered_map<std::uint64_t, Entry>::iterator it);

    SDL_Renderer* renderer_;
    std::size_t capacity_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::list<std::uint64_t> lru_;  // most recently drawn first
    std::uint64_t uploads_ = 0;
};

}  // namespace platform::render
