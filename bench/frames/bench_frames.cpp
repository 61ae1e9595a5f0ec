// Frames that move, in the software renderer at 1920x1080 (headless), each beside a floor of
// bare SDL drawing the same visible rectangles, pictures and texts in the same run:
//   BM_ScrollGrid300   a grid of 300 skin cells (frame, rarity strip, picture, name, price), 8 to
//                      a row, scrolled through once at a steady 1,200 units a second: every frame
//                      moves every visible cell, and new cells (new pictures, new texts) come
//                      into view all the way down
//   BM_SpinRevealRow   the 40-cell reveal row spinning past at 2,400 units a second
// Each frame is the engine's frame (tweens, layout) and the drawing. Reported: the median and
// the worst frame, against the floor's and against the 16.7 ms of a frame at 60 per second.
// The cells are built in code, in the shape of the game's skin cells.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <tuple>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;
constexpr double kDt = 1.0 / 60;
constexpr double kFrameBudgetMs = 1000.0 / 60;

// The geometry both drawers share, in canvas units (origin at the centre, y up).
struct Cell {
    float x, y;  // centre, relative to the moving content
    std::string name, price;
    Color rarity;
    TexturePtr picture;
};

constexpr float kCellW = 180, kCellH = 240, kPictureW = 170, kPictureH = 128;

const Color kRarities[] = {{0.69f, 0.76f, 0.85f, 1}, {0.37f, 0.6f, 0.85f, 1}, {0.29f, 0.41f, 1, 1},
                           {0.53f, 0.28f, 1, 1},     {0.83f, 0.18f, 0.9f, 1}, {0.92f, 0.29f, 0.29f, 1}};

// A picture of its own for every cell, so each one that comes into view is a new upload.
TexturePtr picture(int seed) {
    auto t = std::make_shared<Texture>();
    t->width = 228;
    t->height = 171;
    t->rgba.resize(static_cast<std::size_t>(t->width) * t->height * 4);
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x) {
            std::uint8_t* p = t->rgba.data() + (static_cast<std::size_t>(y) * t->width + x) * 4;
            p[0] = static_cast<std::uint8_t>(seed * 37 + x);
            p[1] = static_cast<std::uint8_t>(seed * 11 + y);
            p[2] = static_cast<std::uint8_t>(200 - seed);
            p[3] = (x + y) % 9 == 0 ? 0 : 255;  // some transparency, as skin pictures have
        }
    return t;
}

std::vector<Cell> grid_cells(int count, int per_row, float pitch_x, float pitch_y) {
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i) {
        Cell c;
        c.x = (static_cast<float>(i % per_row) - (per_row - 1) / 2.0f) * pitch_x;
        c.y = -static_cast<float>(i / per_row) * pitch_y;
        c.name = "[D1740A]StatTrak [-]AK-47 | Огненный змей " + std::to_string(i);
        c.price = "$ " + std::to_string(i * 3 + 1) + ".50";
        c.rarity = kRarities[i % 6];
        c.picture = picture(i);
        cells.push_back(std::move(c));
    }
    return cells;
}

// A rectangle on the canvas: its lower left corner and size.
struct Area {
    float x, y, w, h;
};

// A motion: the content's start position, its velocity, and the visible window.
struct Motion {
    Vec3 start;
    Vec3 velocity;  // units a second
    Area view;      // the clip
    int frames;
};

