/*
 * Turns coloured text runs into textures with SDL_ttf and keeps the textures for reuse. A request
 * is looked up by key; on a miss a pixel size is chosen, the text is broken into lines, and the
 * lines are painted on a surface that becomes the texture. Measuring takes the same path but stops
 * before the painting. Fonts are opened once per pixel size and stay open for all of these steps.
 * Each frame's render calls must come before its end_frame, which uses their stamps to decide what
 * to drop.
 */
#include "platform/render/text_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::render {

namespace {

constexpr const char* kEllipsis = "...";
// Both FontSet::at and fitting_size clamp to this, so the size reported for a text is the size its
// font was opened at.
constexpr int kMaxPixelSize = 400;
constexpr int kMaxTextureSide = 8192;

// UTF-8 bytes of the form 10xxxxxx sit inside a codepoint, so text must not be cut just before
// one.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte length before each text keeps run borders apart: "ab" then "c" gives "2:ab" and "1:c",
// never the same key as "a" then "bc", even where the text itself holds digits or separators.
std::string cache_key(const std::vector<TextRun>& runs, const TextLayout& l) {
    std::string key;
    for (const auto& r : runs) {
        key.push_back(static_cast<char>(r.color.r));
        key.push_back(static_cast<char>(r.color.g));
        key.push_back(static_cast<char>(r.color.b));
        key.push_back(static_cast<char>(r.color.a));
        key += std::to_string(r.text.size());
        key.push_back(':');
        key += r.text;
    }
    key += '|' + std::to_string(l.pixel_size) + ',' + std::to_string(l.max_width) + ',' + std::to_string(l.max_height) +
           ',' + (l.wrap ? 'w' : '-') + (l.ellipsis ? 'e' : '-') + (l.shrink ? 's' : '-') +
           std::to_string(static_cast<int>(l.align));
    return key;
}

}  // namespace

// Opens one size at once, so that a bad path fails here and not at the first draw. ttf_ is set
// only after TTF_Init succeeded, so the destructor run by an early return calls TTF_Quit only when
// it is due.
Result<std::shared_ptr<FontSet>> FontSet::open(const std::string& path) {
    std::shared_ptr<FontSet> f(new FontSet(path));
    if (TTF_Init() != 0) return make_error(std::string("SDL_ttf: ") + TTF_GetError());
    f->ttf_ = true;
    if (f->at(24) == nullptr) return make_error("font " + path + ": " + TTF_GetError());
    return f;
}

FontSet::~FontSet() {
    // The fonts must be closed before TTF_Quit shuts the library down.
    for (auto& [size, f] : fonts_) TTF_CloseFont(f);
    if (ttf_) TTF_Quit();
}

// The set owns the returned font, so callers must not close it. A size that fails to open is not
// remembered and is tried again on the next call.
TTF_Font* FontSet::at(int pixel_size) {
    pixel_size = std::clamp(pixel_size, 1, kMaxPixelSize);
    auto it = fonts_.find(pixel_size);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path_.c_str(), pixel_size);
    if (f == nullptr) return nullptr;
    fonts_.emplace(pixel_size, f);
    return f;
}

