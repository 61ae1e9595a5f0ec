#pragma once
// Pictures from memory: PNG and JPEG bytes to an RGBA texture.

#include <string_view>

#include "platform/core/result.h"
#include "platform/core/texture.h"

namespace platform::http {

enum class ImageFormat { Unknown, Png, Jpeg };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    long width = 0;
    long height = 0;
};

// Reads the format and size from the first bytes, without decoding.
Result<ImageHeader> read_image_header(std::string_view bytes);

// Decodes a PNG or JPEG. A picture of more than `max_pixels` is refused before any pixel
// memory is taken, so a small file claiming a huge size cannot exhaust memory.
Result<Texture> decode_image(std::string_view bytes, long max_pixels = 4096L * 4096);

}  // namespace platform::http
