#pragma once
// Containers and scrolling: Grid, Table, Panel, ScrollView, SpringMove, CenterOnChild.
//
// Grid: lays out its active children in cells of cell_width x cell_height. Cell 0 sits at
// the grid object's origin; Horizontal fills a row to the right, max_per_line cells per
// row (0: one row), then starts the next row below; Vertical fills columns downwards.
// Children keep their z. Repositions on its first frame and whenever reposition() is called.
//
//   grid->set_max_per_line(int(panel_width / grid->cell_width()));
//   grid->reposition();
//   grid->constrain_within_panel();
//
// Table: stacks its active children by the bounds of their widgets, `columns` per row
// (0: one row), each cell padded on every side; rows go down from the table's origin, the
// first cell's top-left corner at (padding.x, -padding.y).
//
// Panel: an alpha for its whole subtree and an optional clip rectangle (clip_center,
// clip_size in the panel's units). A panel with a ScrollView is a view: moving it scrolls
// the content, while the clip stays where the panel rests (clip_offset() is the content's
// displacement from the rest position).
//
// SpringMove: moves its object's local position towards a target by an exponential law,
// pos += (target - pos) * (1 - exp(-strength * dt)), framerate independent; strength 3 is
// quick at first and slows down. When within 0.5 units it lands on the target, switches
// off and runs on_finished once. Like a tween, it is paused while its object is inactive in
// the hierarchy (not advanced, not counted as running by Runtime::idle) and goes on from
// where it stopped when the object is shown again.
//
//   auto& spring = ui::SpringMove::begin(panel, {-4510, 300, 0}, 3);
//   spring.on_finished = [this] { center->on_center = ...; center->set_enabled(true); };
//
// CenterOnChild: on an object inside a scroll view (usually the grid). recenter() picks
// the active child nearest the view's centre, reports it to on_center at once, and springs
// the view so that child's centre lands on the view's centre (only along the axes the view
// scrolls); on_finished runs when that spring ends. Switching the behaviour on recentres;
// so does the end of a drag of its view while it is on.

#include <functional>
#include <optional>

#include <memory>

#include "platform/scene/scene.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h

enum class Arrangement { Horizontal, Vertical };

class Grid : public Component {
public:
    float cell_width() const { return cell_width_; }
    float cell_height() const { return cell_height_; }
    void set_cell_size(float width, float height) { cell_width_ = width; cell_height_ = height; }
    int max_per_line() const { return max_per_line_; }
    void set_max_per_line(int n) { max_per_line_ = n < 0 ? 0 : n; }
    Arrangement arrangement() const { return arrangement_; }
    void set_arrangement(Arrangement a) { arrangement_ = a; }
    bool hide_inactive() const { return hide_inactive_; }
    void set_hide_inactive(bool hide) { hide_inactive_ = hide; }

    void reposition();
    // Moves the grid object back inside the clip area of the nearest panel above it: content
    // wider than the view covers the view; narrower content lies inside it.
    void constrain_within_panel();

    void on_first_frame() override { reposition(); }

private:
    float cell_width_ = 200;
    float cell_height_ = 200;
    int max_per_line_ = 0;
    Arrangement arrangement_ = Arrangement::Horizontal;
    bool hide_inactive_ = true;
};

class Table : public Component {
public:
    int columns() const { return columns_; }
    void set_columns(int n) { columns_ = n < 0 ? 0 : n; }
    Vec3 padding() const { return padding_; }
    void set_padding(Vec3 p) { padding_ = p; }
    bool hide_inactive() const { return hide_inactive_; }
    void set_hide_inactive(bool hide) { hide_inactive_ = hide; }

    void reposition();
    void on_first_frame() override { reposition(); }

private:
    int columns_ = 0;
    Vec3 padding_{};
    bool hide_inactive_ = true;
};

class Panel : public Component {
public:
    float alpha() const { return alpha_; }
    void set_alpha(float alpha) { alpha_ = alpha; }
    int depth() const { return depth_; }
    void set_depth(int depth) { depth_ = depth; }

