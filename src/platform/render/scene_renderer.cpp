#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>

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

// A subtree is skipped whole only when its extent misses the visible area by this margin
// (canvas units): the extent's corners are computed in one step, the widgets' in several.
constexpr float kExtentMargin = 1.0f;

// Children of one object kept in blocks of extents beyond this many, so many per block.
constexpr std::size_t kBlockedChildren = 64;
constexpr std::size_t kBlock = 32;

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

SceneRenderer::Kind SceneRenderer::kind_of(const Component& c) {
    const std::type_info& type = typeid(c);
    for (const auto& [known, kind] : kinds_)
        if (known == &type) return kind;
    for (const auto& [known, kind] : kinds_)
        if (*known == type) return kind;  // the same class seen through another type_info
    // Once per class: what it is for drawing (a class derived from a widget draws as it).
    Kind kind = Kind::Other;
    if (dynamic_cast<const ui::Label*>(&c)) kind = Kind::Label;
    else if (dynamic_cast<const ui::TextureWidget*>(&c)) kind = Kind::Texture;
    else if (dynamic_cast<const ui::Sprite*>(&c)) kind = Kind::Sprite;
    else if (dynamic_cast<const ui::Widget*>(&c)) kind = Kind::Widget;
    else if (dynamic_cast<const ui::Panel*>(&c)) kind = Kind::Panel;
    else if (dynamic_cast<const ui::Button*>(&c)) kind = Kind::Button;
    kinds_.emplace_back(&type, kind);
    return kind;
}

namespace {

bool is_widget(SceneRenderer::Kind k) {
    return k == SceneRenderer::Kind::Sprite || k == SceneRenderer::Kind::Texture || k == SceneRenderer::Kind::Label ||
           k == SceneRenderer::Kind::Widget;
}

// The canvas rectangle of an extent seen through a world position and scale.
Rect extent_on_canvas(const SceneObject::Extent& e, Vec3 pos, Vec3 scale) {
    float x0 = pos.x + scale.x * e.left, x1 = pos.x + scale.x * e.right;
    float y0 = pos.y + scale.y * e.bottom, y1 = pos.y + scale.y * e.top;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return Rect{x0 - kExtentMargin, y0 - kExtentMargin, x1 - x0 + 2 * kExtentMargin, y1 - y0 + 2 * kExtentMargin};
}

}  // namespace

// The extent of an object's subtree in its own units: the rectangles its widgets are culled
// by (a label's grown by its size on every side), its active children's extents through their
// positions and scales. Recomputed only where a change has been stamped since.
const SceneObject::Extent& SceneRenderer::extent(const SceneObject& o) {
    SceneObject::Extent& e = o.extent();
    if (o.extent_current()) return e;
    ++stats_.extents;
    SceneObject::Extent out;
    auto add = [&out](float l, float b, float r, float t) {
        if (out.empty) {
            out.left = l, out.bottom = b, out.right = r, out.top = t;
            out.empty = false;
            return;
        }
        out.left = std::min(out.left, l), out.bottom = std::min(out.bottom, b);
        out.right = std::max(out.right, r), out.top = std::max(out.top, t);
    };
    for (const auto& c : o.components()) {
        Kind kind = kind_of(*c);
        if (!is_widget(kind)) continue;
        const auto& w = static_cast<const ui::Widget&>(*c);
        float width = w.width(), height = w.height();
        if (!(width > 0) || !(height > 0)) continue;  // never drawn
        float l = -width / 2, b = -height / 2, r = width / 2, t = height / 2;
        if (kind == Kind::Label) {
            float grow = std::max(width, height);
            add(l - grow, b - grow, r + grow, t + grow);
            continue;
        }
        add(l, b, r, t);
        ui::Rect region = w.draw_region();  // a part is drawn; it may reach past the box
        add(l + region.left * width, b + region.bottom * height, l + region.right * width, b + region.top * height);
    }
    const auto& children = o.children();
    // Many children (a grid's cells): their extents are also kept in blocks of consecutive
    // children, so a frame looks at the blocks and into the few in sight only.
    Blocks* blocks = nullptr;
    if (children.size() >= kBlockedChildren) {
        blocks = &blocks_[&o];
        blocks->computed = o.scene().extent_epoch();
        blocks->children = children.size();
        blocks->first = children.front();
        blocks->extents.assign((children.size() + kBlock - 1) / kBlock, SceneObject::Extent{});
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        const SceneObject* child = children[i];
        if (!child->active_self() || child->destroyed()) continue;
        const SceneObject::Extent& ce = extent(*child);
        Vec3 k = child->local_scale();
        const bool uniform = ce.uniform && std::fabs(k.x) == std::fabs(k.y);
        out.uniform = out.uniform && uniform;
        SceneObject::Extent* block = blocks ? &blocks->extents[i / kBlock] : nullptr;
        if (block) block->uniform = block->uniform && uniform;
        if (ce.empty) continue;
        Rect r = extent_on_canvas(ce, child->local_position(), k);
        float l = r.x + kExtentMargin, b = r.y + kExtentMargin, rr = r.x + r.w - kExtentMargin, t = r.y + r.h - kExtentMargin;
        add(l, b, rr, t);
        if (block) {
            if (block->empty) {
                block->left = l, block->bottom = b, block->right = rr, block->top = t;
                block->empty = false;
            } else {
                block->left = std::min(block->left, l), block->bottom = std::min(block->bottom, b);
                block->right = std::max(block->right, rr), block->top = std::max(block->top, t);
            }
        }
    }
    out.computed = o.scene().extent_epoch();
    e = out;
    return e;
}

