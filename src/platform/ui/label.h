#pragma once
// Labels: UTF-8 text with inline colour markup.
//
// Markup: "[RRGGBB]" (six hex digits) starts a colour, "[-]" goes back to the colour that
// was current before it (the label's own colour at the outermost level). Any other bracket
// is ordinary text. A run's colour replaces the label's red, green and blue; the label's
// alpha still applies.
//
//   label.set_text("[D1740A]StatTrak [-]AK-47");
//   label.text();        // "[D1740A]StatTrak [-]AK-47" (as set, markup included)
//   label.plain_text();  // "StatTrak AK-47"
//   label.runs();        // {"StatTrak ", D1740A}, {"AK-47", default}
//
// Text size: width() and height() are the label's box. With Overflow::ResizeFreely the
// width follows the text when a TextMetrics service is present (the renderer provides one:
// runtime.services().set<ui::TextMetrics>(...)). With overflow_ellipsis on, text that is
// wider than the box is cut and ends in "..." (see ellipsize, which the renderer calls).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/widget.h"

namespace platform::ui {

struct TextRun {
    std::string text;
    std::optional<Color> color;  // nothing: the label's colour
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

std::vector<TextRun> parse_markup(std::string_view text);
std::string strip_markup(std::string_view text);

// Measures text for layout; the renderer implements it with its fonts.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width of one line of UTF-8 text (no markup) at the font size.
    virtual float line_width(std::string_view text, int font_size) const = 0;
    virtual float line_height(int font_size) const = 0;
};

// Cuts runs so that the line plus "..." fits max_width; runs that fit are returned as
// they are. Cuts only between whole UTF-8 characters.
std::vector<TextRun> ellipsize(const std::vector<TextRun>& runs, float max_width, int font_size,
                               const TextMetrics& metrics);

enum class TextAlignment { Left, Center, Right };
enum class Overflow { Clamp, Shrink, ResizeFreely, ResizeHeight };

class Label : public Widget {
public:
    const std::string& text() const { return text_; }
    void set_text(std::string text);
    std::string plain_text() const { return strip_markup(text_); }
    const std::vector<TextRun>& runs() const { return runs_; }

    int font_size() const { return font_size_; }
    void set_font_size(int size) { font_size_ = size; }
    TextAlignment alignment() const { return alignment_; }
    void set_alignment(TextAlignment alignment) { alignment_ = alignment; }
    Overflow overflow() const { return overflow_; }
    void set_overflow(Overflow overflow) { overflow_ = overflow; }
    bool overflow_ellipsis() const { return ellipsis_; }
    void set_overflow_ellipsis(bool on) { ellipsis_ = on; }

    float width() const override;

private:
    std::string text_;
    std::vector<TextRun> runs_;
    int font_size_ = 24;
    TextAlignment alignment_ = TextAlignment::Center;
    Overflow overflow_ = Overflow::Clamp;
    bool ellipsis_ = false;
};

}  // namespace platform::ui
