#pragma once
// Draws a scene's widgets on a Display.
//
// What is drawn: the widgets of ui::visible_widgets(scene), i.e. widgets on objects active in
// the hierarchy, in the toolkit's drawing order: higher depth later (on top), equal depths in
// hierarchy order (depth first, children in order). Each widget is drawn at its canvas
// bounds, faded by its own alpha times the alpha of every panel above it, and cut to the
// clip rectangles of the clipping panels above it. Widgets that end up fully transparent
// or outside their clip are skipped.
//
// A frame costs what is in sight: the tree is walked from the root with the world position,
// scale, panel alpha and clip handed down (no walk up per widget), and a child whose extent
// (SceneObject::Extent, recomputed only where something changed) lies outside the visible
// area is skipped with everything below it, so a grid of 10,000 cells scrolled in a view
// looks into the cells in sight only. Only the widgets gathered are sorted, and not at all
// when their depths come in the same sequence as in the last frame.
//
//   Sprite          a filled rectangle in the widget colour (rounded corners by corner
//                   radius); a named image, when the image source knows it, tinted instead
//   TextureWidget   the picture stretched over the widget's rectangle (the toolkit's
//                   stretch rule sizes it to fit its container), tinted by the widget colour
//   Label           the text laid out in the label's box (see draw_label), cached
//
// Each widget shows only its draw region (a progress bar's fill).
//
//   auto display = render::Display::open({.headless = true});
//   render::SceneRenderer renderer(**display, fonts);
//   renderer.draw(*runtime.scene());   // begin_frame, widgets, present
//   (*display)->save_png("out/shot.png");

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/texture.h"
#include "platform/render/display.h"
#include "platform/render/painter.h"
#include "platform/render/text_cache.h"
#include "platform/render/texture_cache.h"
#include "platform/scene/scene.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/widget.h"

namespace platform::render {

// Pictures named by sprites (the layout's atlas). nullptr: no such picture.
using ImageSource = std::function<TexturePtr(std::string_view name)>;

// Sprite pictures from "<dir>/<name>.png", read once each (a missing one is asked for once).
// Only plain names are looked up: letters, digits, "_", "-" and "." (no "..", no folders),
// so a layout cannot point outside the folder.
ImageSource png_folder_images(std::string dir);

class SceneRenderer {
public:
    SceneRenderer(Display& display, std::shared_ptr<FontSet> fonts);

    void set_image_source(ImageSource source) { images_ = std::move(source); }
    void set_background(SDL_Color color) { background_ = color; }

    // One whole frame: clears, draws the scene (nothing when null), presents.
    void draw(const Scene* scene);
    // Draws the scene's widgets over what is on the output now.
    void draw_widgets(const Scene& scene);

    struct Stats {
        std::size_t drawn = 0;    // widgets drawn in the last frame
        std::size_t skipped = 0;  // looked at and found transparent, clipped away or empty
        std::size_t objects = 0;  // objects looked into
        std::size_t subtrees_skipped = 0;  // subtrees out of sight, skipped whole
        std::size_t extents = 0;  // extents computed again (changed since the last frame)
    };

    // What was drawn, one call per primitive, for tools that replay a frame elsewhere (the
    // benchmarks' bare floor). Rectangles and the clip in output pixels.
    struct Drawn {
        const ui::Widget* widget = nullptr;
        enum Kind { Fill, Picture, Text } kind = Fill;
        Rect out;
        std::optional<Rect> clip;
        SDL_Color color{};   // the fill, or the tint (a text's alpha)
        float radius = 0;    // Fill: corner radius in pixels
        TexturePtr picture;  // Picture: the whole picture, or `source` of it
        std::optional<SDL_Rect> source;
        std::string text;    // Text: the runs' text, at pixel_size, wrapped at wrap_width (0: not)
        int pixel_size = 0;
        int wrap_width = 0;
    };
    void set_observer(std::function<void(const Drawn&)> observer) { observer_ = std::move(observer); }

