/*
 * Recognises PNG and JPEG by their leading bytes, reads the claimed size from the header, and
 * decodes through SDL_image into tightly packed RGBA rows. decode_image calls read_image_header
 * first and checks the claimed size before SDL_image sees the bytes, then checks the size again on
 * the decoded surface. Failures come back as error results, and the surfaces free themselves on
 * every return path.
 */
#include "platform/http/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace platform::http {

namespace {

unsigned byte_at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
// Big-endian, as both formats store their numbers. The caller must have checked that i + 3 is
// inside the view.
unsigned long be32(std::string_view b, std::size_t i) {
    return (static_cast<unsigned long>(byte_at(b, i)) << 24) | (byte_at(b, i + 1) << 16) | (byte_at(b, i + 2) << 8) |
           byte_at(b, i + 3);
}
unsigned be16(std::string_view b, std::size_t i) { return (byte_at(b, i) << 8) | byte_at(b, i + 1); }

// The 8-byte signature is followed by the length at 8, the type at 12, the width at 16 and the
// height at 20, hence the minimum of 24 bytes.
Result<ImageHeader> png_header(std::string_view b) {
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return make_error("PNG without a header chunk");
    ImageHeader h{ImageFormat::Png, static_cast<long>(be32(b, 16)), static_cast<long>(be32(b, 20))};
    return h;
}

// Walks the segments from marker to marker until one describes the frame; starting at 2 skips the
// start-of-image marker.
Result<ImageHeader> jpeg_header(std::string_view b) {
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (byte_at(b, i) != 0xFF) return make_error("JPEG with a broken marker");
        unsigned marker = byte_at(b, i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, or scan data before any frame header
        unsigned length = be16(b, i + 2);
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (length < 2) return make_error("JPEG with a broken segment");
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning).
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the marker, length and one precision byte come the height at i + 5 and the
            // width at i + 7, so 9 bytes are needed. Height comes first, unlike in PNG.
            if (i + 9 > b.size()) break;
            ImageHeader h{ImageFormat::Jpeg, static_cast<long>(be16(b, i + 7)), static_cast<long>(be16(b, i + 5))};
            return h;
        }
        // Two marker bytes plus the length: a segment at 2 with length 16 puts the next marker at
        // 20. A length running past the data ends the loop and gives the error below.
        i += 2 + length;
    }
    return make_error("JPEG without a frame header");
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

}  // namespace

Result<ImageHeader> read_image_header(std::string_view b) {
    static const char png_sig[] = "\x89PNG\r\n\x1a\n";
    if (b.size() >= 8 && std::memcmp(b.data(), png_sig, 8) == 0) return png_header(b);
    // The third byte, 0xFF, already belongs to the next marker, which is where jpeg_header starts.
    if (b.size() >= 3 && byte_at(b, 0) == 0xFF && byte_at(b, 1) == 0xD8 && byte_at(b, 2) == 0xFF)
        return jpeg_header(b);
    return make_error("not a PNG or JPEG picture");
}

Result<Texture> decode_image(std::string_view bytes, long max_pixels) {
    auto header = read_image_header(bytes);
    if (!header) return make_error(header.error());
    // Must precede the next check, which divides by the height.
    if (header->width <= 0 || header->height <= 0) return make_error("picture with no pixels");
    // Dividing avoids an overflow of width * height. With the default limit of 16777216 and a
    // height of 5000 the quotient is 3355, so a width of 3356 is refused.
    if (header->width > max_pixels / header->height)
        return make_error("picture of " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                          " is larger than allowed");

    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return make_error("picture file too large");
    // SDL reads the caller's bytes in place, so they must stay valid until the load below is done.
    // The size is an int here, hence the check above.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return make_error(std::string("picture: ") + SDL_GetError());
    const char* type = header->format == ImageFormat::Png ? "PNG" : "JPG";
    // The argument 1 makes SDL_image close rw, on failure too, so it is not closed here.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> loaded(IMG_LoadTyped_RW(rw, 1, type));
    if (!loaded) return make_error(std::string("picture does not decode: ") + IMG_GetError());
    // RGBA32 means the bytes lie in memory as R, G, B, A on either endianness.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return make_error(std::string("picture conversion: ") + SDL_GetError());
    // The decoder is the authority on the size; the header check only guards the allocation.
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > max_pixels / rgba->h)
        return make_error("picture size out of range");

    Texture t;
    t.width = rgba->w;
    t.height = rgba->h;
    const std::size_t row = static_cast<std::size_t>(t.width) * 4;
    t.rgba.resize(row * static_cast<std::size_t>(t.height));
    if (SDL_LockSurface(rgba.get()) != 0) return make_error(std::string("picture lock: ") + SDL_GetError());
    const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
    // Copied row by row because the surface's pitch may exceed the row length through padding,
    // while the texture has no gaps: a width of 3 takes exactly 12 bytes per row.
    for (int y = 0; y < t.height; ++y)
        std::memcpy(t.rgba.data() + row * static_cast<std::size_t>(y), src + static_cast<std::size_t>(rgba->pitch) * y, row);
    SDL_UnlockSurface(rgba.get());
    return t;
}

}  // namespace platform::http