struct FrameTimes {
    std::vector<double> ms;
    double median() const {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

std::map<std::string, FrameTimes> g_times;

// Ours: the cells as scene objects under a clipping panel, moved every frame.
FrameTimes run_ours(const std::vector<Cell>& cells, const Motion& m, std::string& error, std::size_t& drawn) {
    FrameTimes times;
    ManualClock clock;
    Services services;
    services.log = &null_log();
    Runtime runtime(clock, std::move(services));
    ui::install(runtime);
    auto display = render::Display::open(render::DisplayOptions{.headless = true, .width = kW, .height = kH});
    auto fonts = render::FontSet::open();
    if (!display || !fonts) {
        error = display ? fonts.error() : display.error();
        return times;
    }
    render::install_text_metrics(runtime, *fonts);
    render::SceneRenderer renderer(**display, *fonts);
    renderer.set_background(SDL_Color{12, 16, 28, 255});
    Scene& scene = runtime.load_empty_scene("Frames");
    SceneObject& view = scene.root().create_child("view");
    auto& panel = view.add_component<ui::Panel>();
    panel.set_clipping(true);
    panel.set_clip_center({m.view.x + m.view.w / 2, m.view.y + m.view.h / 2, 0});
    panel.set_clip_size({m.view.w, m.view.h, 0});
    SceneObject& content = view.create_child("content");
    content.set_local_position(m.start);
    for (const Cell& c : cells) {
        SceneObject& cell = content.create_child("cell");
        cell.set_local_position({c.x, c.y, 0});
        auto& frame = cell.add_component<ui::Sprite>();
        frame.set_size(kCellW, kCellH);
        frame.set_color(Color{0.15f, 0.17f, 0.25f, 1});
        frame.set_depth(4);
        SceneObject& strip = cell.create_child("rarity");
        strip.set_local_position({0, -kCellH / 2 + 4, 0});
        auto& s = strip.add_component<ui::Sprite>();
        s.set_size(kCellW, 8);
        s.set_color(c.rarity);
        s.set_depth(5);
        SceneObject& pic = cell.create_child("Texture");
        pic.set_local_position({0, 30, 0});
        auto& tex = pic.add_component<ui::TextureWidget>();
        tex.set_size(kPictureW, kPictureH);
        tex.set_depth(8);
        tex.set_texture(c.picture);
        for (auto [name, text, y] : {std::tuple{"name", &c.name, -62.0f}, {"price", &c.price, -92.0f}}) {
            SceneObject& o = cell.create_child(name);
            o.set_local_position({0, y, 0});
            auto& l = o.add_component<ui::Label>();
            l.set_size(170, 28);
            l.set_font_size(20);
            l.set_depth(9);
            l.set_overflow(ui::Overflow::Clamp);
            l.set_overflow_ellipsis(true);
            l.set_text(*text);
        }
    }
    for (int f = 0; f < m.frames; ++f) {
        auto begin = Clock::now();
        clock.advance(kDt);
        Vec3 p = content.local_position();
        content.set_local_position({p.x + static_cast<float>(m.velocity.x * kDt), p.y + static_cast<float>(m.velocity.y * kDt), 0});
        runtime.frame();
        renderer.draw(&scene);
        times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        drawn += renderer.stats().drawn;
    }
    return times;
}

// The floor: bare SDL on the same kind of output, drawing what is visible of the same cells
// each frame: two filled rectangles, the picture, the name and the price (the picture scaled
// to its box and each text rendered once, when its cell first comes into view, and kept).
FrameTimes run_bare(const std::vector<Cell>& cells, const Motion& m, std::string& error, std::size_t& drawn) {
    FrameTimes times;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        error = SDL_GetError();
        return times;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    TTF_Font* font = TTF_OpenFont(render::kDefaultFontPath, 20);
    if (r == nullptr || font == nullptr) {
        error = "bare SDL: " + std::string(SDL_GetError());
        return times;
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    struct Drawn {
        SDL_Texture* picture = nullptr;
        SDL_Texture* name = nullptr;
        SDL_Texture* price = nullptr;
        int name_w = 0, name_h = 0, price_w = 0, price_h = 0;
    };
    std::vector<Drawn> made(cells.size());
    auto text = [&](const std::string& s, int& w, int& h) {
        SDL_Surface* t = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255});
        SDL_Texture* tex = SDL_CreateTextureFromSurface(r, t);
        w = t->w;
        h = t->h;
        SDL_FreeSurface(t);
        return tex;
    };
    auto rect = [](float cx, float cy, float w, float h) {
        return SDL_Rect{static_cast<int>(cx - w / 2 + kW / 2), static_cast<int>(kH / 2 - cy - h / 2), static_cast<int>(w),
                        static_cast<int>(h)};
    };
    SDL_Rect clip = rect(m.view.x + m.view.w / 2, m.view.y + m.view.h / 2, m.view.w, m.view.h);
    Vec3 pos = m.start;
    for (int f = 0; f < m.frames; ++f) {
        auto begin = Clock::now();
        pos = {pos.x + static_cast<float>(m.velocity.x * kDt), pos.y + static_cast<float>(m.velocity.y * kDt), 0};
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 12, 16, 28, 255);
        SDL_RenderClear(r);
        SDL_RenderSetClipRect(r, &clip);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            float cx = pos.x + c.x, cy = pos.y + c.y;
            SDL_Rect box = rect(cx, cy, kCellW, kCellH);
            if (!SDL_HasIntersection(&box, &clip)) continue;
            Drawn& d = made[i];
            if (d.picture == nullptr) {
                SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(c.picture->rgba.data()),
                                                                    c.picture->width, c.picture->height, 32,
                                                                    c.picture->width * 4, SDL_PIXELFORMAT_RGBA32);
                // Scaled once to the size it is drawn at, so each frame copies it unscaled.
                SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kPictureW),
                                                                    static_cast<int>(kPictureH), 32, SDL_PIXELFORMAT_RGBA32);
                SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                SDL_BlitScaled(s, nullptr, sized, nullptr);
                d.picture = SDL_CreateTextureFromSurface(r, sized);
                SDL_FreeSurface(sized);
                SDL_FreeSurface(s);
                d.name = text(c.name, d.name_w, d.name_h);
                d.price = text(c.price, d.price_w, d.price_h);
            }
            SDL_SetRenderDrawColor(r, 38, 43, 64, 255);
            SDL_RenderFillRect(r, &box);
            SDL_Rect strip = rect(cx, cy - kCellH / 2 + 4, kCellW, 8);
            SDL_SetRenderDrawColor(r, static_cast<Uint8>(c.rarity.r * 255), static_cast<Uint8>(c.rarity.g * 255),
                                   static_cast<Uint8>(c.rarity.b * 255), 255);
            SDL_RenderFillRect(r, &strip);
            SDL_Rect pic = rect(cx, cy + 30, kPictureW, kPictureH);
            SDL_RenderCopy(r, d.picture, nullptr, &pic);
            SDL_Rect name = rect(cx, cy - 62, static_cast<float>(std::min(d.name_w, 170)), static_cast<float>(d.name_h));
            SDL_Rect name_src{0, 0, name.w, d.name_h};
            SDL_RenderCopy(r, d.name, &name_src, &name);
            SDL_Rect price = rect(cx, cy - 92, static_cast<float>(d.price_w), static_cast<float>(d.price_h));
            SDL_RenderCopy(r, d.price, nullptr, &price);
            drawn += 5;
        }
        SDL_RenderPresent(r);
        times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    for (Drawn& d : made)
        for (SDL_Texture* t : {d.picture, d.name, d.price})
            if (t != nullptr) SDL_DestroyTexture(t);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return times;
}

