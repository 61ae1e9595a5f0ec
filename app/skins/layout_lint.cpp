/*
 * Measures the current scene and lists what is wrong with it. lint_layout first goes over the
 * visible widgets and gives each label a fit check and a contrast check, the latter rebuilding the
 * background from the widgets listed before the label. It then walks the object tree for buttons
 * with bad colliders, gathers the controls a tap reaches and compares them in pairs. Contrast,
 * reach and overlap are judged on the part of a rectangle that its clip and the canvas leave.
 */
#include "layout_lint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"

namespace skins::app {

namespace ui = platform::ui;
using platform::Color;
using platform::SceneObject;

namespace {

std::string hex(Color c) {
    // Clamped first, so a channel outside 0 to 1 still gives two digits: 0.5 becomes 127.5, rounds
    // to 128 and prints as 80. The # and the closing zero then fill text exactly.
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

std::string fmt(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The path from the scene root; a name that several siblings share gets its place among
// them ("skin_item[3]").
std::string step_of(const SceneObject& o) {
    const SceneObject* parent = o.parent();
    if (!parent) return o.name();
    // index ends as the number of same-named siblings before o, same as their total. Among
    // children a, b, a the last one reads a[1], while b stays b.
    int same = 0, index = 0;
    for (const SceneObject* sibling : parent->children()) {
        if (sibling == &o) index = same;
        if (sibling->name() == o.name()) ++same;
    }
    return same > 1 ? o.name() + "[" + std::to_string(index) + "]" : o.name();
}
std::string path_of(const SceneObject& o) {
    std::string path = step_of(o);
    // Stops below the object that has no parent, so the root's name is left out, except when o is
    // the root itself.
    for (const SceneObject* p = o.parent(); p && p->parent(); p = p->parent()) path = step_of(*p) + "/" + path;
    return path;
}

// The part of a widget's rectangle the player can see: inside its clips and the canvas.
std::optional<ui::Rect> visible_part(ui::Rect r, const std::optional<ui::Rect>& clip) {
    if (clip) r = r.intersected(*clip);
    r = r.intersected(ui::Rect::canvas());
    // A sliver of half a unit or less in either direction counts as not visible.
    if (r.width() <= 0.5f || r.height() <= 0.5f) return std::nullopt;
    return r;
}

std::optional<ui::Rect> clip_of(const SceneObject& o) {
    // A widget's answer is final even when it has no clip; only objects without a widget go on to
    // the search.
    if (auto* w = ui::find_component<ui::Widget>(o)) return w->clip();
    // A collider without a widget: the clip of the nearest clipping panel above it.
    for (const SceneObject* p = &o; p; p = p->parent())
        if (auto* panel = ui::find_component<ui::Panel>(*p); panel && panel->clipping()) return panel->clip_rect();
    return std::nullopt;
}

bool on_disabled_button(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (auto* b = ui::find_component<ui::Button>(*p)) return !b->enabled();
    return false;
}

bool is_ancestor(const SceneObject& a, const SceneObject& b) {
    for (const SceneObject* p = b.parent(); p; p = p->parent())
        if (p == &a) return true;
    return false;
}

// Measured as the renderer fits it (its sizes down to the label's floor, its wrapping):
// the whole text must show inside the box, not cut with "..." nor past an edge.
void lint_text(const ui::Label& label, platform::render::FontSet& fonts, std::vector<LintProblem>& out) {
    if (label.plain_text().empty()) return;
    const platform::render::LabelFit fit = platform::render::measure_label(label, fonts);
    if (fit.fits) return;
    out.push_back({"text", path_of(label.object()),
                   std::string(fit.cut ? "cut: " : "past its box: ") + fmt(fit.width) + " x " + fmt(fit.height) + " at " +
                       fmt(fit.font_size) + " in a box " + fmt(fit.box_width) + " x " + fmt(fit.box_height)});
}

// Builds the colour behind the label at one point, back to front, then tests the text runs against
// it. index is the label's own place in drawn, so only widgets listed before it count as
// background.
void lint_contrast(const ui::Label& label, const std::vector<ui::Widget*>& drawn, std::size_t index,
                   std::vector<LintProblem>& out) {
    if (label.plain_text().find_first_not_of(" \n") == std::string::npos) return;
    const float alpha = label.final_alpha();
    if (alpha < 0.05f || on_disabled_button(label.object())) return;
    // Judged at the middle of the part of its box the player sees.
    const auto seen = visible_part(label.bounds(), label.clip());
    if (!seen) return;
    const float x = seen->center_x(), y = seen->center_y();
    Color back{0, 0, 0, 1};  // the renderer's clear colour
    for (std::size_t i = 0; i < index; ++i) {
        const ui::Widget* w = drawn[i];
        if (dynamic_cast<const ui::Label*>(w)) continue;
        auto part = visible_part(w->bounds(), w->clip());
        if (!part || !part->contains(x, y)) continue;
        const float a = w->final_alpha();
        if (a <= 0.01f) continue;
        auto* sprite = dynamic_cast<const ui::Sprite*>(w);
        // A widget that is neither a label nor a plain coloured sprite ends the check too, as
        // there is then no known single colour to compare with.
        if (!sprite || !sprite->image().empty()) return;  // over a picture: not judged
        back = ui::blend(back, w->color(), a);
    }
    // 21 is the highest contrast ratio there is, black against white, so a label with no run below
    // it passes.
    double worst = 21;
    Color worst_color{};
    for (const auto& run : label.runs()) {
        if (run.text.find_first_not_of(" \n") == std::string::npos) continue;
        const Color c = run.color.value_or(label.color());
        // Transparency lowers the contrast of a text, so the blended colour is compared, not the
        // nominal one.
        const Color seen = ui::blend(back, c, alpha);
        const double ratio = ui::contrast_ratio(seen, back);
        if (ratio < worst) {
            worst = ratio;
            worst_color = seen;
        }
    }
    // One problem per label, for its worst run.
    if (worst < ui::kMinTextContrast)
        out.push_back({"contrast", path_of(label.object()), fmt(worst) + ":1 (" + hex(worst_color) + " on " + hex(back) + ")"});
}

}  // namespace

std::vector<LintProblem> lint_layout(platform::Runtime& runtime, platform::render::FontSet& fonts) {
    std::vector<LintProblem> out;
    const platform::Scene* scene = runtime.scene();
    if (!scene) return out;
    const std::vector<ui::Widget*> drawn = ui::visible_widgets(*scene);

    for (std::size_t i = 0; i < drawn.size(); ++i) {
        auto* label = dynamic_cast<const ui::Label*>(drawn[i]);
        if (!label || !visible_part(label->bounds(), label->clip())) continue;
        lint_text(*label, fonts, out);
        lint_contrast(*label, drawn, i, out);
    }

    // The controls a tap reaches: live, solid colliders that are the topmost thing somewhere
    // on them (full-screen blockers such as dimmers are not controls).
    struct Control {
        const SceneObject* object;
        ui::Rect rect;
    };
    std::vector<Control> controls;
    const float canvas_area = ui::kCanvasWidth * ui::kCanvasHeight;
    std::vector<const SceneObject*> stack{&scene->root()};
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->active_in_hierarchy()) continue;
        // Pushed in reverse so that the first child is popped first and problems come out in tree
        // order. The continue above keeps the whole subtree of an inactive object off the stack.
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
        auto* collider = ui::find_component<ui::BoxCollider>(*o);
        auto* button = ui::find_component<ui::Button>(*o);
        if (button) {
            if (!collider || !collider->enabled()) {
                out.push_back({"collider", path_of(*o), "a button without an enabled collider"});
            } else if (auto seen = visible_part(collider->bounds(), clip_of(*o))) {
                const ui::Rect r = collider->bounds();
                // Cut by the clip but not by the canvas: a part scrolled out of a panel does not
                // count, while a part past the canvas edge must survive to be measured. Running
                // over by 0.4 passes, by 0.6 is reported.
                const ui::Rect inside = clip_of(*o) ? r.intersected(*clip_of(*o)) : r;
                const ui::Rect c = ui::Rect::canvas();
                if (inside.left < c.left - 0.5f || inside.right > c.right + 0.5f || inside.bottom < c.bottom - 0.5f ||
                    inside.top > c.top + 0.5f)
                    out.push_back({"collider", path_of(*o),
                                   "collider [" + fmt(inside.left) + ", " + fmt(inside.bottom) + ", " + fmt(inside.right) +
                                       ", " + fmt(inside.top) + "] runs off the canvas"});
            }
        }
        if (!collider || !collider->live() || collider->is_trigger()) continue;
        auto seen = visible_part(collider->bounds(), clip_of(*o));
        if (!seen || seen->width() * seen->height() >= 0.9f * canvas_area) continue;
        // Reached where some point of it is the topmost thing a tap meets (5 x 5 points).
        bool reached = false;
        // The points lie at 10, 30, 50, 70 and 90 percent of each side. For i = 7 the column is 7
        // % 5 = 2, so 50 percent across, and the row is 7 / 5 = 1, so 30 percent up. A control
        // covered at all 25 points is dropped.
        for (int i = 0; i < 25 && !reached; ++i) {
            const float x = seen->left + seen->width() * (0.1f + 0.2f * float(i % 5));
            const float y = seen->bottom + seen->height() * (0.1f + 0.2f * float(i / 5));
            reached = ui::hit_test(*scene, x, y) == o;
        }
        if (!reached) continue;
        controls.push_back({o, *seen});
    }
    for (std::size_t a = 0; a < controls.size(); ++a)
        for (std::size_t b = a + 1; b < controls.size(); ++b) {
            const Control &p = controls[a], &q = controls[b];
            if (is_ancestor(*p.object, *q.object) || is_ancestor(*q.object, *p.object)) continue;
            const ui::Rect both = p.rect.intersected(q.rect);
            // Touching edges and overlaps thinner than one unit in either direction are let pass.
            if (!p.rect.overlaps(q.rect) || both.width() < 1 || both.height() < 1) continue;
            out.push_back({"overlap", path_of(*p.object),
                           "overlaps " + path_of(*q.object) + " by " + fmt(both.width()) + " x " + fmt(both.height())});
        }
    return out;
}

}  // namespace skins::app
