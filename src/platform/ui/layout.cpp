/*
 * Places objects in grids and tables, and scrolls content inside panels. Bounds and views are
 * compared in canvas units, while positions are written in the parent's local units, so moves are
 * converted in between. A ScrollView moves its own object, and the panel's stored rest position
 * keeps the clip area still meanwhile. When a drag ends, either CenterOnChild or the edge
 * restriction starts a SpringMove on that object, which UiSystem keeps in its list of springs.
 */
#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/ui/ui_system.h"
#include "platform/ui/widget.h"

namespace platform::ui {

namespace {

// Returns a separate list, so callers can move children while looping over it. Child order decides
// the cell order.
std::vector<SceneObject*> laid_out_children(const SceneObject& o, bool hide_inactive) {
    std::vector<SceneObject*> out;
    for (SceneObject* c : o.children())
        if (!c->destroyed() && (!hide_inactive || c->active_self())) out.push_back(c);
    return out;
}

// How far content must move along one axis to stay inside a view: content larger than the
// view covers it, smaller content lies inside it.
float constrain_axis(float cmin, float cmax, float vmin, float vmax) {
    // For a view from -100 to 100, content from -50 to 250 is larger and leaves a gap at the
    // start, so it moves by -50. Content from 60 to 120 is smaller and moves by -20.
    if (cmax - cmin >= vmax - vmin) {
        if (cmin > vmin) return vmin - cmin;
        if (cmax < vmax) return vmax - cmax;
        return 0;
    }
    if (cmin < vmin) return vmin - cmin;
    if (cmax > vmax) return vmax - cmax;
    return 0;
}

// Converting two points and subtracting cancels the parent's position and leaves just its scale:
// under a parent scaled by 2, a canvas step of 10 becomes 5.
Vec3 canvas_to_local_delta(const SceneObject* parent, float dx, float dy) {
    Vec3 a = from_canvas(parent, Vec3{0, 0, 0});
    Vec3 b = from_canvas(parent, Vec3{dx, dy, 0});
    return Vec3{b.x - a.x, b.y - a.y, 0};
}

float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// --- Grid ---------------------------------------------------------------------------------

void Grid::reposition() {
    std::size_t i = 0;
    // Zero means no wrapping, and the tests on n below also avoid a division by zero. With 3 per
    // line, item 4 gets along 1 and across 1.
    std::size_t n = max_per_line_ > 0 ? std::size_t(max_per_line_) : 0;
    for (SceneObject* child : laid_out_children(object(), hide_inactive_)) {
        std::size_t along = n ? i % n : i;
        std::size_t across = n ? i / n : 0;
        Vec3 p = child->local_position();
        if (arrangement_ == Arrangement::Horizontal) {
            p.x = float(along) * cell_width_;
            p.y = -float(across) * cell_height_;
        } else {
            p.x = float(across) * cell_width_;
            p.y = -float(along) * cell_height_;
        }
        child->set_local_position(p);
        ++i;
    }
}

void Grid::constrain_within_panel() {
    SceneObject* parent = object().parent();
    Panel* panel = parent ? find_in_parents<Panel>(*parent) : nullptr;
    if (!panel) return;
    auto content = subtree_bounds(object());
    if (!content) return;
    Rect view = panel->clip_rect();
    float dx = constrain_axis(content->left, content->right, view.left, view.right);
    float dy = constrain_axis(content->bottom, content->top, view.bottom, view.top);
    // An axis the scroll view can't move stays put here too, even if the content lies outside the
    // view on it.
    if (auto* sv = find_component<ScrollView>(panel->object())) {
        if (!sv->can_move_x()) dx = 0;
        if (!sv->can_move_y()) dy = 0;
    }
    Vec3 d = canvas_to_local_delta(parent, dx, dy);
    Vec3 p = object().local_position();
    object().set_local_position(Vec3{p.x + d.x, p.y + d.y, p.z});
}

// --- Table --------------------------------------------------------------------------------

void Table::reposition() {
    auto cells = laid_out_children(object(), hide_inactive_);
    if (cells.empty()) return;
    std::size_t cols = columns_ > 0 ? std::size_t(columns_) : cells.size();
    // Rounds up, so 7 cells in 3 columns make 3 rows. The early return above keeps cols from being
    // zero.
    std::size_t rows = (cells.size() + cols - 1) / cols;

    // Each cell's widget bounds relative to the cell's own position, in the table's units.
    std::vector<Rect> rel(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Vec3 pos = cells[i]->local_position();
        if (auto b = subtree_bounds(*cells[i])) {
            Rect r = to_local_rect(object(), *b);
            // Subtracting the cell's position leaves its extent around its own origin, so running
            // the layout again doesn't build on the earlier placement.
            rel[i] = Rect{r.left - pos.x, r.bottom - pos.y, r.right - pos.x, r.top - pos.y};
        }
    }
    std::vector<float> col_w(cols, 0), row_h(rows, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        col_w[i % cols] = std::max(col_w[i % cols], rel[i].width());
        row_h[i / cols] = std::max(row_h[i / cols], rel[i].height());
    }
    std::vector<float> col_x(cols), row_y(rows);
    float x = 0;
    // Padding is added on both sides of a column. Widths 100 and 60 with padding 5 put the columns
    // at x 5 and 115.
    for (std::size_t c = 0; c < cols; ++c) {
        col_x[c] = x + padding_.x;
        x += col_w[c] + 2 * padding_.x;
    }
    float y = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        row_y[r] = y - padding_.y;
        y -= row_h[r] + 2 * padding_.y;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Vec3 p = cells[i]->local_position();
        // Lines up the left and top edges of the cell's content, wherever its origin lies inside
        // that content.
        p.x = col_x[i % cols] - rel[i].left;
        p.y = row_y[i / cols] - rel[i].top;
        cells[i]->set_local_position(p);
    }
}

// --- Panel --------------------------------------------------------------------------------

float Panel::width() const { return clipping_ ? clip_size_.x : kCanvasWidth; }
float Panel::height() const { return clipping_ ? clip_size_.y : kCanvasHeight; }

Rect Panel::clip_rect() const {
    // The rest position wins over the current one; otherwise the clip area would travel with the
    // content being scrolled.
    Vec3 at = rest_ ? *rest_ : object().local_position();
    Vec3 c = to_canvas(object().parent(), at);
    Vec3 s = object().world_scale();
    // A mirrored object has a negative scale, so the absolute value keeps the size positive, while
    // the offset of the centre does flip.
    return Rect::from_center(c.x + clip_center_.x * s.x, c.y + clip_center_.y * s.y,
                             width() * std::fabs(s.x), height() * std::fabs(s.y));
}

// The reverse of the scroll distance: a panel at rest x 0 that has moved to -120 gives 120.
Vec3 Panel::clip_offset() const {
    if (!rest_) return Vec3{};
    Vec3 p = object().local_position();
    return Vec3{rest_->x - p.x, rest_->y - p.y, rest_->z - p.z};
}

// --- ScrollView ---------------------------------------------------------------------------

Panel& ScrollView::panel() {
    if (Panel* p = find_component<Panel>(object())) return *p;
    return object().add_component<Panel>();
}

void ScrollView::on_created() {
    Panel& p = panel();
    // An existing rest position is kept, so one set earlier is not overwritten by wherever the
    // object stands now.
    if (!p.rest_position()) p.set_rest_position(object().local_position());
}

void ScrollView::move_relative(Vec3 delta) {
    if (!can_move_x()) delta.x = 0;
    if (!can_move_y()) delta.y = 0;
    Vec3 p = object().local_position();
    object().set_local_position(Vec3{p.x + delta.x, p.y + delta.y, p.z});
}

void ScrollView::reset_position() {
    // A spring left running would pull the panel away again on its next advance.
    if (auto* spring = find_component<SpringMove>(object())) spring->set_enabled(false);
    Panel& p = panel();
    if (!p.rest_position()) p.set_rest_position(object().local_position());
    object().set_local_position(*p.rest_position());
}

void ScrollView::drag(Vec3 canvas_delta) {
    if (!dragging_) {
        dragging_ = true;
        // The finger takes over from any spring (a centring or a bounce back).
        if (auto* spring = find_component<SpringMove>(object())) spring->set_enabled(false);
    }
    move_relative(canvas_to_local_delta(object().parent(), canvas_delta.x, canvas_delta.y));
}

void ScrollView::end_drag() {
    if (!dragging_) return;
    dragging_ = false;
    // Centring replaces the edge restriction; starting both would make them fight over the one
    // spring on this object.
    if (auto* center = find_component_in_children<CenterOnChild>(object()); center && center->enabled()) {
        center->recenter();
        return;
    }
    if (!restrict_) return;
    auto content = subtree_bounds(object());
    if (!content) return;
    Rect view = panel().clip_rect();
    float dx = can_move_x() ? constrain_axis(content->left, content->right, view.left, view.right) : 0;
    float dy = can_move_y() ? constrain_axis(content->bottom, content->top, view.bottom, view.top) : 0;
    if (dx == 0 && dy == 0) return;
    Vec3 d = canvas_to_local_delta(object().parent(), dx, dy);
    Vec3 p = object().local_position();
    SpringMove::begin(object(), Vec3{p.x + d.x, p.y + d.y, p.z}, 13);
}

// --- SpringMove --------------------------------------------------------------------------

SpringMove& SpringMove::begin(SceneObject& object, Vec3 target, float strength) {
    // An object has one spring, which is reused. A move still under way is replaced and its
    // on_finished is dropped without being called, so a caller sets its own action after begin
    // returns.
    SpringMove* s = find_component<SpringMove>(object);
    if (!s) s = &object.add_component<SpringMove>();
    s->target_ = target;
    s->strength_ = strength;
    s->on_finished = nullptr;
    s->set_enabled(true);
    return *s;
}

void SpringMove::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) ensure_registered();
}

