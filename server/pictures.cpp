/*
 * Turns a picture path into PNG bytes, drawing with simple shapes instead of loading image files.
 * The path builders write the addresses that records carry, and draw takes the same forms apart
 * again, so both sides must change together. A request goes through get, which looks in the cache
 * under a lock, draws on a miss without it, and then stores the result. Shapes are placed by
 * fractions of the canvas, so one drawing serves several sizes. A path that fits no form, or names
 * an unknown id, ends as null and is not cached.
 */
#include "server/pictures.h"

#include <charconv>
#include <vector>

#include "server/png_draw.h"

namespace skins::server {
namespace {

constexpr std::string_view kRoot = "/skins/img/";

// The client's rarity colours, so a picture shows the rarity its record names.
Rgba rarity_colour(const std::string& rarity) {
    static const std::map<std::string, std::uint32_t> colours = {
        {"mythical", 0x8847FF}, {"legendary", 0xD32CE6}, {"rare", 0x4B69FF}, {"common", 0xB0C3D9},
        {"ancient", 0xEB4B4B},  {"uncommon", 0x5E98D9},  {"immortal", 0xE4AE39}, {"unusual", 0x8650AC}};
    auto found = colours.find(rarity);
    // A rarity missing from the table gets a plain grey, so drawing goes on.
    return rgb_hex(found == colours.end() ? 0x6F6F6F : found->second);
}

// At most 9 digits are read, which cannot overflow. from_chars accepts a minus sign and stops at
// the first foreign character, hence the checks for a positive value and for the end: "-5" and
// "12a" both fail.
bool parse_int(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 9) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

// The parts are views into the caller's text and must not outlive it. A double slash gives an
// empty part, while a slash at the very end adds none.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        auto slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

// The slot picks the outline and the rarity the colour. Slot names are compared exactly, and one
// that is not listed is drawn as a rifle.
void draw_weapon(Canvas& c, const Skin& s) {
    Rgba body = rarity_colour(s.rarity);
    Rgba light = mix(body, rgb_hex(0xFFFFFF), 0.45), dark = mix(body, rgb_hex(0x000000), 0.45);
    if (s.slot == "Knife") {
        c.triangle(0.18, 0.55, 0.78, 0.30, 0.78, 0.55, light);
        c.rect(0.62, 0.55, 0.86, 0.70, dark);
    } else if (s.slot == "Gloves") {
        c.rect(0.32, 0.35, 0.68, 0.80, body);
        // Four fingers, each 0.07 wide and 0.09 apart; the last ends at 0.66, still above the
        // palm, which ends at 0.68.
        for (int f = 0; f < 4; ++f) c.rect(0.32 + f * 0.09, 0.15, 0.39 + f * 0.09, 0.38, light);
        c.ellipse(0.26, 0.50, 0.07, 0.12, light);
    } else if (s.slot == "Pistol") {
        c.rect(0.25, 0.32, 0.75, 0.46, body);
        c.rect(0.52, 0.46, 0.66, 0.75, dark);
    } else if (s.slot == "Sniper") {
        c.rect(0.08, 0.46, 0.92, 0.55, body);
        c.ellipse(0.50, 0.40, 0.12, 0.06, light);
        c.rect(0.70, 0.55, 0.90, 0.68, dark);
    } else if (s.slot == "Heavy") {
        c.rect(0.10, 0.38, 0.88, 0.56, body);
        c.rect(0.30, 0.56, 0.45, 0.72, dark);
    } else if (s.slot == "Smg") {
        c.rect(0.18, 0.38, 0.80, 0.52, body);
        c.rect(0.42, 0.52, 0.52, 0.78, dark);
    } else {  // rifles
        c.rect(0.06, 0.40, 0.90, 0.52, body);
        c.rect(0.40, 0.52, 0.50, 0.74, dark);
        c.rect(0.72, 0.52, 0.92, 0.64, light);
    }
}

}  // namespace

// The size segment written here must be one that parse_size_segment knows, or the address would
// lead to no picture.
std::string skin_image_path(std::int64_t id) { return std::string(kRoot) + "skin/" + std::to_string(id) + "/92fx69fdpx2x.png"; }
std::string rank_image_path(std::int64_t id) { return std::string(kRoot) + "rank/" + std::to_string(id) + ".png"; }
std::string case_image_path(std::int64_t id) { return std::string(kRoot) + "case/" + std::to_string(id) + ".png"; }
std::string soldier_list_path(std::int64_t look) { return std::string(kRoot) + "soldier/" + std::to_string(look) + "/list.png"; }
std::string soldier_full_path(std::int64_t look) { return std::string(kRoot) + "soldier/" + std::to_string(look) + "/full.png"; }

// Only the listed segments match, so a request cannot ask for a canvas of arbitrary size. On
// false, width and height are left as they were.
bool parse_size_segment(std::string_view segment, int& width, int& height) {
    static const std::pair<std::string_view, std::pair<int, int>> sizes[] = {
        {"92fx69fdpx2x", {92, 69}},   {"228fx171fdpx2x", {228, 171}}, {"180fx135fdpx2x", {180, 135}},
        {"120fx90fdpx2x", {120, 90}}, {"40fx30fdpx2x", {40, 30}}};
    for (const auto& [name, size] : sizes)
        if (segment == name) {
            width = size.first;
            height = size.second;
            return true;
        }
    return false;
}

std::shared_ptr<const std::string> Pictures::get(std::string_view path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The map's std::less<> lets it be searched by string_view without building a string
        // first.
        auto found = cache_.find(path);
        if (found != cache_.end()) return found->second;
    }
    // Drawing runs without the lock, so a slow picture does not hold up others. draw is const and
    // does not touch the cache.
    auto png = draw(path);
    if (!png) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Two threads may have drawn the same path at once. emplace keeps the entry that came first,
    // and both callers get that one.
    return cache_.emplace(std::string(path), png).first->second;
}