void SceneRenderer::gather(const SceneObject& o, Vec3 pos, Vec3 scale, Above above, const Rect& canvas) {
    ++stats_.objects;
    const auto& components = o.components();
    kinds_of_.clear();
    for (const auto& c : components) kinds_of_.push_back(kind_of(*c));
    // The object's first panel and first button count for its own widgets and everything below.
    bool panel_seen = false, button_seen = false;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (kinds_of_[i] == Kind::Panel && !panel_seen) {
            panel_seen = true;
            const auto& p = static_cast<const ui::Panel&>(*components[i]);
            panels_.push_back(PanelAlpha{p.alpha(), above.panel});
            above.panel = static_cast<int>(panels_.size()) - 1;
            if (p.clipping()) {
                ui::Rect r = p.clip_rect();
                above.clip = above.clip ? above.clip->intersected(r) : r;
            }
        } else if (kinds_of_[i] == Kind::Button && !button_seen) {
            button_seen = true;
            const auto& b = static_cast<const ui::Button&>(*components[i]);
            if (!b.enabled()) above.disabled = true;
            above.look = b.look();  // the nearest button's look counts
        }
    }
    for (std::size_t i = 0; i < components.size(); ++i)
        if (is_widget(kinds_of_[i]))
            items_.push_back(Item{static_cast<const ui::Widget*>(components[i].get()), kinds_of_[i], pos, scale, above});

    Rect visible = canvas;
    if (above.clip) visible = visible.intersect(canvas_rect(*above.clip));
    const auto& children = o.children();
    const Blocks* blocks = nullptr;
    if (children.size() >= kBlockedChildren) {
        extent(o);  // current, so are its blocks
        auto it = blocks_.find(&o);
        if (it != blocks_.end() && it->second.computed == o.extent().computed && it->second.children == children.size() &&
            it->second.first == children.front()) {
            blocks = &it->second;
            it->second.used = o.scene().extent_epoch();
        }
    }
    const bool uniform_here = std::fabs(scale.x) == std::fabs(scale.y);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (blocks && i % kBlock == 0) {
            const SceneObject::Extent& b = blocks->extents[i / kBlock];
            if (b.empty || (b.uniform && uniform_here &&
                            (visible.empty() || extent_on_canvas(b, pos, scale).intersect(visible).empty()))) {
                stats_.subtrees_skipped += std::min(kBlock, children.size() - i);
                i += kBlock - 1;
                continue;
            }
        }
        const SceneObject* child = children[i];
        if (!child->active_self() || child->destroyed()) continue;
        Vec3 lp = child->local_position(), ls = child->local_scale();
        // As SceneObject::world_position and world_scale compute them, from the parent's.
        Vec3 cpos{pos.x + scale.x * lp.x, pos.y + scale.y * lp.y, pos.z + scale.z * lp.z};
        Vec3 cscale{scale.x * ls.x, scale.y * ls.y, scale.z * ls.z};
        // Out of sight as a whole: skipped without a look inside. Where scales inside do not
        // keep proportions, a label's reach depends on them and every widget is looked at.
        const SceneObject::Extent& e = extent(*child);
        if (e.empty) {
            ++stats_.subtrees_skipped;
            continue;
        }
        if (e.uniform && std::fabs(cscale.x) == std::fabs(cscale.y) &&
            (visible.empty() || extent_on_canvas(e, cpos, cscale).intersect(visible).empty())) {
            ++stats_.subtrees_skipped;
            continue;
        }
        gather(*child, cpos, cscale, above, canvas);
    }
}

