#pragma once
// The drawable widgets: the common base Widget, Sprite, TextureWidget and ParticleSystem,
// plus the two layout rules that place widgets against a container (Stretch, Anchor).
// Labels are in label.h.
//
// A widget is a component; its object's world position is the widget's centre and its
// world scale multiplies its width and height. The renderer reads the state below and
// draws visible_widgets() in order.
//
//   auto& sprite = obj.add_component<ui::Sprite>();
//   sprite.set_size(200, 80);
//   sprite.set_color(Color{1, 0.67f, 0, 1});
//
//   // a downloaded picture fitted into a cell, keeping its aspect ratio
//   auto& child = cell.create_child("Texture");
//   auto& tex = child.add_component<ui::TextureWidget>();
//   tex.set_depth(8);
//   tex.set_texture(texture);
//   tex.set_shader("Unlit/Transparent Colored");
//   child.add_component<ui::Stretch>().fit_inside(cell, float(texture->width) / float(texture->height), 1);
//   child.add_component<ui::Anchor>().set_container(&cell, ui::AnchorSide::Center);

#include <optional>
#include <string>
#include <vector>

#include "platform/core/texture.h"
#include <memory>

#include "platform/scene/scene.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h

class Panel;

class Widget : public Component {
public:
    // Drawing order: higher depth is drawn later (on top); equal depths keep hierarchy order.
    int depth() const { return depth_; }
    void set_depth(int depth) { depth_ = depth; }

    // The widget's colour including its alpha (the tint of sprites and textures, the
    // default colour of a label's text).
    Color color() const { return color_; }
    void set_color(Color color) { color_ = color; }
    float alpha() const { return color_.a; }
    void set_alpha(float alpha) { color_.a = alpha; }

    // Size in the object's own units, before its world scale.
    virtual float width() const { return width_; }
    virtual float height() const { return height_; }
    void set_width(float width) { set_size(width, height_); }
    void set_height(float height) { set_size(width_, height); }
    void set_size(float width, float height) {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        size_changed();
    }

    // The part of the rectangle that is drawn, as fractions from the bottom-left corner
    // (0..1 each way). A progress bar's fill narrows it; the default is the whole widget.
    Rect draw_region() const { return draw_region_; }
    void set_draw_region(Rect region) { draw_region_ = region; }

    // The widget's rectangle on the canvas (world position and scale applied).
    Rect bounds() const;
    // Own alpha times the alpha of every panel above the widget.
    float final_alpha() const;
    // The visible area left by every clipping panel above; nothing when none clips.
    std::optional<Rect> clip() const;

protected:
    // Tells the scene that the area the widget covers may have changed (see
    // SceneObject::Extent); every setter that changes the size calls it.
    void size_changed() {
        if (!attached()) return;
        object().mark_extent_changed();
        object().scene().note_size_change();
    }

private:
    int depth_ = 0;
    Color color_{};
    float width_ = 100;
    float height_ = 100;
    Rect draw_region_{0, 0, 1, 1};
};

class Sprite : public Widget {
public:
    // A named picture of the layout's atlas; empty draws a plain coloured rectangle.
    const std::string& image() const { return image_; }
    void set_image(std::string image) { image_ = std::move(image); }
    float corner_radius() const { return corner_radius_; }
    void set_corner_radius(float radius) { corner_radius_ = radius; }

private:
    std::string image_;
    float corner_radius_ = 0;
};

// A picture from memory drawn through a material: the shader name says how it is drawn
// ("Unlit/Transparent Colored": no lighting, alpha blended, tinted by the widget colour).
class TextureWidget : public Widget {
public:
    const TexturePtr& texture() const { return texture_; }
    void set_texture(TexturePtr texture) { texture_ = std::move(texture); }
    const std::string& shader() const { return shader_; }
    void set_shader(std::string shader) { shader_ = std::move(shader); }

private:
    TexturePtr texture_;
    std::string shader_ = "Unlit/Transparent Colored";
};

// Only the colour of newly emitted particles is part of the game's contract.
class ParticleSystem : public Component {
public:
    Color start_color() const { return start_color_; }
    void set_start_color(Color color) { start_color_ = color; }

private:
    Color start_color_{};
};

// A rule that places its object against a container, applied again after every frame's
// tweens while its object is active (Stretch, Anchor).
class LayoutRule : public Component {
public:
    virtual void apply() = 0;
    // What the frame's layout step calls: apply(), or nothing where the rule knows its result
    // cannot have changed.
    virtual void on_frame_apply() { apply(); }
    // True when the result depends on sizes on the canvas only (the scene's size epoch), so
    // that while no size changes the rule need not be called at all.
    virtual bool settles() const { return false; }

    void on_created() override;
    void on_destroyed() override;
    ~LayoutRule() override;

protected:
    // Joins the frame's rules; setters call it, as a rule may be set up before on_created.
    void ensure_registered();

private:
    std::weak_ptr<UiSystem> system_;
};

enum class StretchStyle { None, FitInside };

// Sizes the widget on its object from a container's rectangle (see container_rect).
// FitInside: the largest size with the aspect ratio of the initial size that fits inside
// the container. Applied at once when set and again after every frame's tweens.
class Stretch : public LayoutRule {
public:
    void fit_inside(SceneObject& container, float initial_width, float initial_height);
    void set_container(SceneObject* container);
    SceneObject* container() const { return container_.get(); }
    void set_style(StretchStyle style) {
        style_ = style;
        applied_ = 0;
    }
    StretchStyle style() const { return style_; }
    void set_initial_size(float width, float height) {
        initial_w_ = width;
        initial_h_ = height;
        applied_ = 0;
    }
    // Recomputes the widget's size now (no-op without a live container or a widget). After a
    // frame's tweens it is skipped while no size on the canvas has changed since (the scene's
    // size epoch) and the container is a widget or a panel (whose size no position changes).
    void apply() override;
    void on_frame_apply() override;
    bool settles() const override { return applied_ != 0; }

private:
    ObjectHandle container_;
    std::uint64_t applied_ = 0;  // the size epoch of the last apply that holds
    StretchStyle style_ = StretchStyle::FitInside;
    float initial_w_ = 1, initial_h_ = 1;
};

enum class AnchorSide { Center, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// Keeps the object's position at a point of a container's rectangle (no container: the
// canvas), plus an offset in canvas units. Applied at once when set or enabled and again
// after every frame's tweens while enabled. When the container is destroyed the object
// stays where it was last placed.
class Anchor : public LayoutRule {
public:
    void set_container(SceneObject* container, AnchorSide side = AnchorSide::Center);
    SceneObject* container() const { return container_.get(); }
    AnchorSide side() const { return side_; }
    void set_side(AnchorSide side) { side_ = side; }
    Vec3 offset() const { return offset_; }
    void set_offset(Vec3 offset) { offset_ = offset; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    void apply() override;

private:
    ObjectHandle container_;
    bool has_container_ = false;
    AnchorSide side_ = AnchorSide::Center;
    Vec3 offset_{};
    bool enabled_ = true;
};

// The widgets to draw this frame: active in the hierarchy, in drawing order (depth, then
// hierarchy order).
std::vector<Widget*> visible_widgets(const Scene& scene);

}  // namespace platform::ui
