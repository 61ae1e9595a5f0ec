/*
 * Turns taps, drags and typing into control state, redraws the widgets that show it, and then
 * tells the listeners. Values pass through one setter per control, which normalizes them and drops
 * changes that change nothing before it notifies. State that spans controls, such as the pressed
 * object, the selected input and the current sender, lives in UiSystem, so a control that goes
 * away has to take itself out of there. Child objects are kept as handles and looked up again at
 * each use, because they can be destroyed independently.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/action_guard.h"
#include "platform/ui/collider.h"
#include "platform/ui/geometry.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widget.h"

namespace platform::ui {

// --- Button -------------------------------------------------------------------------------

void Button::set_action(Action action) {
    actions_.clear();
    actions_.push_back(std::move(action));
}

ButtonLook Button::look() const {
    if (!enabled_) return ButtonLook::Disabled;
    const UiSystem& sys = UiSystem::of(runtime());
    // Disabled outranks pressed, and pressed outranks hover. The time test keeps the look after
    // the pointer is up: a press at 10.0 s still shows at 10.1 s and is over by 10.15 s.
    if (sys.pressed.get() == &object() && (sys.pointer_down || runtime().time() - sys.pressed_at < kPressedLook))
        return ButtonLook::Pressed;
    if (sys.hovered.get() == &object()) return ButtonLook::Hover;
    return ButtonLook::Normal;
}

bool Button::click() {
    // A busy button's action is still running (action_guard.h): the click is the same intent.
    if (!enabled_ || busy(object())) return false;
    // While the actions run, tapped_control names this button's object, or the outer tapped
    // control if there is one, so a start_action inside them can hold it busy. The actions may
    // also destroy the button: after the copy below, nothing here reads its members.
    TapDelivery delivery(object());
    // A copy: an action may replace the button's actions (the skin modal's sell button).
    std::vector<Action> running = actions_;
    for (const auto& a : running)
        if (a) a();
    return true;
}

// --- ProgressBar --------------------------------------------------------------------------

float ProgressBar::normalize(float value) const {
    // A clamp would let not-a-number through, and since it equals nothing, set_value would then
    // see a change on each call.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0f, 1.0f);
}

// The comparison uses the normalized value, so a drag within one step of a slider notifies nobody:
// with 5 steps, 0.30 and 0.35 both become 0.25. The fill is redrawn before changed() runs, so
// handlers find it up to date.
void ProgressBar::set_value(float value) {
    float v = normalize(value);
    if (v == value_) return;
    value_ = v;
    refresh();
    changed();
}

void ProgressBar::set_foreground(SceneObject* foreground) {
    foreground_ = handle_of(foreground);
    refresh();
}

void ProgressBar::refresh() {
    SceneObject* fg = foreground_.get();
    if (!fg) fg = object().find_child("Foreground");
    if (!fg) return;
    if (Widget* w = find_component<Widget>(*fg)) w->set_draw_region(Rect{0, 0, value_, 1});
}

// --- Slider -------------------------------------------------------------------------------

void Slider::set_number_of_steps(int steps) {
    // A new step count can move the current value, which then counts as a change like any other.
    steps_ = steps < 0 ? 0 : steps;
    float v = normalize(value_);
    if (v != value_) {
        value_ = v;
        refresh();
        changed();
    }
}

// Until the initial notification has gone out, changes only move the thumb; that one notification
// then reports the latest value.
void Slider::changed() {
    place_thumb();
    if (started_ && !initial_pending_) notify();
}

// With 9 steps, 0.3 * 8 = 2.4 rounds to 2 and gives 2 / 8 = 0.25. Fewer than 2 steps return early,
// which also keeps the divisor above zero.
float Slider::normalize(float value) const {
    float v = ProgressBar::normalize(value);
    if (steps_ < 2) return v;
    float k = std::round(v * float(steps_ - 1));
    return k / float(steps_ - 1);
}

SceneObject* Slider::thumb() const {
    if (SceneObject* t = thumb_.get()) return t;
    return object().find_child("Thumb");
}

void Slider::set_thumb(SceneObject* thumb) {
    thumb_ = handle_of(thumb);
    place_thumb();
}

void Slider::place_thumb() {
    SceneObject* t = thumb();
    if (!t) return;
    Widget* track = find_component<Widget>(object());
    if (!track) return;
    // In the slider's own units: the track is centred on its object.
    Vec3 at = t->local_position();
    // A track 200 wide puts the thumb at -50 for the value 0.25 and at 0 for 0.5; the other two
    // coordinates stay as they were.
    at.x = (value_ - 0.5f) * track->width();
    t->set_local_position(at);
}

// Measures along the slider's own widget, or the foreground's when it has none. With the left edge
// at 100 and a width of 200, x = 150 gives 0.25; a point beyond either end is clamped by
// set_value.
void Slider::set_value_from_point(float canvas_x) {
    Widget* w = find_component<Widget>(object());
    if (!w) {
        SceneObject* fg = foreground();
        if (!fg) fg = object().find_child("Foreground");
        if (fg) w = find_component<Widget>(*fg);
    }
    if (!w) return;
    Rect r = w->bounds();
    if (r.width() <= 0) return;
    set_value((canvas_x - r.left) / r.width());
}

void Slider::on_tapped() { set_value_from_point(UiSystem::of(runtime()).pointer.x); }

Slider* Slider::sender(Runtime& runtime) { return UiSystem::of(runtime).slider_sender; }

void Slider::on_first_frame() {
    place_thumb();
    started_ = true;
    initial_pending_ = true;
    auto sys = UiSystem::weak(runtime()).lock();
    if (!sys) return;
    // system_ is set only while the slider waits in pending_sliders, so an expired pointer means
    // it is not on the list yet and is added once.
    if (system_.expired()) {
        system_ = sys;
        sys->pending_sliders.add(this);
    }
}

void Slider::fire_initial() {
    if (!initial_pending_) return;
    // Cleared before notifying, so that a handler which sets the value gets its own notification
    // through changed().
    initial_pending_ = false;
    if (auto sys = system_.lock()) sys->pending_sliders.remove(this);
    system_.reset();
    notify();
}

void Slider::notify() { notify_as_sender(UiSystem::of(runtime()).slider_sender, *this, on_change); }

void Slider::on_destroyed() {
    initial_pending_ = false;
    if (auto sys = system_.lock()) {
        sys->pending_sliders.remove(this);
        if (sys->slider_sender == this) sys->slider_sender = nullptr;
    }
    system_.reset();
}

// Takes the raw pointer off the pending list if on_destroyed has not done so; after on_destroyed,
// system_ is empty and this does nothing.
Slider::~Slider() {
    if (auto sys = system_.lock()) sys->pending_sliders.remove(this);
}

// --- PopupList ----------------------------------------------------------------------------

void PopupList::set_value(std::string value) {
    if (value == value_) return;
    value_ = std::move(value);
    notify_as_sender(UiSystem::of(runtime()).popup_sender, *this, on_change);
}

void PopupList::open() {
    if (open_ || !object().active_in_hierarchy()) return;
    open_ = true;
    build_rows();
}

void PopupList::close() {
    // Works on a closed list too, since on_deactivated calls it without asking whether the list is
    // open.
    open_ = false;
    // Gone already when the list's object is being destroyed.
    if (SceneObject* rows = rows_.get()) rows->destroy();
    rows_ = ObjectHandle{};
}

void PopupList::on_tapped() {
    if (open_)
        close();
    else
        open();
}

// Closing first lets the change handlers see a closed list. It also destroys the row whose button
// is running this very action, which works because Button::click runs a copy of its actions.
void PopupList::pick(std::size_t index) {
    close();
    if (index < items_.size()) set_value(items_[index]);
}

namespace {
const Color kRowColor{0.18f, 0.23f, 0.36f, 1};
const Color kCurrentRowColor{0.20f, 0.36f, 1.0f, 1};
const Color kRowTextColor{1, 1, 1, 1};
}  // namespace

void PopupList::build_rows() {
    SceneObject& self = object();
    // Rows are laid out in canvas units from the list's own widget (none: its position).
    Rect anchor;
    float width = kDefaultRowWidth;
    if (Widget* w = find_component<Widget>(self)) {
        anchor = w->bounds();
        if (anchor.width() > 0) width = anchor.width();
    } else {
        Vec3 at = self.world_position();
        anchor = Rect::from_center(at.x, at.y, 0, 0);
    }
    int font_size = 32;
    if (Label* label = find_component_in_children<Label>(self)) font_size = label->font_size();

    const float total = kRowHeight * float(items_.size());
    const float canvas_bottom = Rect::canvas().bottom;
    // Canvas y grows upward. Five rows need 280 units: under an anchor bottom of -100 they would
    // reach -380, so with a canvas bottom of -360 they go above, starting at anchor.top + 280 and
    // ending at anchor.top.
    const bool below = anchor.bottom - total >= canvas_bottom;
    const float first_top = below ? anchor.bottom : anchor.top + total;

    SceneObject& rows = self.create_child("items");
    rows_ = rows.handle();
    // Cancel the list's own scale so that the rows' sizes are canvas units.
    Vec3 scale = self.world_scale();
    // A list scaled by 0.5 gets rows scaled by 2. A zero scale has no inverse and is left at 1
    // instead of dividing by zero.
    auto inverse = [](float s) { return s != 0 ? 1 / s : 1.0f; };
    rows.set_local_scale(Vec3{inverse(scale.x), inverse(scale.y), 1});
    rows.set_local_position(from_canvas(&self, Vec3{anchor.center_x(), first_top, 0}));

    for (std::size_t i = 0; i < items_.size(); ++i) {
        SceneObject& row = rows.create_child(std::to_string(i));
        // Rows are placed by their centres, half a row below their top edge: -28, -84, -140 and so
        // on.
        row.set_local_position(Vec3{0, -kRowHeight * (float(i) + 0.5f), 0});
        auto& background = row.add_component<Sprite>();
        background.set_size(width, kRowHeight);
        background.set_depth(kRowDepth);
        // Matched by text, so items with equal text are all highlighted.
        background.set_color(items_[i] == value_ ? kCurrentRowColor : kRowColor);

        SceneObject& text = row.create_child("Label");
        auto& label = text.add_component<Label>();
        label.set_size(width - 16, kRowHeight - 8);
        label.set_depth(kRowDepth + 1);
        label.set_font_size(font_size);
        label.set_color(kRowTextColor);
        label.set_overflow_ellipsis(true);
        label.set_text(items_[i]);

        row.add_component<BoxCollider>().set_size(Vec3{width, kRowHeight, 0});
        // The row lives under the list's object: the list outlives the action.
        row.add_component<Button>().set_action([this, i] { pick(i); });
    }
}

PopupList* PopupList::sender(Runtime& runtime) { return UiSystem::of(runtime).popup_sender; }

// --- TextInput ----------------------------------------------------------------------------

namespace {

// Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte letter such as é
// counts once.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `limit` UTF-8 characters.
std::string utf8_prefix(std::string_view s, std::size_t limit) {
    std::size_t count = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of the character after the limit, so the last character kept
            // has all its bytes.
            if (count == limit) break;
            ++count;
        }
    }
    return std::string(s.substr(0, i));
}

}  // namespace

// Shared by code, layout and player edits, so it calls no handlers itself; edit() does that. The
// cut counts characters while caret_ counts bytes.
void TextInput::set_value(std::string value) {
    if (character_limit_ > 0 && utf8_length(value) > std::size_t(character_limit_))
        value = utf8_prefix(value, std::size_t(character_limit_));
    value_ = std::move(value);
    caret_ = value_.size();
    show();
}

void TextInput::edit(std::string value, std::size_t caret) {
    std::string before = value_;
    set_value(std::move(value));
    // Has to follow set_value, which moves the caret to the end.
    set_caret(caret);
    restart_blink();
    // Compared after the character limit was applied, so an edit that leaves the text as it was is
    // not reported. The handlers run from a copy because one of them may change on_change.
    if (value_ == before) return;
    auto handlers = on_change;
    for (const auto& h : handlers)
        if (h) h();
}

void TextInput::set_read_only(bool read_only) {
    read_only_ = read_only;
    if (read_only_) deselect();
}

void TextInput::set_label(SceneObject* label) {
    label_ = handle_of(label);
    show();
}

// An explicit label object without a Label gives null; the search below this object happens only
// when no label object is set or it is gone.
Label* TextInput::shown_label() const {
    SceneObject* target = label_.get();
    return target ? find_component<Label>(*target) : find_component_in_children<Label>(object());
}

void TextInput::show() {
    if (Label* label = shown_label()) label->set_text(value_);
    arrange();
}

void TextInput::select() {
    if (read_only_) return;
    UiSystem& sys = UiSystem::of(runtime());
    // One input per UiSystem is selected; the previous one is deselected first so that it hides
    // its caret.
    if (sys.selected_input && sys.selected_input != this) sys.selected_input->deselect();
    sys.selected_input = this;
    selected_ = true;
    restart_blink();
    arrange();
}

void TextInput::deselect() {
    if (!selected_) return;
    selected_ = false;
    UiSystem& sys = UiSystem::of(runtime());
    if (sys.selected_input == this) sys.selected_input = nullptr;
    arrange();
}

void TextInput::type(std::string_view utf8) {
    if (read_only_) return;
    std::string text;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
    // The new text is cut here rather than in set_value, which would drop the end of the value,
    // including text after the caret. With a limit of 5 and 3 characters present, typing 4 inserts
    // the first 2.
    if (character_limit_ > 0) {
        std::size_t have = utf8_length(value_);
        std::size_t room = have >= std::size_t(character_limit_) ? 0 : std::size_t(character_limit_) - have;
        text = utf8_prefix(text, room);
    }
    if (text.empty()) return;
    // Relies on caret_ being at most the size and at the start of a character, which set_value and
    // set_caret maintain; substr throws for an offset past the end.
    std::string next = value_.substr(0, caret_) + text + value_.substr(caret_);
    edit(std::move(next), caret_ + text.size());
}

namespace {

// The start of the character before `at` (0 at the start).
std::size_t previous_char(std::string_view s, std::size_t at) {
    if (at == 0) return 0;
    std::size_t i = at - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// The start of the character after the one at `at` (the size at the end).
std::size_t next_char(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    std::size_t i = at + 1;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

void TextInput::backspace() {
    if (read_only_ || caret_ == 0) return;
    // For "aé" with the caret at byte 3 the character starts at byte 1, so both bytes of é go and
    // the caret lands at 1.
    std::size_t from = previous_char(value_, caret_);
    edit(value_.substr(0, from) + value_.substr(caret_), from);
}

void TextInput::delete_forward() {
    if (read_only_ || caret_ >= value_.size()) return;
    std::size_t to = next_char(value_, caret_);
    edit(value_.substr(0, caret_) + value_.substr(to), caret_);
}

// An offset past the end becomes the size, and one inside a character steps back to its first
// byte: offset 1 in "é" becomes 0.
void TextInput::set_caret(std::size_t offset) {
    offset = std::min(offset, value_.size());
    while (offset > 0 && offset < value_.size() && (static_cast<unsigned char>(value_[offset]) & 0xC0) == 0x80) --offset;
    caret_ = offset;
    restart_blink();
    arrange();
}

void TextInput::caret_left() { set_caret(previous_char(value_, caret_)); }
void TextInput::caret_right() { set_caret(next_char(value_, caret_)); }

void TextInput::restart_blink() { blink_from_ = runtime().time(); }

bool TextInput::caret_visible() const {
    if (!selected_) return false;
    if (!UiSystem::of(runtime()).caret_blinks) return true;
    // 1.3 s after the last edit or move the phase is 0.3 and the caret shows; at 1.7 s it is 0.7
    // and hidden.
    double phase = std::fmod(runtime().time() - blink_from_, kCaretBlinkPeriod);
    return phase < kCaretBlinkPeriod / 2;
}

// Runs each update as well as after edits, so it picks up changes to the label's size, font or
// colour. It measures the text up to the caret, chooses a scroll offset, then places the bar.
// Without text metrics it only shows or hides a caret that already exists.
void TextInput::arrange() {
    Label* label = shown_label();
    if (!label) return;
    const TextMetrics* metrics = services().get<TextMetrics>();
    SceneObject* caret_obj = caret_object_.get();
    if (!metrics) {
        if (caret_obj) caret_obj->set_active(caret_visible());
        return;
    }
    const int font = label->font_size();
    const float box = label->width();
    // Font size 32 gives 2.56 units; small fonts keep at least 2.
    const float caret_w = std::max(2.0f, float(font) * 0.08f);
    std::string plain = label->plain_text();
    const float text_w = metrics->line_width(plain, font);
    // The caret's place in the text; the value's markup-like brackets are shown as they are
    // typed only when they are no colour tags, so the plain prefix is measured.
    const float at = metrics->line_width(strip_markup(std::string_view(value_).substr(0, caret_)), font);
    float offset;
    if (text_w + caret_w <= box) {
        scroll_ = 0;
        float start = 0;
        if (label->alignment() == TextAlignment::Center) start = (box - text_w) / 2;
        if (label->alignment() == TextAlignment::Right) start = box - text_w - caret_w;
        // The offset counts leftward, so a start inside the box is negative: text 100 wide centred
        // in a box of 200 gives -50.
        offset = -start;
    } else {
        // Only as far as the caret needs: it stays where it is while it is inside the field.
        if (at < scroll_) scroll_ = at;
        // With a box of 100, a caret 2 wide and text 150 wide, a caret at 150 scrolls to 52.
        // Moving it back to 80 keeps 52, because 80 is still in view.
        if (at + caret_w > scroll_ + box) scroll_ = at + caret_w - box;
        // After a deletion the old scroll may lie past the shorter text; this pulls it back so the
        // text's end and the caret fill the box to its right side.
        scroll_ = std::clamp(scroll_, 0.0f, text_w + caret_w - box);
        offset = scroll_;
    }
    label->set_scroll_offset(offset);

    if (!caret_obj) {
        // The bar is created the first time the field is selected and afterwards only shown or
        // hidden.
        if (!selected_) return;
        SceneObject& made = label->object().create_child("Caret");
        auto& bar = made.add_component<Sprite>();
        bar.set_size(caret_w, metrics->line_height(font) * 0.9f);
        caret_object_ = made.handle();
        caret_obj = &made;
    }
    if (auto* bar = caret_obj->get_component<Sprite>()) {
        bar->set_depth(label->depth() + 1);
        Color c = label->color();
        bar->set_color(Color{c.r, c.g, c.b, 1});
    }
    // The box is centred on the label's object, hence -box / 2, and the bar is placed by its
    // centre. In the example above, -50 - 52 + 150 + 1 = 49, so the bar spans 48 to 50, flush with
    // the right edge.
    caret_obj->set_local_position(Vec3{-box / 2 - offset + at + caret_w / 2, 0, 0});
    caret_obj->set_active(caret_visible());
}

void TextInput::submit() {
    if (read_only_) return;
    auto handlers = on_submit;
    // Deselecting before the handlers run lets a handler select this field again, or another one,
    // without that being undone.
    deselect();
    for (const auto& h : handlers)
        if (h) h();
}

void TextInput::on_destroyed() {
    // UiSystem keeps a raw pointer to the selected input, which would dangle if it were not
    // cleared here.
    if (selected_) deselect();
}

}  // namespace platform::ui