// The grid: 300 cells, 8 to a row, in a 1,560 x 900 view; the content starts with its first
// row at the top and moves up until its last row has passed.
const std::vector<Cell>& grid() {
    static const std::vector<Cell> cells = grid_cells(300, 8, 195, 260);
    return cells;
}
Motion grid_motion() {
    Area view{-720, -470, 1560, 900};
    float top = view.y + view.h - kCellH / 2 - 10;
    float travel = 38 * 260.0f;
    return {{80, top, 0}, {0, 1200, 0}, view, static_cast<int>(travel / 1200 * 60)};
}

// The reveal row: 40 cells side by side in a 1,800 x 300 strip, spinning to the left.
const std::vector<Cell>& row() {
    static const std::vector<Cell> cells = grid_cells(40, 40, 210, 0);
    return cells;
}
Motion row_motion() {
    Area view{-900, -150, 1800, 300};
    float travel = 40 * 210.0f - 1800;
    return {{travel / 2, 0, 0}, {-2400, 0, 0}, view, static_cast<int>(travel / 2400 * 60)};
}

template <class Run>
void frames(benchmark::State& state, const char* key, const std::vector<Cell>& cells, const Motion& m, Run run) {
    FrameTimes all;
    std::size_t drawn = 0;
    for (auto _ : state) {
        std::string error;
        FrameTimes t = run(cells, m, error, drawn);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(std::accumulate(t.ms.begin(), t.ms.end(), 0.0) / 1e3 / static_cast<double>(t.ms.size()));
        all.ms.insert(all.ms.end(), t.ms.begin(), t.ms.end());
    }
    // Every frame drew something: a motion that left the view empty would measure nothing.
    if (drawn < all.ms.size()) state.SkipWithError("frames drew nothing");
    state.counters["median_ms"] = all.median();
    state.counters["worst_ms"] = all.worst();
    state.counters["frames"] = static_cast<double>(all.ms.size());
    state.counters["drawn_per_frame"] = all.ms.empty() ? 0 : static_cast<double>(drawn) / static_cast<double>(all.ms.size());
    g_times[key] = all;
}

void BM_ScrollGrid300(benchmark::State& state) { frames(state, "grid", grid(), grid_motion(), run_ours); }
void BM_ScrollGrid300BareSdl(benchmark::State& state) { frames(state, "grid bare", grid(), grid_motion(), run_bare); }
void BM_SpinRevealRow(benchmark::State& state) { frames(state, "row", row(), row_motion(), run_ours); }
void BM_SpinRevealRowBareSdl(benchmark::State& state) { frames(state, "row bare", row(), row_motion(), run_bare); }

// One pass is a whole scroll through fresh caches; three passes give the worst frame a chance.
BENCHMARK(BM_ScrollGrid300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollGrid300BareSdl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpinRevealRow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpinRevealRowBareSdl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    using skins::bench::Bound;
    for (auto [key, name] : {std::pair<std::string, std::string>{"grid", "scrolling grid of 300"}, {"row", "spinning reveal row"}}) {
        if (!g_times.count(key) || !g_times.count(key + " bare")) continue;
        const FrameTimes& ours = g_times[key];
        const FrameTimes& bare = g_times[key + " bare"];
        skins::bench::report({name + ": median frame", ours.median(), bare.median(), "ms", Bound::Ratio, true, 1.5});
        skins::bench::report({name + ": worst frame", ours.worst(), bare.worst(), "ms", Bound::Ours, true, kFrameBudgetMs});
    }
    return 0;
}