void SpringMove::advance(double dt) {
    // An inactive object just pauses the move; the spring stays enabled and goes on once the
    // object is active again.
    if (!enabled_ || !object().active_in_hierarchy()) return;
    Vec3 p = object().local_position();
    Vec3 d{target_.x - p.x, target_.y - p.y, target_.z - p.z};
    // Exponential approach, the same path whatever the frame rate.
    float f = strength_ > 0 ? float(1.0 - std::exp(-double(strength_) * std::max(0.0, dt))) : 1.0f;
    // At strength 13 and a step of 0.1 s, f is about 0.73, so 100 units of distance shrink to
    // about 27.
    Vec3 next{p.x + d.x * f, p.y + d.y * f, p.z + d.z * f};
    Vec3 rest{target_.x - next.x, target_.y - next.y, target_.z - next.z};
    // An exponential approach gets ever closer without arriving, so the last half unit is closed
    // in one jump.
    if (length(rest) > 0.5f) {
        object().set_local_position(next);
        return;
    }
    object().set_local_position(target_);
    // Cleared before the action runs, so a move begun by the action isn't switched off here.
    enabled_ = false;
    // Taken out first: the action may begin a new move of this spring.
    auto action = std::move(on_finished);
    on_finished = nullptr;
    if (action) action();
}

