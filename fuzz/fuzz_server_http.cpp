// The demo server's listening side on raw bytes: the request head parser, percent decoding,
// URL-encoded forms and multipart bodies. The first byte picks the parser; whatever comes in,
// nothing reads out of bounds, and what parses keeps the shape the listener relies on.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/http_listener.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace skins::server;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            auto head = parse_request_head(text);
            if (head) {
                require(!head->method.empty() && !head->target.empty() && head->target.front() == '/');
                for (const auto& [name, value] : head->headers) require(!name.empty() && value.find('\n') == std::string_view::npos);
            }
            break;
        }
        case 1: {
            auto decoded = percent_decode(text, true);
            if (decoded) require(decoded->size() <= text.size());
            break;
        }
        case 2: {
            auto form = decode_form(text);
            if (form)
                for (const auto& [name, value] : *form) require(name.size() + value.size() <= text.size());
            break;
        }
        default: {
            std::size_t split = text.find('\n');
            std::string_view type = text.substr(0, split);
            std::string_view body = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
            auto parts = decode_multipart(type, body);
            if (parts)
                for (const auto& [name, value] : *parts) require(value.size() <= body.size());
            break;
        }
    }
    return 0;
}
