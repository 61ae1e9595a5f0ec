#pragma once
// The pictures that records point at, drawn on first request and kept in memory.
//
// Paths (below the server's origin):
//   /skins/img/skin/<id>/<W>fx<H>fdpx2x.png   a skin in one of the client's sizes
//   /skins/img/rank/<id>.png                  128 × 128
//   /skins/img/case/<id>.png                  256 × 192
//   /skins/img/soldier/<look>/list.png        160 × 200
//   /skins/img/soldier/<look>/full.png        320 × 480
// Skin records carry the "/92fx69fdpx2x" size; the client swaps that segment for another size
// and gets a picture of exactly that size.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/content.h"

namespace skins::server {

constexpr int kSoldierLooks = 6;

std::string skin_image_path(std::int64_t skin_id);
std::string rank_image_path(std::int64_t rank_id);
std::string case_image_path(std::int64_t case_id);
std::string soldier_list_path(std::int64_t look);
std::string soldier_full_path(std::int64_t look);

class Pictures {
public:
    explicit Pictures(const Content& content) : content_(content) {}
    // The PNG for a path as above, or null when the path names no picture.
    std::shared_ptr<const std::string> get(std::string_view path);

private:
    std::shared_ptr<const std::string> draw(std::string_view path) const;
    const Content& content_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> cache_;
};

// The client's size segments, "92fx69fdpx2x" and so on, as width and height.
bool parse_size_segment(std::string_view segment, int& width, int& height);

}  // namespace skins::server
