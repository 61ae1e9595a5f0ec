/*
 * Turns marked-up label text into coloured runs, cuts runs to a width, and works out a label's box
 * width and smallest fitting size. Setting a label's text stores the raw string and parses it into
 * runs at once, so the two change together. Plain text and the free-resizing width are derived
 * again from the raw string on each call. Cutting works on the runs and measures through the
 * metrics it is given.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "[RRGGBB]" at pos: the colour; nothing otherwise.
std::optional<Color> colour_tag(std::string_view text, std::size_t pos) {
    // The length test comes first so that both bracket reads stay inside the text.
    if (pos + 8 > text.size() || text[pos] != '[' || text[pos + 7] != ']') return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = hex_digit(text[pos + 1 + i])) < 0) return std::nullopt;
    // Two hex digits make one channel: "80" gives 8 * 16 + 0 = 128, then 128 / 255, about 0.50.
    // Alpha is fixed at 1.
    return Color{float(v[0] * 16 + v[1]) / 255.0f, float(v[2] * 16 + v[3]) / 255.0f, float(v[4] * 16 + v[5]) / 255.0f, 1.0f};
}

// Length in bytes of the UTF-8 character starting at s[i] (1 for a stray byte), never
// past the end.
std::size_t char_length(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if ((c & 0xE0) == 0xC0) n = 2;
    else if ((c & 0xF0) == 0xE0) n = 3;
    else if ((c & 0xF8) == 0xF0) n = 4;
    // A lead byte may promise more bytes than remain, so the length is capped at the end of the
    // text.
    return std::min(n, s.size() - i);
}

}  // namespace

std::vector<TextRun> parse_markup(std::string_view text) {
    std::vector<TextRun> runs;
    std::vector<Color> stack;
    std::string current;
    // Closes the pending text under the colour on top of the stack, so it has to run before each
    // push or pop. Empty text adds no run, and neighbours of equal colour merge: "a[-]b" with no
    // open colour gives the single run "ab".
    auto flush = [&] {
        if (current.empty()) return;
        std::optional<Color> colour;
        if (!stack.empty()) colour = stack.back();
        if (!runs.empty() && runs.back().color == colour)
            runs.back().text += current;
        else
            runs.push_back(TextRun{std::move(current), colour});
        current.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '[') {
            if (text.substr(i, 3) == "[-]") {
                flush();
                // An unmatched "[-]" is still consumed and does not show as text.
                if (!stack.empty()) stack.pop_back();
                i += 3;
                continue;
            }
            if (auto c = colour_tag(text, i)) {
                flush();
                stack.push_back(*c);
                i += 8;
                continue;
            }
        }
        current += text[i];
        ++i;
    }
    flush();
    return runs;
}

std::string strip_markup(std::string_view text) {
    std::string out;
    for (const auto& run : parse_markup(text)) out += run.text;
    return out;
}

std::vector<TextRun> ellipsize(const std::vector<TextRun>& runs, float max_width, int font_size,
                               const TextMetrics& metrics) {
    std::string whole;
    for (const auto& r : runs) whole += r.text;
    if (metrics.line_width(whole, font_size) <= max_width) return runs;

    static constexpr std::string_view kDots = "...";
    std::vector<TextRun> out;
    std::string prefix;  // plain text kept so far
    for (const auto& run : runs) {
        TextRun kept{"", run.color};
        bool full = true;
        for (std::size_t i = 0; i < run.text.size();) {
            std::size_t n = char_length(run.text, i);
            std::string candidate = prefix + run.text.substr(i, n);
            // The dots are measured along with each candidate. At 10 units a character and a limit
            // of 60, "ABCDEFG" stops at "ABC...", since "ABCD..." needs 70.
            if (metrics.line_width(candidate + std::string(kDots), font_size) > max_width) {
                full = false;
                break;
            }
            prefix = std::move(candidate);
            kept.text += run.text.substr(i, n);
            i += n;
        }
        if (!full) {
            // The dots take the colour of the run where the cut falls.
            kept.text += kDots;
            out.push_back(std::move(kept));
            return out;
        }
        out.push_back(std::move(kept));
    }
    // Only reached when the text did not fit as a whole but every prefix did (a measure
    // that is not monotonic); the dots still say the text was cut.
    if (out.empty()) out.push_back(TextRun{std::string(kDots), std::nullopt});
    else out.back().text += kDots;
    return out;
}

void Label::set_text(std::string text) {
    // A label whose box follows its text tells the scene when the box changes.
    const bool attached_now = attached();
    // The old size must be read before the text changes, because width() may measure the current
    // text.
    const float w0 = attached_now ? width() : 0, h0 = attached_now ? height() : 0;
    text_ = std::move(text);
    runs_ = parse_markup(text_);
    if (attached_now && (width() != w0 || height() != h0)) size_changed();
}

int Label::min_font_size() const {
    if (min_font_size_ > 0) return std::min(min_font_size_, font_size_);
    if (overflow_ == Overflow::Shrink) return std::max(font_size_ / 3, 1);
    int floor = static_cast<int>(std::lround(float(font_size_) * kDefaultShrinkFloor));
    // The outer min keeps the result within the font size: 24 gives 14, 16 gives 12 (10 raised to
    // the floor), and 10 stays 10.
    return std::min(font_size_, std::max(floor, kSmallestDefaultFloor));
}

float Label::width() const {
    if (overflow_ != Overflow::ResizeFreely) return Widget::width();
    const TextMetrics* metrics = services().get<TextMetrics>();
    if (!metrics) return Widget::width();
    std::string plain = plain_text();
    float widest = 0;
    std::size_t start = 0;
    // The <= gives empty text, or the part after a final newline, one pass as an empty line.
    // Setting start to end + 1 then moves past the size and ends the loop.
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        widest = std::max(widest, metrics->line_width(std::string_view(plain).substr(start, end - start), font_size_));
        start = end + 1;
    }
    return widest;
}

}  // namespace platform::ui
