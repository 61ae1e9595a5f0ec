/*
 * Turns the scene tree into canvas rectangles, alphas, clips and a drawing order, and runs the
 * rules that size or place objects against a container. Widget queries are computed afresh from
 * the object and its ancestors at each call. A layout rule joins the runtime's UiSystem through a
 * weak pointer, applies itself when set up, and is then called again from the frame's layout step.
 * Stretch also remembers the scene's size epoch, which lets that step pass it over while sizes
 * stand still.
 */
#include "platform/ui/widget.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/layout.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

Rect Widget::bounds() const {
    Vec3 c = object().world_position();
    Vec3 s = object().world_scale();
    // A mirrored object has a negative scale; the absolute value keeps the rectangle's sides in
    // order, so width 100 at scale -2 covers 200.
    return Rect::from_center(c.x, c.y, width() * std::fabs(s.x), height() * std::fabs(s.y));
}

float Widget::final_alpha() const {
    float a = alpha();
    // The walk starts at the widget's own object, so a panel beside it counts too: alpha 0.5 under
    // a panel of 0.5 gives 0.25.
    for (const SceneObject* o = &object(); o; o = o->parent())
        if (auto* p = find_component<Panel>(*o)) a *= p->alpha();
    return a;
}

std::optional<Rect> Widget::clip() const {
    std::optional<Rect> out;
    for (const SceneObject* o = &object(); o; o = o->parent()) {
        auto* p = find_component<Panel>(*o);
        if (!p || !p->clipping()) continue;
        Rect r = p->clip_rect();
        out = out ? out->intersected(r) : r;
    }
    return out;
}

// --- LayoutRule ---------------------------------------------------------------------------

void LayoutRule::ensure_registered() {
    // An expired pointer means not registered yet, so setters may call this repeatedly at little
    // cost.
    if (!system_.expired()) return;
    system_ = UiSystem::weak(runtime());
    if (auto sys = system_.lock()) sys->rules.add(this);
}

void LayoutRule::on_created() { ensure_registered(); }

void LayoutRule::on_destroyed() {
    if (auto sys = system_.lock()) sys->rules.remove(this);
    system_.reset();
}

LayoutRule::~LayoutRule() {
    // The rule list holds raw pointers, so this one must leave before its memory goes; after
    // on_destroyed the pointer is empty and nothing happens here.
    if (auto sys = system_.lock()) sys->rules.remove(this);
}

// --- Stretch ------------------------------------------------------------------------------

void Stretch::fit_inside(SceneObject& container, float initial_width, float initial_height) {
    // Style and initial size are stored first because set_container applies the rule at once.
    style_ = StretchStyle::FitInside;
    initial_w_ = initial_width;
    initial_h_ = initial_height;
    set_container(&container);
}

void Stretch::set_container(SceneObject* container) {
    container_ = handle_of(container);
    applied_ = 0;
    ensure_registered();
    apply();
}

void Stretch::on_frame_apply() {
    if (applied_ != 0 && applied_ == object().scene().size_epoch() && container_) return;
    apply();
}

void Stretch::apply() {
    applied_ = 0;
    SceneObject* container = container_.get();
    Widget* widget = find_component<Widget>(object());
    if (!container || !widget || style_ == StretchStyle::None) return;
    if (!(initial_w_ > 0) || !(initial_h_ > 0)) return;
    // A container's own widget or panel gives a size that no position changes; a container
    // measured by its children's bounds is measured again every frame.
    const bool sized = find_component<Widget>(*container) != nullptr || find_component<Panel>(*container) != nullptr;
    // Stamps the epoch on the way out, after set_size, so the rule's own resize does not count as
    // a new change next frame. Without a sized container applied_ stays 0 and the rule never
    // settles.
    struct Hold {
        Stretch& self;
        bool sized;
        ~Hold() {
            if (sized) self.applied_ = self.object().scene().size_epoch();
        }
    } hold{*this, sized};
    Rect box = container_rect(*container, &object());
    Vec3 s = object().world_scale();
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return;
    float w = box.width() / std::fabs(s.x);
    float h = box.height() / std::fabs(s.y);
    if (!(w > 0) || !(h > 0)) {
        widget->set_size(0, 0);
        return;
    }
    float ratio = initial_w_ / initial_h_;
    // With an initial size of 2 by 1, a 300 by 100 box gives 200 by 100, and a 100 by 100 box
    // gives 100 by 50.
    if (w / h > ratio)
        widget->set_size(h * ratio, h);  // the container is wider: the height limits
    else
        widget->set_size(w, w / ratio);
}

// --- Anchor -------------------------------------------------------------------------------

void Anchor::set_container(SceneObject* container, AnchorSide side) {
    container_ = handle_of(container);
    has_container_ = container != nullptr;
    side_ = side;
    ensure_registered();
    apply();
}

void Anchor::set_enabled(bool enabled) {
    enabled_ = enabled;
    ensure_registered();
    if (enabled_) apply();
}

void Anchor::apply() {
    if (!enabled_) return;
    SceneObject* container = container_.get();
    // Tells a container that is gone from one never given, which would otherwise both fall back to
    // the canvas.
    if (has_container_ && !container) return;
    Rect r = container ? container_rect(*container, &object()) : Rect::canvas();
    float x = r.center_x(), y = r.center_y();
    switch (side_) {
        case AnchorSide::Center: break;
        case AnchorSide::Left: x = r.left; break;
        case AnchorSide::Right: x = r.right; break;
        case AnchorSide::Top: y = r.top; break;
        case AnchorSide::Bottom: y = r.bottom; break;
        case AnchorSide::TopLeft: x = r.left; y = r.top; break;
        case AnchorSide::TopRight: x = r.right; y = r.top; break;
        case AnchorSide::BottomLeft: x = r.left; y = r.bottom; break;
        case AnchorSide::BottomRight: x = r.right; y = r.bottom; break;
    }
    // The offset is added on the canvas, before the conversion into the parent's space; the local
    // z is kept.
    Vec3 local = from_canvas(object().parent(), Vec3{x + offset_.x, y + offset_.y, 0});
    local.z = object().local_position().z;
    object().set_local_position(local);
}

// --- drawing order ----------------------------------------------------------------------

std::vector<Widget*> visible_widgets(const Scene& scene) {
    std::vector<Widget*> out;
    // Walk the tree by hand so inactive subtrees are skipped whole.
    struct Walker {
        std::vector<Widget*>& out;
        void walk(const SceneObject& o) {
            if (!o.active_self() || o.destroyed()) return;
            for (const auto& c : o.components())
                if (auto* w = dynamic_cast<Widget*>(c.get())) out.push_back(w);
            for (const SceneObject* child : o.children()) walk(*child);
        }
    } walker{out};
    walker.walk(const_cast<Scene&>(scene).root());
    // The sort must be stable: the walk lists parents before their children, and equal depths keep
    // that order.
    std::stable_sort(out.begin(), out.end(), [](const Widget* a, const Widget* b) { return a->depth() < b->depth(); });
    return out;
}

}  // namespace platform::ui
