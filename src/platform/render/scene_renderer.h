#pragma once
// Draws a scene's widgets on a Display.
//
// What is drawn: ui::visible_widgets(scene), i.e. widgets on objects active in the
// hierarchy, in the toolkit's drawing order: higher depth later (on top), equal depths in
// hierarchy order (depth first, children in order). Each widget is drawn at its canvas
// bounds, faded by its own alpha times the alpha of every panel above it, and cut to the
// clip rectangles of the clipping panels above it. Widgets that end up fully transparent
// or outside their clip are skipped.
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

#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/texture.h"
#include "platform/render/display.h"
#include "platform/render/painter.h"
#include "platform/render/text_cache.h"
#include "platform/render/texture_cache.h"
#include "platform/scene/scene.h"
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
        std::size_t skipped = 0;  // transparent, clipped away or empty
    };
    const Stats& stats() const { return stats_; }
    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    Display& display() { return display_; }

private:
    void draw_sprite(const ui::Sprite& sprite, const Rect& out, SDL_Color color, const CanvasTransform& t);
    void draw_texture(const ui::TextureWidget& widget, const Rect& out, SDL_Color tint);
    void draw_label(const ui::Label& label, const Rect& out, float alpha, const CanvasTransform& t);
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