void SpringMove::ensure_registered() {
    // Adds the spring once per living UiSystem. Disabling doesn't take it off the list; advance
    // simply returns early.
    if (!system_.expired()) return;
    system_ = UiSystem::weak(runtime());
    if (auto sys = system_.lock()) sys->springs.add(this);
}

void SpringMove::on_created() {
    if (enabled_) ensure_registered();
}

void SpringMove::on_destroyed() {
    enabled_ = false;
    on_finished = nullptr;
    if (auto sys = system_.lock()) sys->springs.remove(this);
    system_.reset();
}

SpringMove::~SpringMove() {
    // Covers a spring that dies without on_destroyed; after on_destroyed the reference is empty
    // and nothing happens here.
    if (auto sys = system_.lock()) sys->springs.remove(this);
}

// --- CenterOnChild ------------------------------------------------------------------------

void CenterOnChild::set_enabled(bool enabled) {
    bool was = enabled_;
    enabled_ = enabled;
    if (enabled_ && !was) recenter();
}

void CenterOnChild::recenter() {
    if (!enabled_) return;
    ScrollView* view = find_in_parents<ScrollView>(object());
    if (!view) return;
    SceneObject& panel_object = view->object();
    Rect r = view->panel().clip_rect();
    float cx = r.center_x(), cy = r.center_y();

    SceneObject* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (SceneObject* child : object().children()) {
        if (child->destroyed() || !child->active_self()) continue;
        Vec3 p = child->world_position();
        // A locked axis counts as zero distance, so children are compared along the scrollable
        // direction alone. On a tie the earlier child is kept.
        float dx = view->can_move_x() ? p.x - cx : 0;
        float dy = view->can_move_y() ? p.y - cy : 0;
        float dist = dx * dx + dy * dy;
        if (dist < best) {
            best = dist;
            nearest = child;
        }
    }
    if (!nearest) return;

    Vec3 p = nearest->world_position();
    // Opposite sign to the search above, since the panel has to move the other way: a child 30 to
    // the right of the centre needs a step of -30.
    float dx = view->can_move_x() ? cx - p.x : 0;
    float dy = view->can_move_y() ? cy - p.y : 0;
    Vec3 d = canvas_to_local_delta(panel_object.parent(), dx, dy);
    Vec3 at = panel_object.local_position();
    centered_ = nearest->handle();

    SpringMove& spring = SpringMove::begin(panel_object, Vec3{at.x + d.x, at.y + d.y, at.z}, strength_);
    // The spring may outlive this behaviour; the token tells.
    std::weak_ptr<bool> alive = alive_;
    spring.on_finished = [this, alive] {
        if (alive.expired()) return;
        // Called through a copy, so a handler may replace on_finished while it is running.
        auto done = on_finished;
        if (done) done();
    };
    // Reports the chosen child when the move starts, not when it arrives; on_finished covers the
    // arrival.
    auto report = on_center;
    if (report) report(*nearest);
}

}  // namespace platform::ui