void SceneRenderer::draw_widgets(const Scene& scene) {
    stats_ = Stats{};
    const CanvasTransform t = display_.transform();
    const Rect canvas{-kCanvasWidth / 2, -kCanvasHeight / 2, kCanvasWidth, kCanvasHeight};
    std::optional<Rect> current_clip;
    bool clip_set = false;

    items_.clear();
    panels_.clear();
    const SceneObject& root = scene.root();
    if (root.active_self() && !root.destroyed()) gather(root, root.local_position(), root.local_scale(), Above{}, canvas);
    // Blocks of objects not looked into this frame go (their objects may be gone).
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->second.used != scene.extent_epoch() && it->second.computed != scene.extent_epoch())
            it = blocks_.erase(it);
        else
            ++it;
    }
    // Changes from now on are the next frame's.
    const_cast<Scene&>(scene).next_extent_epoch();

    // Drawing order: higher depth later, equal depths in hierarchy order (the gathering's).
    // The same depths in the same sequence as last frame give the same order again.
    bool same_sequence = depths_.size() == items_.size();
    for (std::size_t i = 0; same_sequence && i < items_.size(); ++i) same_sequence = depths_[i] == items_[i].widget->depth();
    if (!same_sequence) {
        depths_.resize(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) depths_[i] = items_[i].widget->depth();
        order_.resize(items_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) { return depths_[a] < depths_[b]; });
    }

    for (std::size_t index : order_) {
        const Item& item = items_[index];
        const ui::Widget* w = item.widget;
        // The widget's alpha times its panels', nearest first, as Widget::final_alpha multiplies.
        float final_alpha = w->alpha();
        for (int n = item.above.panel; n >= 0; n = panels_[static_cast<std::size_t>(n)].above)
            final_alpha *= panels_[static_cast<std::size_t>(n)].alpha;
        float alpha = std::clamp(final_alpha, 0.0f, 1.0f);
        if (item.above.disabled) alpha *= kDisabledAlpha;
        if (!(alpha * 255 >= 0.5f)) {
            ++stats_.skipped;
            continue;
        }
        // As Widget::bounds computes it.
        Rect box = canvas_rect(ui::Rect::from_center(item.pos.x, item.pos.y, w->width() * std::fabs(item.scale.x),
                                                     w->height() * std::fabs(item.scale.y)));
        // Nothing is drawn outside the canvas (the bars stay clear) or outside the panels' clips.
        Rect visible = canvas;
        if (item.above.clip) visible = visible.intersect(canvas_rect(*item.above.clip));
        const bool label = item.kind == Kind::Label;
        const auto* as_label = label ? static_cast<const ui::Label*>(w) : nullptr;
        // A text input's field shows its text only between the box's sides.
        if (as_label != nullptr && as_label->scroll_offset())
            visible = visible.intersect(Rect{box.x, visible.y, box.w, visible.h});
        Rect shown = box;
        if (!label) {
            ui::Rect region = w->draw_region();
            shown = Rect{box.x + region.left * box.w, box.y + region.bottom * box.h,
                         (region.right - region.left) * box.w, (region.top - region.bottom) * box.h};
        }
        // A label's text may run past its box (a long word, more lines): it is culled only when
        // even a box grown by its own size on every side stays out of sight.
        Rect reach = shown;
        if (label) {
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
        drawing_ = w;
        drawing_clip_ = clip_out;
        const ui::ButtonLook look = item.above.disabled ? ui::ButtonLook::Disabled : item.above.look;
        if (label) {
            draw_label(*as_label, out, alpha, item.scale, t);
        } else if (item.kind == Kind::Texture) {
            SDL_Color tint = to_sdl(looked(w->color(), look));
            tint.a = channel(alpha);
            draw_texture(static_cast<const ui::TextureWidget&>(*w), out, tint);
        } else if (item.kind == Kind::Sprite) {
            SDL_Color color = to_sdl(looked(w->color(), look));
            color.a = channel(alpha);
            draw_sprite(static_cast<const ui::Sprite&>(*w), out, color, std::fabs(item.scale.y) * t.scale());
        } else {
            ++stats_.skipped;
            continue;
        }
        ++stats_.drawn;
    }
    drawing_ = nullptr;
}

