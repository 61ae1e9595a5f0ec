/*
 * Computes a fixed pixel pattern, copies it into an SDL surface, lets SDL_image save that to a
 * temporary file and reads the file back as a string of encoded bytes. Tests compare decoded
 * pixels with the same pattern function, so the expected picture is defined in one place. A
 * failure to create or save the picture gives an empty string, which callers have to check.
 */
#pragma once
// Small PNG and JPEG files made in the test, from a known pattern of pixels.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_http {

enum class PictureFormat { Png, Jpeg };

// RGBA rows, top first: every pixel differs, and alpha varies.
inline std::vector<std::uint8_t> picture_pixels(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The sums wrap at 256: at x = 5, 40 + 250 = 290 is stored as 34.
            px.push_back(static_cast<std::uint8_t>(40 + x * 50));
            px.push_back(static_cast<std::uint8_t>(30 + y * 90));
            px.push_back(200);
            px.push_back((x + y) % 2 ? 255 : 128);
        }
    return px;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string encode_picture(int w, int h, PictureFormat format) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    auto px = picture_pixels(w, h);
    // Copied row by row because a surface row may be padded: its pitch can exceed the w * 4 bytes
    // of a packed row.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, px.data() + y * w * 4, static_cast<std::size_t>(w) * 4);
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file. Within one process the next picture of the same format replaces it.
    std::string path = ::testing::TempDir() + "skins_picture_" + std::to_string(::getpid()) + (format == PictureFormat::Png ? ".png" : ".jpg");
    int rc = format == PictureFormat::Png ? IMG_SavePNG(s, path.c_str()) : IMG_SaveJPG(s, path.c_str(), 95);
    SDL_FreeSurface(s);
    return rc == 0 ? read_file(path) : std::string();
}

}  // namespace test_http
