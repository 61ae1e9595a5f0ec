#pragma once
// A decoded picture in memory: 8-bit RGBA rows, top row first. The renderer uploads it to
// the GPU (or the software surface) on first use and caches the upload by `id`.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint64_t id = next_id();    // unique per texture in this process

    static std::uint64_t next_id() {
        static std::uint64_t n = 0;  // UI thread only
        return ++n;
    }
};

using TexturePtr = std::shared_ptr<const Texture>;

}  // namespace platform
