/*
 * Turns key presses into focus moves, text edits, scrolling and taps on the scene's controls.
 * press_key offers Escape to an open popup list, then any key to the selected text input, then
 * switches on the key itself. Focus candidates are worked out afresh for each move by walking the
 * active objects and hit testing, so no list of them can go stale. What lasts between keys sits in
 * UiSystem: the focus and ring handles, the flag asking for the ring, and the selected input.
 */
#include "platform/ui/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "platform/system/clipboard.h"
#include "platform/ui/collider.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widget.h"

namespace platform::ui {

namespace {

// Visits a parent before its children, in hierarchy order, and skips the whole subtree of an
// inactive or destroyed object. Callers lean on that order: overwriting a result keeps the last
// match, testing it first keeps the first.
void walk_active(SceneObject& o, const std::function<void(SceneObject&)>& fn) {
    if (!o.active_self() || o.destroyed()) return;
    fn(o);
    for (SceneObject* child : o.children()) walk_active(*child, fn);
}

// A disabled button or read-only input does not rule the object out by itself: a popup list or
// slider on the same object still qualifies it.
bool wants_focus(const SceneObject& o) {
    if (auto* b = o.get_component<Button>(); b && b->enabled()) return true;
    if (auto* t = o.get_component<TextInput>(); t && !t->read_only()) return true;
    return o.get_component<PopupList>() != nullptr || o.get_component<Slider>() != nullptr;
}

// The first match in component order counts. The component stays owned by its object.
const BoxCollider* tap_collider(const SceneObject& o) {
    for (const auto& c : o.components()) {
        auto* col = dynamic_cast<const BoxCollider*>(c.get());
        if (col && col->enabled() && !col->is_trigger()) return col;
    }
    return nullptr;
}

// An object counts as within itself. A null inner gives false.
bool is_within(const SceneObject* inner, const SceneObject& outer) {
    for (const SceneObject* p = inner; p; p = p->parent())
        if (p == &outer) return true;
    return false;
}

// The one rectangle used for sorting, nearest-control search, scrolling and the ring, so these
// agree with each other. Without collider or widget it is an empty rectangle at the object's
// position, which still has a usable centre.
Rect focus_bounds(const SceneObject& o) {
    if (const BoxCollider* col = tap_collider(o)) return col->bounds();
    if (auto* w = find_component<Widget>(o)) return w->bounds();
    Vec3 at = o.world_position();
    return Rect::from_center(at.x, at.y, 0, 0);
}

// Reading order: rows from the top (centres within half a row of each other share one),
// then from the left.
constexpr float kRow = 24;

// The point must lie inside every clipping panel from the object itself up to the root, so nested
// lists all have their say. With no clipping panel above, it passes.
bool inside_panel_clips(const SceneObject& o, float x, float y) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        auto* panel = find_component<Panel>(*p);
        if (panel && panel->clipping() && !panel->clip_rect().contains(x, y)) return false;
    }
    return true;
}

// A scroll view whose visible area nothing covers: its cells are reachable wherever they
// are scrolled, and the view scrolls to the one that takes the focus.
bool view_reachable(Scene& scene, ScrollView& view) {
    // Cutting the clip to the canvas puts the probe point on the part that can be seen, even when
    // the view hangs over the edge.
    Rect clip = view.panel().clip_rect().intersected(Rect::canvas());
    if (clip.width() <= 0 || clip.height() <= 0) return false;
    SceneObject* hit = hit_test(scene, clip.center_x(), clip.center_y());
    // Hitting nothing is fine: the centre may fall in a gap between cells. Only a hit on something
    // outside the view means it is covered.
    return !hit || is_within(hit, view.object());
}