SceneRenderer::Drawn SceneRenderer::drawn(Drawn::Kind kind, const Rect& out, SDL_Color color) const {
    Drawn d;
    d.widget = drawing_;
    d.kind = kind;
    d.out = out;
    d.clip = drawing_clip_;
    d.color = color;
    return d;
}

void SceneRenderer::draw_sprite(const ui::Sprite& sprite, const Rect& out, SDL_Color color, float scale) {
    if (!sprite.image().empty() && images_) {
        if (TexturePtr picture = images_(sprite.image())) {
            draw_picture(picture, out, color);
            return;
        }
    }
    const float radius = sprite.corner_radius() * scale;
    if (observer_) {
        Drawn d = drawn(Drawn::Fill, out, color);
        d.radius = radius;
        observer_(d);
    }
    painter_.fill_rect(out, color, radius);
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
    if (observer_) {
        Drawn d = drawn(Drawn::Picture, out, tint);
        d.picture = picture;
        d.source = source;
        observer_(d);
    }
    painter_.draw_texture(texture, out, tint, source);
}

void SceneRenderer::draw_picture(const TexturePtr& picture, const Rect& out, SDL_Color tint) {
    if (!picture) return;
    if (software_) {
        int w = static_cast<int>(std::lround(out.w)), h = static_cast<int>(std::lround(out.h));
        if (w > 0 && h > 0 && static_cast<std::size_t>(w) * h <= 4096u * 4096u) {
            Rect at{std::round(out.x), std::round(out.y), static_cast<float>(w), static_cast<float>(h)};
            if (observer_) {
                Drawn d = drawn(Drawn::Picture, at, tint);
                d.picture = picture;
                observer_(d);
            }
            painter_.draw_texture(textures_.get_sized(picture, w, h), at, tint);
            return;
        }
    }
    if (observer_) {
        Drawn d = drawn(Drawn::Picture, out, tint);
        d.picture = picture;
        observer_(d);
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
void SceneRenderer::draw_label(const ui::Label& label, const Rect& out, float alpha, Vec3 world_scale,
                               const CanvasTransform& t) {
    if (label.runs().empty()) return;
    float scale = std::fabs(world_scale.y) * t.scale();
    int box_w = std::max(static_cast<int>(std::lround(out.w)), 1);
    int box_h = std::max(static_cast<int>(std::lround(out.h)), 1);
    TextLayout layout = label_layout(label, scale, box_w, box_h);
    if (layout.pixel_size < 1) return;
    const std::vector<TextRun> runs = label_runs(label);
    const TextCache::Rendered& text = texts_.render(runs, layout);
    if (text.texture == nullptr) return;
    float x = out.x;
    if (auto offset = label.scroll_offset()) {
        x = out.x - *offset * std::fabs(world_scale.x) * t.scale();
    } else {
        if (layout.align == TextAlign::Center) x = out.x + (out.w - text.width) / 2;
        if (layout.align == TextAlign::Right) x = out.x + out.w - text.width;
    }
    float y = out.y + (out.h - text.height) / 2;
    // Whole pixels keep the glyphs sharp (a plain copy, no resampling).
    Rect dst{std::round(x), std::round(y), static_cast<float>(text.width), static_cast<float>(text.height)};
    if (observer_) {
        std::string plain;
        for (const auto& r : runs) plain += r.text;
        Drawn d = drawn(Drawn::Text, dst, SDL_Color{255, 255, 255, channel(alpha)});
        d.text = std::move(plain);
        d.pixel_size = text.pixel_size;
        d.wrap_width = layout.wrap ? layout.max_width : 0;
        observer_(d);
    }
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