int FontSet::line_width(int pixel_size, std::string_view text) {
    TTF_Font* f = at(pixel_size);
    if (f == nullptr || text.empty()) return 0;
    // SDL_ttf needs a terminated string, which a string_view does not promise.
    std::string s(text);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

int FontSet::line_skip(int pixel_size) {
    TTF_Font* f = at(pixel_size);
    return f == nullptr ? 0 : std::max(TTF_FontLineSkip(f), 1);
}

TextCache::TextCache(SDL_Renderer* renderer, std::shared_ptr<FontSet> fonts, std::size_t capacity,
                     std::size_t max_bytes, std::size_t spare)
    : renderer_(renderer),
      fonts_(std::move(fonts)),
      capacity_(capacity == 0 ? 1 : capacity),
      max_bytes_(max_bytes),
      spare_(spare) {}

// The renderer must still exist here, because SDL frees a renderer's textures together with it.
TextCache::~TextCache() {
    for (auto& [key, e] : entries_) {
        if (e.rendered.texture != nullptr) SDL_DestroyTexture(e.rendered.texture);
    }
}

namespace {

struct Segment {
    std::string text;
    SDL_Color color;
};
using Line = std::vector<Segment>;
// widths[i] is the measured width of lines[i]; cut tells that text was left out or an ellipsis was
// put in.
struct Laid {
    std::vector<Line> lines;
    std::vector<int> widths;
    bool cut = false;
};

int width_of(TTF_Font* f, std::string_view text) {
    if (text.empty()) return 0;
    std::string s(text);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Adds up the segments measured one by one, which is also how draw_laid advances from one to the
// next, so alignment matches what is painted.
int width_of(TTF_Font* f, const Line& line) {
    int w = 0;
    for (const auto& s : line) w += width_of(f, s.text);
    return w;
}

// Replaces the end of the line with "..." so that both fit max_width. When not even one codepoint
// fits, the line becomes the dots alone, which may still be wider than the box.
void cut_with_ellipsis(TTF_Font* f, Line& line, int max_width) {
    // Codepoint ends across the line's segments: (segment, byte length kept).
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (std::size_t si = 0; si < line.size(); ++si) {
        const std::string& t = line[si].text;
        for (std::size_t i = 1; i <= t.size(); ++i) {
            // A two-byte "é" adds one entry, at length 2, since the byte at index 1 is a
            // continuation.
            if (i == t.size() || !is_continuation(static_cast<unsigned char>(t[i]))) ends.emplace_back(si, i);
        }
    }
    SDL_Color tail = line.empty() ? SDL_Color{255, 255, 255, 255} : line.back().color;
    auto prefix = [&](std::size_t k) {
        Line out;
        if (k == 0) return out;
        auto [seg, len] = ends[k - 1];
        for (std::size_t si = 0; si < seg; ++si) out.push_back(line[si]);
        out.push_back(Segment{line[seg].text.substr(0, len), line[seg].color});
        return out;
    };
    int dots = width_of(f, kEllipsis);
    std::size_t lo = 0, hi = ends.size();
    if (max_width > 0) {
        // The longest prefix that fits with the ellipsis after it.
        while (lo < hi) {
            // Rounding up is what ends the search: with lo 0 and hi 1, mid is 1, so either lo
            // rises or hi falls. Rounding down would give 0 and could loop forever.
            std::size_t mid = (lo + hi + 1) / 2;
            if (width_of(f, prefix(mid)) + dots <= max_width) lo = mid; else hi = mid - 1;
        }
    } else {
        // Without a width limit the whole line stays and only gains the dots, to show that lines
        // below it were dropped.
        lo = ends.size();
    }
    Line kept = prefix(lo);
    // Spaces before the dots go, even across segments, so "Hello " ends as "Hello...". The dots
    // then take the colour of the last text kept.
    while (!kept.empty()) {
        std::string& t = kept.back().text;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (!t.empty()) break;
        kept.pop_back();
    }
    if (!kept.empty()) tail = kept.back().color;
    kept.push_back(Segment{kEllipsis, tail});
    line = std::move(kept);
}

Laid lay_out(TTF_Font* f, const std::vector<TextRun>& runs, const TextLayout& layout) {
    Laid laid;
    // Starts with one line, and a new run continues the last one; only a newline opens another.
    // "a\n\nb" gives three lines, the middle one empty.
    std::vector<Line> logical(1);
    for (const auto& r : runs) {
        std::size_t start = 0;
        while (start <= r.text.size()) {
            std::size_t nl = r.text.find('\n', start);
            std::size_t end = nl == std::string::npos ? r.text.size() : nl;
            std::string piece = r.text.substr(start, end - start);
            // Drops the carriage return of a CRLF line end, which would otherwise be measured and
            // drawn.
            if (!piece.empty() && piece.back() == '\r') piece.pop_back();
            if (!piece.empty()) logical.back().push_back(Segment{std::move(piece), r.color});
            if (nl == std::string::npos) break;
            logical.emplace_back();
            start = nl + 1;
        }
    }

    if (layout.wrap && layout.max_width > 0) {
        for (auto& line : logical) {
            Line current;
            int current_width = 0;
            auto flush = [&] {
                laid.lines.push_back(std::move(current));
                current.clear();
                current_width = 0;
            };
            for (const auto& seg : line) {
                std::size_t start = 0;
                while (start < seg.text.size()) {
                    // An atom runs to just after the next space (or the segment's end).
                    std::size_t sp = seg.text.find(' ', start);
                    // Since atoms also end with their segment, a line may break inside a word
                    // where one run meets the next.
                    std::size_t end = sp == std::string::npos ? seg.text.size() : sp + 1;
                    std::string atom = seg.text.substr(start, end - start);
                    start = end;
                    std::string_view word = atom;
                    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
                    int word_w = width_of(f, word);
                    // The word is tested without its trailing space. With a limit of 100, 60 used
                    // and a word of 38 (44 with its space), 98 fits; the width then becomes 104
                    // and the next atom starts a new line. A word wider than the box gets a line
                    // to itself, as an empty line is not flushed.
                    if (!current.empty() && current_width + word_w > layout.max_width) flush();
                    // Atoms of equal colour join into one segment, so they are later measured and
                    // drawn as one string.
                    if (current.empty() || current.back().color.r != seg.color.r || current.back().color.g != seg.color.g ||
                        current.back().color.b != seg.color.b || current.back().color.a != seg.color.a) {
                        current.push_back(Segment{atom, seg.color});
                    } else {
                        current.back().text += atom;
                    }
                    current_width += width_of(f, atom);
                }
            }
            // Runs for empty lines too, which keeps the blank lines of the text.
            flush();
        }
    } else {
        laid.lines = std::move(logical);
    }
    // Spaces that ended a wrapped line take no room.
    if (layout.wrap) {
        for (auto& line : laid.lines) {
            while (!line.empty()) {
                std::string& t = line.back().text;
                while (!t.empty() && t.back() == ' ') t.pop_back();
                if (!t.empty()) break;
                line.pop_back();
            }
        }
    }

    bool last_forced = false;
    // A box of height 50 with a line skip of 20 holds 2 lines. A box lower than one line still
    // gets one, and 0 means no limit.
    int max_lines = layout.max_height > 0 ? std::max(layout.max_height / std::max(TTF_FontLineSkip(f), 1), 1) : 0;
    if (max_lines > 0 && static_cast<int>(laid.lines.size()) > max_lines) {
        laid.lines.resize(static_cast<std::size_t>(max_lines));
        laid.cut = true;
        // The last line kept must show the dots even if it fits by itself, because text below it
        // is gone.
        last_forced = layout.ellipsis;
    }
    for (std::size_t i = 0; i < laid.lines.size(); ++i) {
        Line& line = laid.lines[i];
        // Without the ellipsis flag a line wider than the box (one long word) is kept whole and
        // runs past the box's sides; only the clip of a panel cuts it.
        bool too_wide = layout.max_width > 0 && width_of(f, line) > layout.max_width;
        if (layout.ellipsis && (too_wide || (last_forced && i + 1 == laid.lines.size()))) {
            cut_with_ellipsis(f, line, layout.max_width);
            laid.cut = true;
        }
        // Measured again here, since trimmed spaces and the ellipsis have changed the line.
        laid.widths.push_back(width_of(f, line));
    }
    return laid;
}

// The caller owns the texture in the result. It stays null for text without width or when a
// surface or the texture cannot be made, while the size and line count are still filled in.
TextCache::Rendered draw_laid(SDL_Renderer* renderer, TTF_Font* f, const Laid& laid, const TextLayout& layout, int pixel_size) {
    TextCache::Rendered out;
    out.pixel_size = pixel_size;
    out.lines = static_cast<int>(laid.lines.size());
    out.cut = laid.cut;
    int width = 0;
    for (int w : laid.widths) width = std::max(width, w);
    int skip = std::max(TTF_FontLineSkip(f), 1);
    int height = skip * out.lines;
    // Anything beyond the side limit is cut off at the right and bottom, and the reported size is
    // the capped one.
    width = std::min(width, kMaxTextureSide);
    height = std::min(height, kMaxTextureSide);
    out.width = width;
    out.height = height;
    if (width <= 0 || height <= 0) return out;

    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (target == nullptr) return out;
    SDL_FillRect(target, nullptr, 0);
    for (std::size_t i = 0; i < laid.lines.size(); ++i) {
        int line_w = std::min(laid.widths[i], width);
        int x = 0;
        // A line of 120 in a block of 200 starts at x 40 when centred and at 80 when
        // right-aligned. The block is as wide as its widest line, not as the layout's box.
        if (layout.align == TextAlign::Center) x = (width - line_w) / 2;
        if (layout.align == TextAlign::Right) x = width - line_w;
        int y = static_cast<int>(i) * skip;
        for (const auto& seg : laid.lines[i]) {
            if (seg.text.empty()) continue;
            SDL_Surface* s = TTF_RenderUTF8_Blended(f, seg.text.c_str(), seg.color);
            if (s == nullptr) continue;
            // The runs do not overlap; copying keeps their own alpha.
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_Rect dst{x, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, target, &dst);
            x += width_of(f, seg.text);
            SDL_FreeSurface(s);
        }
    }
    out.texture = SDL_CreateTextureFromSurface(renderer, target);
    SDL_FreeSurface(target);
    if (out.texture != nullptr) {
        SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(out.texture, SDL_ScaleModeLinear);
    }
    return out;
}

// The pixel size to use: the asked one, or with shrink the largest that fits (see fit_text).
int fitting_size(FontSet& fonts, const std::vector<TextRun>& runs, const TextLayout& layout) {
    int size = std::clamp(layout.pixel_size, 1, kMaxPixelSize);
    if (!layout.shrink) return size;
    auto fits = [&](int s) {
        TTF_Font* f = fonts.at(s);
        if (f == nullptr) return false;
        // With the ellipsis off an overlong line keeps its real width for the check below, and cut
        // can only mean that lines were dropped for height.
        TextLayout plain = layout;
        plain.ellipsis = false;
        Laid laid = lay_out(f, runs, plain);
        if (laid.cut) return false;
        for (int w : laid.widths)
            if (layout.max_width > 0 && w > layout.max_width) return false;
        // Needed besides cut: lay_out keeps one line even in a box too low for it.
        int h = std::max(TTF_FontLineSkip(f), 1) * static_cast<int>(laid.lines.size());
        return layout.max_height <= 0 || h <= layout.max_height;
    };
    // The text's lines as typed, their colours aside: one measure each per size tells most
    // sizes that cannot fit without laying the words out.
    std::vector<std::string> typed(1);
    for (const auto& r : runs)
        for (char c : r.text) {
            if (c == '\n') typed.emplace_back();
            else typed.back() += c;
        }
    auto may_fit = [&](int s) {
        TTF_Font* f = fonts.at(s);
        if (f == nullptr) return false;
        const int skip = std::max(TTF_FontLineSkip(f), 1);
        long lines = 0;
        for (const auto& line : typed) {
            int w = width_of(f, line);
            if (!layout.wrap || layout.max_width <= 0) {
                if (layout.max_width > 0 && w > layout.max_width) return false;
                ++lines;
            } else {
                // Wrapped lines hold at most the box's width each; the spaces dropped at the
                // breaks are allowed for with a tenth.
                lines += std::max(1L, static_cast<long>(std::ceil(0.9 * w / layout.max_width)));
            }
        }
        return layout.max_height <= 0 || lines * skip <= layout.max_height;
    };
    // Without a given minimum the text may shrink to a third, 48 to 16. The clamp keeps the floor
    // at 1 or more and never above the asked size.
    int floor = layout.min_pixel_size > 0 ? layout.min_pixel_size : size / 3;
    floor = std::clamp(floor, 1, size);
    // Downwards one pixel at a time: with wrapping, fitting is not monotonic in the size.
    for (int s = size; s > floor; --s)
        if (may_fit(s) && fits(s)) return s;
    // The floor is returned untested, so the text may still overflow or be cut at this size.
    return floor;
}

}  // namespace

// Lays the text out as render would, but creates no texture and does not cap the size to a
// texture's limit. Without a font the result keeps its defaults.
TextFit fit_text(FontSet& fonts, const std::vector<TextRun>& runs, const TextLayout& layout) {
    TextFit out;
    int size = fitting_size(fonts, runs, layout);
    TTF_Font* f = fonts.at(size);
    if (f == nullptr) return out;
    Laid laid = lay_out(f, runs, layout);
    out.pixel_size = size;
    out.lines = static_cast<int>(laid.lines.size());
    out.cut = laid.cut;
    for (int w : laid.widths) out.width = std::max(out.width, w);
    out.height = std::max(TTF_FontLineSkip(f), 1) * out.lines;
    return out;
}

// The returned reference is good until its entry is dropped, which a later render or end_frame may
// do. The cache keeps ownership of the texture.
const TextCache::Rendered& TextCache::render(const std::vector<TextRun>& runs, const TextLayout& layout) {
    std::string key = cache_key(runs, layout);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // Splicing moves the list node itself, so the iterator stored in the entry stays valid.
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        it->second.drawn = frame_;
        return it->second.rendered;
    }
    int size = fitting_size(*fonts_, runs, layout);
    TTF_Font* f = fonts_->at(size);
    // A missing font is not cached, so the next call tries again.
    if (f == nullptr) return empty_;
    Rendered r = draw_laid(renderer_, f, lay_out(f, runs, layout), layout, size);
    ++renders_;
    // The list takes its copy of the key before the next line moves it away.
    lru_.push_front(key);
    auto [pos, inserted] = entries_.emplace(std::move(key), Entry{r, lru_.begin(), frame_});
    (void)inserted;
    // Four bytes per pixel, so 200 by 30 counts 24000. drop_oldest subtracts by the same formula;
    // the two must change together or the total drifts.
    bytes_ += static_cast<std::size_t>(r.width) * r.height * 4;
    // The newest entry stays even when it alone is over the byte bound.
    while (entries_.size() > 1 && (entries_.size() > capacity_ || bytes_ > max_bytes_)) drop_oldest();
    // Still valid after the loop above, which drops from the back of the list while this entry is
    // at the front.
    return pos->second.rendered;
}

// Needs at least one entry. The texture and its size are read before the erase, which ends the
// life of v.
void TextCache::drop_oldest() {
    auto victim = entries_.find(lru_.back());
    const Rendered& v = victim->second.rendered;
    bytes_ -= static_cast<std::size_t>(v.width) * v.height * 4;
    if (v.texture != nullptr) SDL_DestroyTexture(v.texture);
    entries_.erase(victim);
    lru_.pop_back();
}

void TextCache::end_frame() {
    std::size_t shown = 0;
    // Entries used this frame were moved to the front and stamped, so the first older stamp ends
    // the count. With 65 entries, 40 shown and 10 spare, the 15 oldest go.
    for (const auto& key : lru_) {
        if (entries_.find(key)->second.drawn != frame_) break;
        ++shown;
    }
    while (lru_.size() > shown + spare_) drop_oldest();
    // Advanced last, so that the stamps compared above are those of the frame just ended.
    ++frame_;
}

// Works the layout out anew on each call and neither reads nor fills the cache.
SDL_Point TextCache::measure(const std::vector<TextRun>& runs, const TextLayout& layout) {
    TextFit fit = fit_text(*fonts_, runs, layout);
    return SDL_Point{fit.width, fit.height};
}

}  // namespace platform::render