std::vector<SceneObject*> focusables(Scene& scene) {
    std::vector<SceneObject*> out;
    // One hit test per view and call: fifty cells scrolled out of the same list share a single
    // answer.
    std::map<ScrollView*, bool> views;
    walk_active(scene.root(), [&](SceneObject& o) {
        if (!wants_focus(o)) return;
        const BoxCollider* col = tap_collider(o);
        if (!col) return;
        Rect r = col->bounds();
        float x = r.center_x(), y = r.center_y();
        // A modal parked off screen keeps its controls active: they are not reachable.
        if (Rect::canvas().contains(x, y) && inside_panel_clips(o, x, y)) {
            SceneObject* hit = hit_test(scene, x, y);
            // A hit on a descendant counts too, as a child with its own collider may lie over the
            // control's centre.
            if (hit && is_within(hit, o)) out.push_back(&o);
            // A control in sight but covered stops here, so the scroll view rule below cannot let
            // it back in.
            return;
        }
        // Scrolled out of its list's sight: reachable when the list is.
        ScrollView* view = o.parent() ? find_in_parents<ScrollView>(*o.parent()) : nullptr;
        if (!view) return;
        auto [it, added] = views.emplace(view, false);
        if (added) it->second = view_reachable(scene, *view);
        if (it->second) out.push_back(&o);
    });
    // The sort is stable, so controls with the same row and horizontal centre keep their hierarchy
    // order.
    std::stable_sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) {
        Rect ra = focus_bounds(*a), rb = focus_bounds(*b);
        // y grows upwards, hence the minus sign: higher rows get smaller numbers. Centres at y 100
        // and 90 both round to row -4 and are ordered by x; one at 60 gives -3 and comes after
        // them. Fixed bands keep the comparison transitive, which the sort requires; comparing
        // distances between pairs would not.
        long row_a = std::lround(-ra.center_y() / kRow), row_b = std::lround(-rb.center_y() / kRow);
        if (row_a != row_b) return row_a < row_b;
        return ra.center_x() < rb.center_x();
    });
    return out;
}

// Scrolls the list holding the object until the object is in sight (a margin of this
// much beside it).
constexpr float kRevealMargin = 12;

// The search starts at the parent, so a scroll view that takes the focus itself is not scrolled
// within itself.
void reveal(SceneObject& o) {
    ScrollView* view = o.parent() ? find_in_parents<ScrollView>(*o.parent()) : nullptr;
    if (!view) return;
    Rect clip = view->panel().clip_rect();
    Rect r = focus_bounds(o);
    float dx = 0, dy = 0;
    // The content moves by the delta: up (positive y) brings what is below into sight.
    if (view->can_move_y()) {
        // With the clip's bottom at -200 and the control's at -230, dy is 42, which asks for the
        // control's bottom at -188, 12 above the edge. A control sticking out at both ends is
        // aligned by its bottom.
        if (r.bottom < clip.bottom) dy = clip.bottom - r.bottom + kRevealMargin;
        else if (r.top > clip.top) dy = clip.top - r.top - kRevealMargin;
    }
    if (view->can_move_x()) {
        // The same on the other axis: a right edge at 320 against a clip ending at 300 gives dx
        // -32, moving the content left.
        if (r.right > clip.right) dx = clip.right - r.right - kRevealMargin;
        else if (r.left < clip.left) dx = clip.left - r.left + kRevealMargin;
    }
    // A control already in sight leaves the list where it is.
    if (dx == 0 && dy == 0) return;
    view->drag(Vec3{dx, dy, 0});
    view->end_drag();
}

// The list is scrolled before the ring is placed, since the ring is measured from the control's
// position. A null object clears the focus and hides the ring.
void show_focus(UiSystem& sys, SceneObject* o) {
    if (o) reveal(*o);
    sys.focus = handle_of(o);
    sys.focus_ring_shown = o != nullptr;
    sys.place_focus_ring();
}

bool move_focus_in_order(UiSystem& sys, Scene& scene, bool backwards) {
    auto all = focusables(scene);
    if (all.empty()) return false;
    SceneObject* now = sys.focus.get();
    auto it = std::find(all.begin(), all.end(), now);
    std::size_t next;
    // No focus, or one that can no longer be reached, starts from the end the move comes from: the
    // first control going forwards, the last going backwards.
    if (it == all.end()) {
        next = backwards ? all.size() - 1 : 0;
    } else {
        std::size_t i = static_cast<std::size_t>(it - all.begin());
        // Adding size - 1 steps back without going below zero in unsigned arithmetic: of five
        // controls, index 0 gives 4 % 5 = 4.
        next = backwards ? (i + all.size() - 1) % all.size() : (i + 1) % all.size();
    }
    show_focus(sys, all[next]);
    return true;
}

