#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"

namespace platform::render {

namespace {

Uint8 channel(float v) {
    if (!(v > 0)) return 0;  // also not-a-number
    if (v >= 1) return 255;
    return static_cast<Uint8>(std::lround(v * 255));
}

// A canvas rectangle of the toolkit (edges) as ours (bottom-left corner and size).
Rect canvas_rect(const ui::Rect& r) { return Rect{r.left, r.bottom, r.width(), r.height()}; }

// A disabled button is drawn at half its alpha, with everything under it, and its plates
// (sprites and pictures) in grey, so the player sees that tapping it does nothing (the
// daily bonus before it is due, the open button while a case opens). A hovered button's
// plates are lighter, a pressed one's darker; its texts stay as they are (their contrast).
constexpr float kDisabledAlpha = 0.5f;
constexpr float kHoverLighten = 0.18f;   // that share of the way to white
constexpr float kPressedDarken = 0.75f;  // channels times this

Color looked(Color c, ui::ButtonLook look) {
    switch (look) {
        case ui::ButtonLook::Normal: break;
        case ui::ButtonLook::Hover:
            return Color{c.r + (1 - c.r) * kHoverLighten, c.g + (1 - c.g) * kHoverLighten, c.b + (1 - c.b) * kHoverLighten, c.a};
        case ui::ButtonLook::Pressed: return Color{c.r * kPressedDarken, c.g * kPressedDarken, c.b * kPressedDarken, c.a};
        case ui::ButtonLook::Disabled: {
            float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            return Color{grey, grey, grey, c.a};
        }
    }
    return c;
}

// What a widget takes from the objects above it, found in one walk up the hierarchy (per
// widget per frame, so not three): its alpha and clip as ui::Widget::final_alpha() and
// clip() give them, and whether it is on or under a disabled button.
struct Inherited {
    float alpha = 1;
    std::optional<ui::Rect> clip;
    bool disabled = false;
    // The look of the nearest button on or above the widget.
    ui::ButtonLook look = ui::ButtonLook::Normal;
};

Inherited inherited(const ui::Widget& widget) {
    Inherited in;
    bool seen_button = false;
    in.alpha = widget.alpha();
    for (const SceneObject* o = &widget.object(); o; o = o->parent()) {
        if (auto* p = ui::find_component<ui::Panel>(*o)) {
            in.alpha *= p->alpha();
            if (p->clipping()) {
                ui::Rect r = p->clip_rect();
                in.clip = in.clip ? in.clip->intersected(r) : r;
            }
        }
        if (!in.disabled)
            if (auto* b = ui::find_component<ui::Button>(*o)) {
                if (!b->enabled()) in.disabled = true;
                if (!seen_button) in.look = b->look();
                seen_button = true;
            }
    }
    return in;
}

bool same(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

TextAlign to_align(ui::TextAlignment a) {
    switch (a) {
        case ui::TextAlignment::Left: return TextAlign::Left;
        case ui::TextAlignment::Right: return TextAlign::Right;
        case ui::TextAlignment::Center: break;
    }
    return TextAlign::Center;
}

}  // namespace

ImageSource png_folder_images(std::string dir) {
    auto cache = std::make_shared<std::map<std::string, TexturePtr, std::less<>>>();
    return [dir = std::move(dir), cache](std::string_view name) -> TexturePtr {
        if (auto it = cache->find(name); it != cache->end()) return it->second;
        bool plain = !name.empty() && name.size() <= 128 && name.find("..") == std::string_view::npos;
        for (char ch : name) {
            bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                      ch == '-' || ch == '.';
            plain = plain && ok;
        }
        TexturePtr picture;
        if (plain) {
            if (auto read = read_png(dir + "/" + std::string(name) + ".png")) {
                picture = std::make_shared<const Texture>(std::move(*read));
            }
        }
        cache->emplace(std::string(name), picture);
        return picture;
    };
}

SDL_Color to_sdl(Color c) { return SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

SceneRenderer::SceneRenderer(Display& display, std::shared_ptr<FontSet> fonts)
    : display_(display),
      painter_(display.renderer(), display.surface()),
      textures_(display.renderer()),
      texts_(display.renderer(), fonts),
      fonts_(std::move(fonts)) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(display.renderer(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void SceneRenderer::draw(const Scene* scene) {
    display_.begin_frame(background_);
    if (scene != nullptr) draw_widgets(*scene);
    painter_.set_clip(std::nullopt);
    display_.present();
    textures_.collect();
    texts_.end_frame();
}

void SceneRenderer::draw_widgets(const Scene& scene) {
    stats_ = Stats{};
    const CanvasTransform t = display_.transform();
    const Rect canvas{-kCanvasWidth / 2, -kCanvasHeight / 2, kCanvasWidth, kCanvasHeight};
    std::optional<Rect> current_clip;
    bool clip_set = false;

    for (ui::Widget* w : ui::visible_widgets(scene)) {
        const Inherited above = inherited(*w);
        float alpha = std::clamp(above.alpha, 0.0f, 1.0f);
        if (above.disabled) alpha *= kDisabledAlpha;
        if (!(alpha * 255 >= 0.5f)) {
            ++stats_.skipped;
            continue;
        }
        Rect box = canvas_rect(w->bounds());
        // Nothing is drawn outside the canvas (the bars stay clear) or outside the panels' clips.
        Rect visible = canvas;
        if (above.clip) visible = visible.intersect(canvas_rect(*above.clip));
        const auto* label = dynamic_cast<const ui::Label*>(w);
        // A text input's field shows its text only between the box's sides.
        if (label != nullptr && label->scroll_offset()) visible = visible.intersect(Rect{box.x, visible.y, box.w, visible.h});
        Rect shown = box;
        if (label == nullptr) {
            ui::Rect region = w->draw_region();
            shown = Rect{box.x + region.left * box.w, box.y + region.bottom * box.h,
                         (region.right - region.left) * box.w, (region.top - region.bottom) * box.h};
        }
        // A label's text may run past its box (a long word, more lines): it is culled only when
        // even a box grown by its own size on every side stays out of sight.
        Rect reach = shown;
        if (label != nullptr) {
            float grow = std::max(shown.w, shown.h);
            reach = Rect{shown.x - grow, shown.y - grow, shown.w + 2 * grow, shown.h + 2 * grow};
        }
        if (visible.empty() || shown.empty() || reach.intersect(visible).empty()) {
            ++stats_.skipped;
            continue;
        }
        std::optional<Rect> clip_out = t.to_output(visible);
        if (!clip_set || !same(clip_out, current_clip)) {
            painter_.set_clip(clip_out);
            current_clip = clip_out;
            clip_set = true;
        }
        Rect out = t.to_output(shown);
        if (label != nullptr) {
            draw_label(*label, out, alpha, t);
        } else if (const auto* tex = dynamic_cast<const ui::TextureWidget*>(w)) {
            SDL_Color tint = to_sdl(looked(w->color(), above.disabled ? ui::ButtonLook::Disabled : above.look));
            tint.a = channel(alpha);
            draw_texture(*tex, out, tint);
        } else if (const auto* sprite = dynamic_cast<const ui::Sprite*>(w)) {
            SDL_Color color = to_sdl(looked(w->color(), above.disabled ? ui::ButtonLook::Disabled : above.look));
            color.a = channel(alpha);
            draw_sprite(*sprite, out, color, t);
        } else {
            ++stats_.skipped;
            continue;
        }
        ++stats_.drawn;
    }
}

void SceneRenderer::draw_sprite(const ui::Sprite& sprite, const Rect& out, SDL_Color color, const CanvasTransform& t) {
    if (!sprite.image().empty() && images_) {
        if (TexturePtr picture = images_(sprite.image())) {
            draw_picture(picture, out, color);
            return;
        }
    }
    float scale = std::fabs(sprite.object().world_scale().y) * t.scale();
    painter_.fill_rect(out, color, sprite.corner_radius() * scale);
}

void SceneRenderer::draw_texture(const ui::TextureWidget& widget, const Rect& out, SDL_Color tint) {
    const TexturePtr& picture = widget.texture();
    ui::Rect region = widget.draw_region();
    if (region == ui::Rect{0, 0, 1, 1}) {
        draw_picture(picture, out, tint);
        return;
    }
    SDL_Texture* texture = textures_.get(picture);
    if (texture == nullptr) return;
    std::optional<SDL_Rect> source;
    {
        // Rows are stored top first; the region counts from the bottom.
        int x0 = static_cast<int>(std::lround(std::clamp(region.left, 0.0f, 1.0f) * picture->width));
        int x1 = static_cast<int>(std::lround(std::clamp(region.right, 0.0f, 1.0f) * picture->width));
        int y0 = static_cast<int>(std::lround((1 - std::clamp(region.top, 0.0f, 1.0f)) * picture->height));
        int y1 = static_cast<int>(std::lround((1 - std::clamp(region.bottom, 0.0f, 1.0f)) * picture->height));
        if (x1 <= x0 || y1 <= y0) return;
        source = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    painter_.draw_texture(texture, out, tint, source);
}

void SceneRenderer::draw_picture(const TexturePtr& picture, const Rect& out, SDL_Color tint) {
    if (!picture) return;
    if (software_) {
        int w = static_cast<int>(std::lround(out.w)), h = static_cast<int>(std::lround(out.h));
        if (w > 0 && h > 0 && static_cast<std::size_t>(w) * h <= 4096u * 4096u) {
            Rect at{std::round(out.x), std::round(out.y), static_cast<float>(w), static_cast<float>(h)};
            painter_.draw_texture(textures_.get_sized(picture, w, h), at, tint);
            return;
        }
    }
    painter_.draw_texture(textures_.get(picture), out, tint);
}

namespace {

// The label's runs in its colour (a run's own colour replaces red, green and blue).
std::vector<TextRun> label_runs(const ui::Label& label) {
    SDL_Color base = to_sdl(label.color());
    base.a = 255;
    std::vector<TextRun> runs;
    runs.reserve(label.runs().size());
    for (const auto& r : label.runs()) {
        SDL_Color c = r.color ? to_sdl(*r.color) : base;
        c.a = 255;
        runs.push_back(TextRun{r.text, c});
    }
    return runs;
}

// The label's text layout at `scale` output pixels per canvas unit, in a box of box_w x
// box_h output pixels. By overflow:
//   Clamp, Shrink  fitted (see label.h): smaller sizes down to the label's floor, wrapped
//                  when the label wraps, else cut with "..."
//   ResizeHeight   wrapped to the box's width, as many lines as it takes
//   ResizeFreely   one line per text line; the box follows the text
//   scroll offset  one line, as it is (a text input's field)
TextLayout label_layout(const ui::Label& label, float scale, int box_w, int box_h) {
    TextLayout layout;
    layout.pixel_size = static_cast<int>(std::lround(label.font_size() * scale));
    layout.align = to_align(label.alignment());
    if (label.scroll_offset()) {
        layout.align = TextAlign::Left;
        return layout;
    }
    switch (label.overflow()) {
        case ui::Overflow::ResizeFreely: break;
        case ui::Overflow::ResizeHeight:
            layout.wrap = true;
            layout.max_width = box_w;
            break;
        case ui::Overflow::Shrink:
        case ui::Overflow::Clamp:
            layout.wrap = label.wrap();
            layout.max_width = box_w;
            layout.max_height = box_h;
            layout.ellipsis = true;
            layout.shrink = true;
            layout.min_pixel_size = std::max(static_cast<int>(std::lround(label.min_font_size() * scale)), 1);
            break;
    }
    return layout;
}

}  // namespace

// The text block is aligned in the box by the label's alignment and centred vertically.
void SceneRenderer::draw_label(const ui::Label& label, const Rect& out, float alpha, const CanvasTransform& t) {
    if (label.runs().empty()) return;
    float scale = std::fabs(label.object().world_scale().y) * t.scale();
    int box_w = std::max(static_cast<int>(std::lround(out.w)), 1);
    int box_h = std::max(static_cast<int>(std::lround(out.h)), 1);
    TextLayout layout = label_layout(label, scale, box_w, box_h);
    if (layout.pixel_size < 1) return;
    const TextCache::Rendered& text = texts_.render(label_runs(label), layout);
    if (text.texture == nullptr) return;
    float x = out.x;
    if (auto offset = label.scroll_offset()) {
        x = out.x - *offset * std::fabs(label.object().world_scale().x) * t.scale();
    } else {
        if (layout.align == TextAlign::Center) x = out.x + (out.w - text.width) / 2;
        if (layout.align == TextAlign::Right) x = out.x + out.w - text.width;
    }
    float y = out.y + (out.h - text.height) / 2;
    // Whole pixels keep the glyphs sharp (a plain copy, no resampling).
    Rect dst{std::round(x), std::round(y), static_cast<float>(text.width), static_cast<float>(text.height)};
    painter_.draw_texture(text.texture, dst, SDL_Color{255, 255, 255, channel(alpha)});
}

LabelFit measure_label(const ui::Label& label, FontSet& fonts) {
    LabelFit fit;
    ui::Rect box = label.bounds();
    fit.box_width = box.width();
    fit.box_height = box.height();
    if (label.runs().empty()) return fit;
    float scale = std::fabs(label.object().world_scale().y);
    int box_w = std::max(static_cast<int>(std::lround(box.width())), 1);
    int box_h = std::max(static_cast<int>(std::lround(box.height())), 1);
    TextLayout layout = label_layout(label, scale, box_w, box_h);
    if (layout.pixel_size < 1) return fit;
    TextFit text = fit_text(fonts, label_runs(label), layout);
    fit.font_size = scale > 0 ? static_cast<float>(text.pixel_size) / scale : 0;
    fit.width = static_cast<float>(text.width);
    fit.height = static_cast<float>(text.height);
    fit.lines = text.lines;
    fit.cut = text.cut;
    // A text input's field scrolls and cuts its text at its sides: it never runs past them.
    bool wide = !label.scroll_offset() && label.overflow() != ui::Overflow::ResizeFreely && text.width > box_w;
    bool tall = text.height > box_h;
    fit.fits = !fit.cut && !wide && !tall;
    return fit;
}

float FontMetrics::line_width(std::string_view text, int font_size) const {
    return static_cast<float>(fonts_->line_width(font_size, text));
}

float FontMetrics::line_height(int font_size) const { return static_cast<float>(fonts_->line_skip(font_size)); }

void install_text_metrics(Runtime& runtime, std::shared_ptr<FontSet> fonts) {
    runtime.services().set<ui::TextMetrics>(std::make_shared<FontMetrics>(std::move(fonts)));
}

}  // namespace platform::render
