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
// runtime.services().set<ui::TextMetrics>(...)).
//
// Fitting (Clamp and Shrink): the text is shown whole when it can be. The renderer tries
// the font size, then smaller sizes down to min_font_size(); at each it wraps at spaces
// when wrap() is on and the box has room for more lines (non-breaking spaces, as between
// the digit groups of a rouble amount, never break). The first size at which the whole
// text fits the box wins. When none does, the text is drawn at the floor and what does not
// fit is cut with "..." at the end: a label never runs past its box and never loses text
// without a mark. Prices set wrap off (one line, shrunk); titles keep it.
//
// A scroll offset (set by a text input) draws the text on one line from the box's left
// edge moved left by the offset, cut to the box's sides, never shrunk or wrapped.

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
    void set_font_size(int size) {
        font_size_ = size;
        size_changed();
    }
    TextAlignment alignment() const { return alignment_; }
    void set_alignment(TextAlignment alignment) { alignment_ = alignment; }
    Overflow overflow() const { return overflow_; }
    void set_overflow(Overflow overflow) {
        overflow_ = overflow;
        size_changed();
    }
    // Kept for layouts that ask for it: every cut text ends in "..." whatever it says.
    bool overflow_ellipsis() const { return ellipsis_; }
    void set_overflow_ellipsis(bool on) { ellipsis_ = on; }
    // Whether fitting may break the text into lines (layout field "wrap", default on).
    bool wrap() const { return wrap_; }
    void set_wrap(bool wrap) { wrap_ = wrap; }
    // The smallest font size fitting may use (layout field "minFontSize"). Unset: with
    // Clamp 60% of the font size (never below 12, or the font size when that is smaller);
    // with Shrink a third of it. Equal to the font size: never shrunk.
    int min_font_size() const;
    void set_min_font_size(int size) { min_font_size_ = size; }
    static constexpr float kDefaultShrinkFloor = 0.6f;
    static constexpr int kSmallestDefaultFloor = 12;

    // See "A scroll offset" above; nothing for the usual fitting.
    std::optional<float> scroll_offset() const { return scroll_offset_; }
    void set_scroll_offset(std::optional<float> offset) { scroll_offset_ = offset; }

    float width() const override;

private:
    std::string text_;
    std::vector<TextRun> runs_;
    int font_size_ = 24;
    TextAlignment alignment_ = TextAlignment::Center;
    Overflow overflow_ = Overflow::Clamp;
    bool ellipsis_ = false;
    bool wrap_ = true;
    int min_font_size_ = 0;
    std::optional<float> scroll_offset_;
};

}  // namespace platform::ui