// The nearest control in the arrow's direction: along it counts once, across it twice, so
// the next cell of the same row (or column) wins over a closer one beside it.
bool move_focus_spatially(UiSystem& sys, Scene& scene, float dx, float dy) {
    auto all = focusables(scene);
    if (all.empty()) return false;
    SceneObject* now = sys.focus.get();
    // With no reachable control to measure from, any arrow takes the first one in reading order.
    if (!now || std::find(all.begin(), all.end(), now) == all.end()) {
        show_focus(sys, all.front());
        return true;
    }
    Rect from = focus_bounds(*now);
    SceneObject* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (SceneObject* o : all) {
        if (o == now) continue;
        Rect r = focus_bounds(*o);
        float ox = r.center_x() - from.center_x(), oy = r.center_y() - from.center_y();
        // The direction is a unit step on one axis, so the dot product is the distance along it
        // and the cross product the distance beside it.
        float along = ox * dx + oy * dy;
        float across = std::fabs(ox * dy - oy * dx);
        // Leaves out what lies behind or level with the focused control, such as its row
        // neighbours when moving up or down.
        if (along <= 1) continue;
        float score = along + 2 * across;
        // For the right arrow, a control 100 away in the same row scores 100 and beats one 40
        // right and 35 up, which scores 40 + 70 = 110. On equal scores the earlier in reading
        // order stays.
        if (score < best_score) {
            best_score = score;
            best = o;
        }
    }
    // Arrows do not wrap around: at the edge the focus stays and the key reports that it did
    // nothing.
    if (!best) return false;
    show_focus(sys, best);
    return true;
}

// Direction is 1 for down and -1 for up. True means that a view was found to scroll, not that its
// content had room to move.
bool page(Runtime& runtime, UiSystem& sys, Scene& scene, float direction) {
    ScrollView* view = nullptr;
    if (SceneObject* f = sys.focus.get(); f && f->active_in_hierarchy()) view = find_in_parents<ScrollView>(*f);
    if (!view) {
        walk_active(scene.root(), [&](SceneObject& o) {
            // Each match replaces the one before, so a view nested in another wins over the outer
            // one.
            if (auto* v = o.get_component<ScrollView>(); v && v->panel().clip_rect().contains(sys.pointer.x, sys.pointer.y))
                view = v;
        });
    }
    if (!view) {
        walk_active(scene.root(), [&](SceneObject& o) {
            // The last resort keeps the first match instead.
            if (auto* v = o.get_component<ScrollView>(); v && !view) view = v;
        });
    }
    (void)runtime;
    if (!view) return false;
    Rect area = view->panel().clip_rect();
    // Most of a page, so that a row stays in sight across the move. Down shows what is below:
    // the content moves up; a sideways view moves by its width, down showing what is right.
    constexpr float kPageShare = 0.85f;
    // Page down in a view 400 high drags the content up by 340.
    Vec3 delta{0, direction * area.height() * kPageShare, 0};
    // Used only when the view cannot move vertically: page down in a view 300 wide drags the
    // content left by 255.
    if (!view->can_move_y()) delta = Vec3{-direction * area.width() * kPageShare, 0, 0};
    view->drag(delta);
    view->end_drag();
    return true;
}

// The popup list whose row the object is (nullptr for anything else).
PopupList* list_of_row(SceneObject& o) {
    // A row is a direct child of the list's own rows object, so something deeper inside a row does
    // not count.
    SceneObject* rows = o.parent();
    SceneObject* owner = rows ? rows->parent() : nullptr;
    auto* list = owner ? owner->get_component<PopupList>() : nullptr;
    return list && list->rows() == rows ? list : nullptr;
}