    bool clipping() const { return clipping_; }
    void set_clipping(bool clip) {
        clipping_ = clip;
        changed();
    }
    Vec3 clip_center() const { return clip_center_; }
    void set_clip_center(Vec3 c) {
        clip_center_ = c;
        changed();
    }
    // x = width, y = height.
    Vec3 clip_size() const { return clip_size_; }
    void set_clip_size(Vec3 s) {
        clip_size_ = s;
        changed();
    }

    // The view's size: the clip size when clipping, the canvas otherwise.
    float width() const;
    float height() const;
    // The visible area on the canvas.
    Rect clip_rect() const;
    // How far the content has scrolled from the rest position (zero without a scroll view).
    Vec3 clip_offset() const;

    // A scroll view fixes the view at the panel's rest position.
    void set_rest_position(std::optional<Vec3> rest) { rest_ = rest; }
    std::optional<Vec3> rest_position() const { return rest_; }

private:
    // The clip is a size layout rules may read (SceneObject's scene size epoch).
    void changed() {
        if (attached()) object().scene().note_size_change();
    }
    float alpha_ = 1;
    int depth_ = 0;
    bool clipping_ = false;
    Vec3 clip_center_{};
    Vec3 clip_size_{kCanvasWidth, kCanvasHeight, 0};
    std::optional<Vec3> rest_;
};

enum class Movement { Horizontal, Vertical, Unrestricted };

// Needs a Panel on the same object (one is added when missing).
class ScrollView : public Component {
public:
    Movement movement() const { return movement_; }
    void set_movement(Movement m) { movement_ = m; }
    bool can_move_x() const { return movement_ != Movement::Vertical; }
    bool can_move_y() const { return movement_ != Movement::Horizontal; }
    bool restrict_within_panel() const { return restrict_; }
    void set_restrict_within_panel(bool on) { restrict_ = on; }

    Panel& panel();
    // Scrolls the content by a local offset (axes the view cannot move are ignored).
    void move_relative(Vec3 delta);
    // Back to the rest position (any spring on the view stops).
    void reset_position();

    // Player dragging: drag moves the content with the pointer; end_drag springs content
    // back inside the view when restricted, and lets a centre-on-child below recentre.
    void drag(Vec3 canvas_delta);
    void end_drag();
    bool dragging() const { return dragging_; }

    void on_created() override;

private:
    Movement movement_ = Movement::Horizontal;
    bool restrict_ = true;
    bool dragging_ = false;
};

class SpringMove : public Component {
public:
    // Gets or adds the spring on the object, sets target and strength, switches it on and
    // clears on_finished (set it after this call).
    static SpringMove& begin(SceneObject& object, Vec3 target, float strength);

    Vec3 target() const { return target_; }
    // Changes the target only: a spring that is off stays off.
    void set_target(Vec3 target) { target_ = target; }
    float strength() const { return strength_; }
    void set_strength(float strength) { strength_ = strength; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    std::function<void()> on_finished;

    // One step of dt seconds (the toolkit's frame hook calls it).
    void advance(double dt);

    void on_created() override;
    void on_destroyed() override;
    ~SpringMove() override;

private:
    Vec3 target_{};
    float strength_ = 10;
    bool enabled_ = false;
    std::weak_ptr<UiSystem> system_;
    void ensure_registered();
};

class CenterOnChild : public Component {
public:
    float spring_strength() const { return strength_; }
    void set_spring_strength(float s) { strength_ = s; }
    bool enabled() const { return enabled_; }
    // Switching on recentres.
    void set_enabled(bool enabled);

    std::function<void(SceneObject&)> on_center;
    std::function<void()> on_finished;

    // No-op while switched off, without a scroll view above, or without an active child.
    void recenter();
    SceneObject* centered_object() const { return centered_.get(); }

private:
    float strength_ = 8;
    bool enabled_ = true;
    ObjectHandle centered_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::ui