    // How each class of component draws (found once per class).
    enum class Kind : std::uint8_t { Other, Sprite, Texture, Label, Widget, Panel, Button };
    const Stats& stats() const { return stats_; }
    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    Display& display() { return display_; }

private:
    // What a widget takes from the objects above it: the chain of panel alphas (an index into
    // panels_), the clip of the clipping panels, and whether a disabled button is above.
    struct Above {
        int panel = -1;
        std::optional<ui::Rect> clip;
        bool disabled = false;
        ui::ButtonLook look = ui::ButtonLook::Normal;  // of the nearest button on or above
    };
    struct PanelAlpha {
        float alpha;
        int above;  // the next panel up, -1 for none
    };
    struct Item {
        const ui::Widget* widget;
        Kind kind;
        Vec3 pos, scale;  // the object's world position and scale
        Above above;
    };
    // The extents of an object's children in blocks of consecutive children, in the object's
    // units, valid while the object's extent is the one computed with them.
    struct Blocks {
        std::uint64_t computed = 0;
        std::uint64_t used = 0;  // the last epoch a frame looked at them
        std::size_t children = 0;
        const SceneObject* first = nullptr;
        std::vector<SceneObject::Extent> extents;
    };
    Kind kind_of(const Component& c);
    const SceneObject::Extent& extent(const SceneObject& o);
    // Collects the widgets of the object and of the children whose subtrees may be in sight,
    // in hierarchy order, given the object's world position and scale.
    void gather(const SceneObject& o, Vec3 pos, Vec3 scale, Above above, const Rect& canvas);

    Drawn drawn(Drawn::Kind kind, const Rect& out, SDL_Color color) const;  // for the observer
    void draw_sprite(const ui::Sprite& sprite, const Rect& out, SDL_Color color, float scale);
    void draw_texture(const ui::TextureWidget& widget, const Rect& out, SDL_Color tint);
    // `scale`: output pixels per unit of the label's own size.
    void draw_label(const ui::Label& label, const Rect& out, float alpha, Vec3 world_scale, const CanvasTransform& t);
    // A whole picture over `out` (from a copy at that size on the software renderer).
    void draw_picture(const TexturePtr& picture, const Rect& out, SDL_Color tint);

    Display& display_;
    Painter painter_;
    TextureCache textures_;
    TextCache texts_;
    std::shared_ptr<FontSet> fonts_;
    ImageSource images_;
    SDL_Color background_{0, 0, 0, 255};
    bool software_ = false;  // pictures are drawn from copies made at their drawn size
    Stats stats_;
    std::vector<std::pair<const std::type_info*, Kind>> kinds_;
    std::vector<Kind> kinds_of_;    // of the object being gathered
    std::vector<Item> items_;       // this frame's, in hierarchy order
    std::unordered_map<const SceneObject*, Blocks> blocks_;
    std::vector<PanelAlpha> panels_;
    std::vector<int> depths_;       // the items' depths, in hierarchy order
    std::vector<std::size_t> order_;  // drawing order (indices into items_)
    std::function<void(const Drawn&)> observer_;
    const ui::Widget* drawing_ = nullptr;
    std::optional<Rect> drawing_clip_;
};

// How a label's text comes out in its box at one pixel per canvas unit (the headless
// 1920x1080 output), measured with the real font: what the layout checks use.
struct LabelFit {
    bool fits = true;      // the whole text shows inside the box (shrunk or wrapped maybe)
    bool cut = false;      // some text was left out and "..." ends it
    float font_size = 0;   // the size drawn, in the label's own units, after shrinking
    float width = 0;       // the text block, canvas units
    float height = 0;
    int lines = 0;
    float box_width = 0;   // the label's box, canvas units
    float box_height = 0;
};
LabelFit measure_label(const ui::Label& label, FontSet& fonts);

// Text widths for the widgets' layout (a label that resizes to its text), measured with the
// renderer's fonts at one pixel per canvas unit.
class FontMetrics final : public ui::TextMetrics {
public:
    explicit FontMetrics(std::shared_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}
    float line_width(std::string_view text, int font_size) const override;
    float line_height(int font_size) const override;

private:
    std::shared_ptr<FontSet> fonts_;
};

// Puts FontMetrics into the runtime's services as the toolkit's ui::TextMetrics.
void install_text_metrics(Runtime& runtime, std::shared_ptr<FontSet> fonts);

// A colour from 0..1 channels (clamped) to bytes.
SDL_Color to_sdl(Color c);

}  // namespace platform::render