bool activate(UiSystem& sys, SceneObject& o) {
    // Looked up before the tap, because picking a row may close the list and take its rows away.
    // The handle, unlike a pointer, can be asked afterwards whether the list still exists.
    PopupList* picked_from = list_of_row(o);
    ObjectHandle list_object = picked_from ? picked_from->object().handle() : ObjectHandle{};
    tap_object(o);
    // A list opened from the keyboard puts the focus on its current row, so that the arrows
    // and Enter choose from it; a row picked gives the focus back to its list.
    if (auto* list = o.get_component<PopupList>(); list && list->is_open()) {
        SceneObject* rows = list->rows();
        SceneObject* current = nullptr;
        // Items and rows are matched by index, bounded by the shorter of the two. If several items
        // equal the value, the last one is taken.
        for (std::size_t i = 0; rows && i < list->items().size() && i < rows->child_count(); ++i)
            if (list->items()[i] == list->value()) current = rows->child(i);
        // A value that is not among the items falls back to the first row.
        if (!current && rows && rows->child_count() > 0) current = rows->child(0);
        if (current) show_focus(sys, current);
    } else if (SceneObject* owner = list_object.get()) {
        SceneObject* now = sys.focus.get();
        // Only a focus still on the picked row, or lost with it, goes back to the list. If the
        // tap's own action moved the focus elsewhere, that choice stands.
        if (!now || now->destroyed() || now == &o) show_focus(sys, owner);
    }
    return true;
}

// If several are open, the last in hierarchy order is returned.
PopupList* open_popup(Scene& scene) {
    PopupList* open = nullptr;
    walk_active(scene.root(), [&](SceneObject& o) {
        if (auto* p = o.get_component<PopupList>(); p && p->is_open()) open = p;
    });
    return open;
}

// True means that the key is used up; false hands it back to press_key, which may still act on it.
bool edit_text(Runtime& runtime, TextInput& in, Key key) {
    switch (key) {
        case Key::Left: in.caret_left(); return true;
        case Key::Right: in.caret_right(); return true;
        case Key::Home: in.caret_home(); return true;
        case Key::End: in.caret_end(); return true;
        case Key::Backspace: in.backspace(); return true;
        case Key::Delete: in.delete_forward(); return true;
        case Key::Enter: in.submit(); return true;
        case Key::Escape: in.deselect(); return true;
        case Key::Paste: {
            auto* board = runtime.services().get<system::Clipboard>();
            if (!board) return false;
            auto text = board->text();
            if (!text) {
                runtime.log().warn("paste: the clipboard cannot be read: {}", text.error());
                return false;
            }
            in.type(*text);
            return true;
        }
        case Key::Copy: {
            auto* board = runtime.services().get<system::Clipboard>();
            // A secret value never reaches the clipboard, and the key then counts as unhandled.
            if (!board || in.secret()) return false;
            if (auto set = board->set_text(in.value()); !set) {
                runtime.log().warn("copy: the clipboard cannot be written: {}", set.error());
                return false;
            }
            return true;
        }
        // Space arrives as typed text; Tab and the vertical arrows leave the field.
        default: return false;
    }
}

}  // namespace

