#pragma once
// Uploads of in-memory pictures to the renderer, made on first use and kept by Texture::id.
// collect() ends a frame: it frees the uploads whose picture has been released by the game,
// and of the uploads not drawn in that frame keeps only the `spare` most recently drawn (a
// section shown again draws without uploading everything again), so the renderer's memory
// follows what is on screen, not every picture a screen still holds (a hidden grid, the
// picture cache). Beyond `capacity` live uploads, the least recently drawn ones are freed
// too. A freed upload is made again if its picture is drawn later.
//
// For the software renderer, get_sized keeps copies resampled to the size they are drawn at:
// resampling on every frame costs more than the rest of a frame's drawing.

#include <SDL.h>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/core/texture.h"

namespace platform::render {

class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer, std::size_t capacity = 1024,
                          std::size_t max_sized_bytes = 64u * 1024 * 1024, std::size_t spare = 100);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();

    // The upload of `picture`, made now if needed; nullptr for an empty or malformed picture
    // or when the renderer refuses it.
    SDL_Texture* get(const TexturePtr& picture);
    // The picture resampled (linear) to width x height, made now if needed; bounded by
    // `max_sized_bytes`, least recently drawn first out.
    SDL_Texture* get_sized(const TexturePtr& picture, int width, int height);
    // Ends the frame (see above); the same rule holds for the sized copies.
    void collect();

    std::size_t size() const { return entries_.size(); }
    std::size_t sized_count() const { return sized_.size(); }
    std::size_t sized_bytes() const { return sized_bytes_; }
    std::uint64_t uploads() const { return uploads_; }  // how many uploads were made so far

private:
    struct Entry {
        std::weak_ptr<const Texture> picture;
        SDL_Texture* texture = nullptr;
        std::list<std::uint64_t>::iterator lru;
        std::uint64_t drawn = 0;  // the frame it was last drawn in
    };
    void drop(std::unordered_map<std::uint64_t, Entry>::iterator it);

    struct SizedKey {
        std::uint64_t id;
        int width, height;
        friend bool operator==(const SizedKey&, const SizedKey&) = default;
    };
    struct SizedHash {
        std::size_t operator()(const SizedKey& k) const {
            return std::hash<std::uint64_t>()(k.id * 1000003u ^ (static_cast<std::uint64_t>(k.width) << 32) ^
                                              static_cast<std::uint64_t>(k.height));
        }
    };
    struct Sized {
        std::weak_ptr<const Texture> picture;
        SDL_Texture* texture = nullptr;
        std::size_t bytes = 0;
        std::list<SizedKey>::iterator lru;
        std::uint64_t drawn = 0;
    };
    using SizedMap = std::unordered_map<SizedKey, Sized, SizedHash>;
    void drop_sized(SizedMap::iterator it);

    SDL_Renderer* renderer_;
    std::size_t capacity_;
    std::size_t max_sized_bytes_;
    std::size_t spare_;
    std::uint64_t frame_ = 1;
    SizedMap sized_;
    std::list<SizedKey> sized_lru_;
    std::size_t sized_bytes_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::list<std::uint64_t> lru_;  // most recently drawn first
    std::uint64_t uploads_ = 0;
};

}  // namespace platform::render
