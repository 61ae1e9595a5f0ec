#pragma once
// Text drawn with SDL_ttf: a label's coloured runs are laid out into lines, rendered once
// into a texture and kept in a bounded cache keyed by everything that changes the pixels
// (runs with their colours, pixel size, width limit, wrapping, ellipsis, alignment), so a
// label that does not change is not rendered again. The least recently drawn entries are
// freed first; at the end of a frame, of the texts not drawn in it only the `spare` most
// recently drawn stay (a counting balance or a list of many names leaves no trail behind).

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"

namespace platform::render {

// The font that covers Latin and Cyrillic, from fonts-dejavu-core.
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TextRun {
    std::string text;
    SDL_Color color{255, 255, 255, 255};
    friend bool operator==(const TextRun& a, const TextRun& b) {
        return a.text == b.text && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
               a.color.a == b.color.a;
    }
};

enum class TextAlign { Left, Center, Right };

struct TextLayout {
    int pixel_size = 24;
    int max_width = 0;     // pixels; 0 for no limit
    int max_height = 0;    // pixels; lines below it are left out (the first line always stays); 0 for no limit
    bool wrap = false;     // break lines at spaces to stay within max_width (a longer word stays whole)
    bool ellipsis = false; // a line cut at max_width, or the last line kept, ends with "..."; without
                           // it nothing is cut sideways
    bool shrink = false;   // a smaller pixel size, down to min_pixel_size, when the text does not fit
    int min_pixel_size = 0;  // with shrink: the smallest size tried; 0 for a third of pixel_size
    TextAlign align = TextAlign::Left;
};

// Fonts of one file, opened once per pixel size. Shared by the text cache and the text
// metrics the widgets measure with.
class FontSet {
public:
    static Result<std::shared_ptr<FontSet>> open(const std::string& path = kDefaultFontPath);
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;
    ~FontSet();

    // nullptr when the font cannot be opened at that size. Sizes are clamped to 1..400.
    TTF_Font* at(int pixel_size);
    int line_width(int pixel_size, std::string_view text);
    int line_skip(int pixel_size);

private:
    explicit FontSet(std::string path) : path_(std::move(path)) {}
    std::string path_;
    bool ttf_ = false;
    std::map<int, TTF_Font*> fonts_;
};

// How a text comes out under a layout, without drawing it: what render() would draw.
struct TextFit {
    int pixel_size = 0;  // after shrinking
    int width = 0;       // of the widest line
    int height = 0;      // of every line kept
    int lines = 0;
    bool cut = false;    // some text was left out (ellipsis or line limit)
};
// Sizes are tried from pixel_size down to the floor, one pixel at a time (a wrapped text
// may fit at a size and not at the next smaller one, when a line more fits there); the
// first that shows the whole text inside max_width and max_height wins. When none does,
// the floor is used and the text is cut there.
TextFit fit_text(FontSet& fonts, const std::vector<TextRun>& runs, const TextLayout& layout);

class TextCache {
public:
    // At most `capacity` texts and `max_bytes` of their pixels are kept.
    TextCache(SDL_Renderer* renderer, std::shared_ptr<FontSet> fonts, std::size_t capacity = 4096,
              std::size_t max_bytes = 64u * 1024 * 1024, std::size_t spare = 512);
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    ~TextCache();

    struct Rendered {
        SDL_Texture* texture = nullptr;  // nullptr for an empty text
        int width = 0;
        int height = 0;
        int lines = 0;
        int pixel_size = 0;  // after shrinking
        bool cut = false;    // some text was left out (ellipsis or line limit)
    };
    // The rendered text, from the cache when it is there. The pointer stays valid until the
    // next call.
    const Rendered& render(const std::vector<TextRun>& runs, const TextLayout& layout);

    // Ends a frame: frees the texts beyond the spare ones that were not drawn in it.
    void end_frame();

    // The size the text would take, without rendering it.
    SDL_Point measure(const std::vector<TextRun>& runs, const TextLayout& layout);

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::uint64_t renders() const { return renders_; }  // how many texts were rendered so far

private:
    struct Entry {
        Rendered rendered;
        std::list<std::string>::iterator lru;
        std::uint64_t drawn = 0;  // the frame it was last drawn in
    };
    void drop_oldest();


    SDL_Renderer* renderer_;
    std::shared_ptr<FontSet> fonts_;
    std::size_t capacity_;
    std::size_t max_bytes_;
    std::size_t spare_;
    std::uint64_t frame_ = 1;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> lru_;
    Rendered empty_;
    std::uint64_t renders_ = 0;
};

}  // namespace platform::render