// Works from the current focus and layout each time, so it can be called again whenever the
// control may have moved. The flag is only read here: a ring hidden because its control is out of
// sight returns on a later call once the control is back.
void UiSystem::place_focus_ring() {
    SceneObject* target = focus.get();
    SceneObject* ring = focus_ring.get();
    bool show = focus_ring_shown && target && target->active_in_hierarchy();
    if (show) {
        Rect r = focus_bounds(*target);
        // Not over something else: a modal slid away with it, a list scrolled it out of sight.
        show = Rect::canvas().contains(r.center_x(), r.center_y()) && inside_panel_clips(*target, r.center_x(), r.center_y());
    }
    if (!show) {
        if (ring) ring->set_active(false);
        return;
    }
    Scene* scene = runtime_->scene();
    if (!scene) return;
    // Built on first need, and again when the handle no longer finds a ring. The children's names
    // must match those in the bars table below, which looks them up by name.
    if (!ring) {
        ring = &scene->root().create_child("FocusRing");
        focus_ring = ring->handle();
        for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
            auto& bar = ring->create_child(side).add_component<Sprite>();
            bar.set_depth(kFocusRingDepth);
            bar.set_color(Color{1.0f, 0.88f, 0.30f, 1});  // #FFE14D: bright on the dark screens and the plates
        }
    }
    ring->set_active(true);
    // Canvas units: the ring sits under the root, whose scale is one.
    constexpr float kThick = 4, kGap = 6;
    Rect r = focus_bounds(*target);
    // Both sizes include gap and thickness on either side, so the bars meet at the corners: a
    // control of 100 by 40 gets a frame of 120 by 60, each bar centred 8 outside its edge.
    float w = r.width() + 2 * (kGap + kThick), h = r.height() + 2 * (kGap + kThick);
    struct Bar {
        const char* name;
        float x, y, w, h;
    } bars[] = {
        {"Top", r.center_x(), r.top + kGap + kThick / 2, w, kThick},
        {"Bottom", r.center_x(), r.bottom - kGap - kThick / 2, w, kThick},
        {"Left", r.left - kGap - kThick / 2, r.center_y(), kThick, h},
        {"Right", r.right + kGap + kThick / 2, r.center_y(), kThick, h},
    };
    for (const auto& b : bars) {
        SceneObject* bar = ring->find_child(b.name);
        if (!bar) continue;
        bar->set_local_position(Vec3{b.x, b.y, 0});
        if (auto* s = bar->get_component<Sprite>()) s->set_size(b.w, b.h);
    }
}

bool press_key(Runtime& runtime, Key key, KeyMods mods) {
    UiSystem& sys = UiSystem::of(runtime);
    Scene* scene = runtime.scene();
    if (!scene) return false;

    if (PopupList* list = open_popup(*scene); list && key == Key::Escape) {
        SceneObject* focus = sys.focus.get();
        // Asked before closing, while the row can still be traced to its list. A focus inside the
        // list then returns to the list's object; a focus elsewhere is left alone.
        bool on_row = focus && list_of_row(*focus) == list;
        list->close();
        if (on_row) show_focus(sys, &list->object());
        return true;
    }
    if (TextInput* in = sys.selected_input) {
        if (edit_text(runtime, *in, key)) return true;
        // Without this, Space typed into a field would also tap the focused control.
        if (key == Key::Space) return false;
        // Deselecting first keeps the keys after this one from still going to the field that was
        // left.
        if (key == Key::Tab) in->deselect();
    }
    switch (key) {
        case Key::Escape: {
            BackAction* back = topmost_back_action(runtime);
            return back && back->run();
        }
        case Key::Tab: return move_focus_in_order(sys, *scene, mods.shift);
        case Key::Enter:
        case Key::Space: {
            SceneObject* f = sys.focus.get();
            if (!f || !f->active_in_hierarchy()) return false;
            // The focus can outlast its ring, as after a pointer tap, so using it from the
            // keyboard asks for the ring again.
            sys.focus_ring_shown = true;
            return activate(sys, *f);
        }
        case Key::Left:
        case Key::Right: {
            SceneObject* f = sys.focus.get();
            if (f && f->active_in_hierarchy()) {
                if (auto* s = f->get_component<Slider>()) {
                    // Five steps have four gaps between them, so each press moves by 0.25. Fewer
                    // than two steps would leave no gap to divide by, hence the fixed tenth.
                    float step = s->number_of_steps() >= 2 ? 1.0f / float(s->number_of_steps() - 1) : 0.1f;
                    s->set_value(s->value() + (key == Key::Right ? step : -step));
                    sys.focus_ring_shown = true;
                    return true;
                }
            }
            return move_focus_spatially(sys, *scene, key == Key::Right ? 1.0f : -1.0f, 0);
        }
        // Up is positive, as y grows upwards.
        case Key::Up: return move_focus_spatially(sys, *scene, 0, 1);
        case Key::Down: return move_focus_spatially(sys, *scene, 0, -1);
        case Key::PageUp: return page(runtime, sys, *scene, -1);
        case Key::PageDown: return page(runtime, sys, *scene, 1);
        default: return false;
    }
}