std::shared_ptr<const std::string> Pictures::draw(std::string_view path) const {
    if (path.substr(0, kRoot.size()) != kRoot) return nullptr;
    auto parts = split(path.substr(kRoot.size()));
    std::int64_t id = 0;
    // An empty encoding becomes null, so get does not store it and the next request tries again.
    auto finish = [](const Canvas& c) -> std::shared_ptr<const std::string> {
        std::string png = c.png();
        return png.empty() ? nullptr : std::make_shared<const std::string>(std::move(png));
    };
    auto strip_png = [](std::string_view name, std::string_view& stem) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png") return false;
        stem = name.substr(0, name.size() - 4);
        return true;
    };

    if (parts.size() == 3 && parts[0] == "skin" && parse_int(parts[1], id)) {
        const Skin* s = content_.skin(id);
        std::string_view stem;
        int w = 0, h = 0;
        // The order matters: strip_png fills stem, which parse_size_segment then reads.
        if (!s || !strip_png(parts[2], stem) || !parse_size_segment(stem, w, h)) return nullptr;
        Rgba colour = rarity_colour(s->rarity);
        Canvas c(w, h, {});
        c.vertical_gradient(mix(colour, rgb_hex(0x1A1A22), 0.65), rgb_hex(0x101014));
        draw_weapon(c, *s);
        // The frame grows with the picture: 92 wide gives 2 and 228 gives 4, while 40 would give 0
        // and is raised to 1.
        c.frame(std::max(1, w / 46), colour);
        return finish(c);
    }
    if (parts.size() == 2 && (parts[0] == "rank" || parts[0] == "case")) {
        std::string_view stem;
        if (!strip_png(parts[1], stem) || !parse_int(stem, id)) return nullptr;
        if (parts[0] == "rank") {
            if (!content_.rank_index(id)) return nullptr;
            Canvas c(128, 128, rgb_hex(0x14161C));
            Rgba gold = rgb_hex(0xE4AE39);
            c.triangle(0.2, 0.15, 0.8, 0.15, 0.5, 0.85, mix(gold, rgb_hex(0x4B69FF), 0.5));
            // One gold bar per id, up to 9. At steps of 0.095 the ninth ends at 0.91, still inside
            // the picture.
            for (std::int64_t k = 0; k < std::min<std::int64_t>(id, 9); ++k)
                c.rect(0.08 + 0.095 * static_cast<double>(k), 0.88, 0.15 + 0.095 * static_cast<double>(k), 0.96, gold);
            return finish(c);
        }
        const Case* cs = content_.find_case(id);
        if (!cs) return nullptr;
        // The case shows the colour of its dearest tier.
        int top = 0;
        for (std::int64_t skin : cs->skins)
            if (const Skin* s = content_.skin(skin)) top = std::max(top, Content::tier(s->rarity));
        Rgba colour = rarity_colour(kRarities[static_cast<std::size_t>(top)]);
        Canvas c(256, 192, rgb_hex(0x101014));
        c.rect(0.12, 0.25, 0.88, 0.85, mix(colour, rgb_hex(0x000000), 0.3));
        c.rect(0.12, 0.25, 0.88, 0.38, colour);
        c.rect(0.44, 0.32, 0.56, 0.52, cs->real ? rgb_hex(0xE4AE39) : rgb_hex(0xB0C3D9));
        return finish(c);
    }
    if (parts.size() == 3 && parts[0] == "soldier" && parse_int(parts[1], id) && id <= kSoldierLooks) {
        bool full = parts[2] == "full.png";
        if (!full && parts[2] != "list.png") return nullptr;
        static const std::uint32_t uniforms[] = {0x556B2F, 0x2F4F4F, 0x8B4513, 0x4B0082, 0x708090, 0x800000};
        // parse_int lets only positive ids through and the condition above caps them at
        // kSoldierLooks, so the index runs from 0 to 5. A higher kSoldierLooks needs as many more
        // colours in the table.
        Rgba uniform = rgb_hex(uniforms[id - 1]);
        Canvas c(full ? 320 : 160, full ? 480 : 200, rgb_hex(0x14161C));
        c.ellipse(0.5, 0.16, 0.13, 0.09, rgb_hex(0xD2A679));
        c.rect(0.30, 0.26, 0.70, 0.62, uniform);
        c.rect(0.18, 0.28, 0.30, 0.55, mix(uniform, rgb_hex(0x000000), 0.3));
        c.rect(0.70, 0.28, 0.82, 0.55, mix(uniform, rgb_hex(0x000000), 0.3));
        c.rect(0.32, 0.62, 0.48, 0.95, mix(uniform, rgb_hex(0x000000), 0.5));
        c.rect(0.52, 0.62, 0.68, 0.95, mix(uniform, rgb_hex(0x000000), 0.5));
        return finish(c);
    }
    return nullptr;
}

}  // namespace skins::server