namespace {

struct Named {
    const char* name;
    Key key;
    KeyMods mods;
};

// Several names may lead to one key. A combination is a whole name of its own, not parsed into
// parts, so one without an entry, such as "shift+enter", is unknown.
const Named kNames[] = {
    {"escape", Key::Escape, {}},  {"esc", Key::Escape, {}},          {"tab", Key::Tab, {}},
    {"shift+tab", Key::Tab, {.shift = true}},                        {"enter", Key::Enter, {}},
    {"return", Key::Enter, {}},   {"space", Key::Space, {}},         {"left", Key::Left, {}},
    {"right", Key::Right, {}},    {"up", Key::Up, {}},               {"down", Key::Down, {}},
    {"home", Key::Home, {}},      {"end", Key::End, {}},             {"pageup", Key::PageUp, {}},
    {"pagedown", Key::PageDown, {}}, {"backspace", Key::Backspace, {}}, {"delete", Key::Delete, {}},
    {"ctrl+c", Key::Copy, {.ctrl = true}}, {"ctrl+v", Key::Paste, {.ctrl = true}},
};

}  // namespace

std::optional<std::pair<Key, KeyMods>> key_from_name(std::string_view name) {
    std::string lower;
    // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& n : kNames)
        if (lower == n.name) return std::pair<Key, KeyMods>{n.key, n.mods};
    return std::nullopt;
}

// Built once, on the first call, in table order; the reference stays valid until the program ends.
const std::vector<std::string>& key_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& n : kNames) out.emplace_back(n.name);
        return out;
    }();
    return names;
}

SceneObject* focused(Runtime& runtime) { return UiSystem::of(runtime).focus.get(); }

// The object is not checked against the focusable controls, so the caller answers for its choice.
// Null clears the focus.
void set_focus(Runtime& runtime, SceneObject* object) { show_focus(UiSystem::of(runtime), object); }

// Reports the ring object's real state rather than the flag, which can be set while the control is
// out of sight.
bool focus_ring_shown(Runtime& runtime) {
    UiSystem& sys = UiSystem::of(runtime);
    SceneObject* ring = sys.focus_ring.get();
    return ring && ring->active_in_hierarchy();
}

// A snapshot of pointers that the scene owns: ask again after the scene changes. Without a scene
// it is empty.
std::vector<SceneObject*> focusable_controls(Runtime& runtime) {
    Scene* scene = runtime.scene();
    return scene ? focusables(*scene) : std::vector<SceneObject*>{};
}

TextInput* selected_text_input(Runtime& runtime) { return UiSystem::of(runtime).selected_input; }

void set_caret_blink(Runtime& runtime, bool blinks) { UiSystem::of(runtime).caret_blinks = blinks; }

// --- BackAction ---------------------------------------------------------------------------

int BackAction::effective_priority() const { return priority_ ? *priority_ : tap_depth(object()); }

// A live button takes precedence: when it is disabled or inactive, nothing runs, not even the
// actions. They have their turn only when no button is set or it no longer exists.
bool BackAction::run() {
    if (SceneObject* b = button_.get()) {
        auto* button = b->get_component<Button>();
        if (!button || !button->enabled() || !b->active_in_hierarchy()) return false;
        tap_object(*b);
        return true;
    }
    if (actions_.empty()) return false;
    // Runs a copy, because an action may replace the list or destroy this component during the
    // loop.
    auto running = actions_;
    for (const auto& a : running)
        if (a) a();
    return true;
}

BackAction* topmost_back_action(Runtime& runtime) {
    Scene* scene = runtime.scene();
    if (!scene) return nullptr;
    BackAction* best = nullptr;
    int best_priority = std::numeric_limits<int>::min();
    walk_active(scene->root(), [&](SceneObject& o) {
        for (const auto& c : o.components()) {
            auto* back = dynamic_cast<BackAction*>(c.get());
            if (!back) continue;
            Vec3 at = o.world_position();
            if (!Rect::canvas().contains(at.x, at.y)) continue;
            int p = back->effective_priority();
            // The walk goes in hierarchy order, so accepting an equal priority lets the later one
            // win a tie.
            if (!best || p >= best_priority) {
                best = back;
                best_priority = p;
            }
        }
    });
    return best;
}

}  // namespace platform::ui
