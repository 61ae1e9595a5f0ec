// Frames that move on the game's own menu scene (scripted server, headless, the software
// renderer at 1920x1080), each beside a floor of bare SDL drawing the same visible widgets in
// the same run:
//   BM_ScrollInventory/N   the inventory section with N skins (300 distinct pictures), scrolled down at 1,200 units a second for 240 frames
//   BM_SpinRevealRow/N     an opening's 40-cell reveal row rolling to the won cell, with the
//                          player's inventory of N skins built in its hidden section
// The pictures come from the scripted server, one download per distinct address.
// N = 300, 3,000 and 10,000: what is in sight is the same at every size, so are the targets.
// Each frame is the engine's frame (tasks, updates, tweens, layout) and the drawing.
//
// The floor replays, with plain SDL calls, the primitives our frame drew (the renderer's
// observer hands them over): the same fills (opaque ones unblended), the same pictures scaled
// once to their drawn size, the same texts rendered once with SDL_ttf, under the same clips.
// Every frame is also checked: the widgets drawn are exactly the widgets the toolkit's own
// queries find in sight (active, not transparent, inside the canvas and their panels' clips),
// so a renderer that skipped too much, or drew what cannot be seen, fails instead of looking
// fast. Reported: the median and worst frame against the floor's, and the worst against the
// 16.7 ms of a frame at 60 a second.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "cases/open_case.h"
#include "cases/preview_case.h"
#include "platform/json/json.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"
#include "scripted_menu.h"
#include "shell/main_screen.h"
#include "shell/user_controlller.h"

namespace {

using namespace platform;
using platform::http::FakeAnswer;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;
constexpr double kFrameBudgetMs = 1000.0 / 60;
constexpr int kPictures = 300;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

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

struct Figures {
    FrameTimes ours, floor;
    FrameTimes draw;  // the drawing part of ours
    double drawn_per_frame = 0;
    double objects_per_frame = 0;  // looked into by the renderer
    double extents_per_frame = 0;  // recomputed
};
std::map<std::string, Figures> g_figures;

// The widgets in sight by the toolkit's own queries, counted the slow way: every active
// widget, its alpha through Widget::final_alpha and the disabled buttons above, its bounds
// (the drawn part) against the canvas and Widget::clip(); a label's reach grown by its size.
std::size_t visible_by_the_toolkit(const Scene& scene) {
    std::size_t n = 0;
    const ui::Rect canvas = ui::Rect::canvas();
    for (ui::Widget* w : ui::visible_widgets(scene)) {
        float alpha = std::clamp(w->final_alpha(), 0.0f, 1.0f);
        for (const SceneObject* o = &w->object(); o; o = o->parent())
            if (auto* b = ui::find_component<ui::Button>(*o); b && !b->enabled()) {
                alpha *= 0.5f;
                break;
            }
        if (!(alpha * 255 >= 0.5f)) continue;
        ui::Rect box = w->bounds();
        ui::Rect view = canvas;
        if (auto clip = w->clip()) view = view.intersected(*clip);
        const bool label = dynamic_cast<const ui::Label*>(w) != nullptr;
        ui::Rect shown = box;
        if (!label) {
            ui::Rect r = w->draw_region();
            shown = ui::Rect{box.left + r.left * box.width(), box.bottom + r.bottom * box.height(),
                             box.left + r.right * box.width(), box.bottom + r.top * box.height()};
        }
        ui::Rect reach = shown;
        if (label) {
            float g = std::max(shown.width(), shown.height());
            reach = ui::Rect{shown.left - g, shown.bottom - g, shown.right + g, shown.top + g};
        }
        bool empty_view = !(view.width() > 0) || !(view.height() > 0);
        bool empty_shown = !(shown.width() > 0) || !(shown.height() > 0);
        ui::Rect meet = reach.intersected(view);
        if (empty_view || empty_shown || !(meet.width() > 0) || !(meet.height() > 0)) continue;
        if (!label && !dynamic_cast<const ui::Sprite*>(w) && !dynamic_cast<const ui::TextureWidget*>(w)) continue;
        ++n;
    }
    return n;
}

// The floor: plain SDL on the same output, drawing a frame's primitives again. Pictures and
// texts are made the first time they are seen (scaled or rendered once) and kept.
class BareReplay {
public:
    explicit BareReplay(SDL_Renderer* r) : r_(r) {}
    BareReplay(const BareReplay&) = delete;
    BareReplay& operator=(const BareReplay&) = delete;
    ~BareReplay() {
        for (auto& [k, t] : pictures_) SDL_DestroyTexture(t);
        for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
        for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    }

    void frame(const std::vector<render::SceneRenderer::Drawn>& drawn) {
        SDL_RenderSetClipRect(r_, nullptr);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r_, 12, 16, 28, 255);
        SDL_RenderClear(r_);
        for (const auto& d : drawn) {
            if (d.clip) {
                SDL_Rect c = pixels(*d.clip);
                SDL_RenderSetClipRect(r_, &c);
            } else {
                SDL_RenderSetClipRect(r_, nullptr);
            }
            SDL_Rect out = pixels(d.out);
            switch (d.kind) {
                case render::SceneRenderer::Drawn::Fill:
                    SDL_SetRenderDrawBlendMode(r_, d.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                    SDL_SetRenderDrawColor(r_, d.color.r, d.color.g, d.color.b, d.color.a);
                    SDL_RenderFillRect(r_, &out);
                    break;
                case render::SceneRenderer::Drawn::Picture: {
                    SDL_Texture* t = picture(d, out);
                    if (t == nullptr) break;
                    SDL_SetTextureColorMod(t, d.color.r, d.color.g, d.color.b);
                    SDL_SetTextureAlphaMod(t, d.color.a);
                    SDL_RenderCopy(r_, t, nullptr, &out);
                    break;
                }
                case render::SceneRenderer::Drawn::Text: {
                    const Text* t = text(d);
                    if (t == nullptr) break;
                    SDL_SetTextureAlphaMod(t->texture, d.color.a);
                    SDL_Rect at{out.x, out.y, t->w, t->h};
                    SDL_RenderCopy(r_, t->texture, nullptr, &at);
                    break;
                }
            }
        }
        SDL_RenderPresent(r_);
    }

private:
    struct Text {
        SDL_Texture* texture;
        int w, h;
    };
    static SDL_Rect pixels(const render::Rect& r) {
        return SDL_Rect{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                        static_cast<int>(std::lround(r.w)), static_cast<int>(std::lround(r.h))};
    }
    SDL_Texture* picture(const render::SceneRenderer::Drawn& d, const SDL_Rect& out) {
        if (!d.picture || out.w <= 0 || out.h <= 0) return nullptr;
        auto key = std::make_tuple(d.picture->id, out.w, out.h);
        if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
        const Texture& p = *d.picture;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(p.rgba.data()), p.width, p.height,
                                                            32, p.width * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, out.w, out.h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Texture* t = nullptr;
        if (s != nullptr && sized != nullptr) {
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_Rect src{0, 0, p.width, p.height};
            if (d.source) src = *d.source;
            SDL_BlitScaled(s, &src, sized, nullptr);
            t = SDL_CreateTextureFromSurface(r_, sized);
            if (t != nullptr) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        }
        if (s != nullptr) SDL_FreeSurface(s);
        if (sized != nullptr) SDL_FreeSurface(sized);
        pictures_.emplace(key, t);
        return t;
    }
    const Text* text(const render::SceneRenderer::Drawn& d) {
        auto key = std::make_tuple(d.text, d.pixel_size, d.wrap_width);
        if (auto it = texts_.find(key); it != texts_.end()) return &it->second;
        TTF_Font*& font = fonts_[d.pixel_size];
        if (font == nullptr) font = TTF_OpenFont(render::kDefaultFontPath, d.pixel_size);
        if (font == nullptr || d.text.empty()) return nullptr;
        SDL_Color white{255, 255, 255, 255};
        SDL_Surface* s = d.wrap_width > 0
                             ? TTF_RenderUTF8_Blended_Wrapped(font, d.text.c_str(), white, static_cast<Uint32>(d.wrap_width))
                             : TTF_RenderUTF8_Blended(font, d.text.c_str(), white);
        if (s == nullptr) return nullptr;
        Text t{SDL_CreateTextureFromSurface(r_, s), s->w, s->h};
        SDL_FreeSurface(s);
        return &texts_.emplace(key, t).first->second;
    }

    SDL_Renderer* r_;
    std::map<std::tuple<std::uint64_t, int, int>, SDL_Texture*> pictures_;
    std::map<std::tuple<std::string, int, int>, Text> texts_;
    std::map<int, TTF_Font*> fonts_;
};

// The menu scene with its renderer, the player owning `skins` skins.
struct DrawnMenu {
    explicit DrawnMenu(int skins) {
        if (!menu.ok) {
            error = "the menu scene did not start";
            return;
        }
        auto d = render::Display::open(render::DisplayOptions{.headless = true, .width = kW, .height = kH});
        auto f = render::FontSet::open();
        if (!d || !f) {
            error = d ? f.error() : d.error();
            return;
        }
        display = std::move(*d);
        render::install_text_metrics(menu.harness->runtime(), *f);
        renderer = std::make_unique<render::SceneRenderer>(*display, *f);
        renderer->set_background(SDL_Color{12, 16, 28, 255});
        renderer->set_image_source(render::png_folder_images(SKINS_SOURCE_DIR "/assets/images"));
        renderer->set_observer([this](const render::SceneRenderer::Drawn& drawn) { this->drawn.push_back(drawn); });
        replay = std::make_unique<BareReplay>(display->renderer());
        menu.http->script("/inventory.php", FakeAnswer::ok(bench::skins_json(skins, kPictures)));
        bench::serve_pictures(*menu.http, kPictures);
        auto& h = *menu.harness;
        (void)h.tap("SideMenu/Grid/InventoryButton");
        grid = h.find_path("Sections/Inventory/View/Grid");
        for (int i = 0; i < 600 && !(grid && grid->child_count() == std::size_t(skins) && filled()); ++i) h.frames(1);
        if (!grid || grid->child_count() != std::size_t(skins) || !filled()) {
            error = "the inventory grid never filled: " + std::to_string(grid ? grid->child_count() : 0) + " cells";
            return;
        }
        h.advance(1);  // the section's fades end
        draw();
    }
    bool filled() const {
        for (SceneObject* cell : grid->children())
            if (!cell->find_child("Container/Texture")) return false;
        return true;
    }
    // One frame of ours, then the same frame bare; while checking, false when the drawn
    // widgets are not the visible ones (the check walks the whole tree and would evict what
    // the next frame uses, so timed passes repeat a checked pass without it).
    bool checking = true;
    bool frame(Figures& figures) {
        drawn.clear();
        auto t0 = Clock::now();
        menu.harness->frames(1);
        auto d0 = Clock::now();
        draw();
        figures.ours.ms.push_back(ms_since(t0));
        figures.draw.ms.push_back(ms_since(d0));
        auto f0 = Clock::now();
        replay->frame(drawn);
        figures.floor.ms.push_back(ms_since(f0));
        figures.drawn_per_frame += static_cast<double>(renderer->stats().drawn);
        figures.objects_per_frame += static_cast<double>(renderer->stats().objects);
        figures.extents_per_frame += static_cast<double>(renderer->stats().extents);
        if (!checking) return true;
        std::size_t visible = visible_by_the_toolkit(menu.harness->scene());
        if (renderer->stats().drawn != visible) {
            error = "drawn " + std::to_string(renderer->stats().drawn) + " widgets, " + std::to_string(visible) + " visible";
            return false;
        }
        return true;
    }
    void draw() { renderer->draw(&menu.harness->scene()); }

    bench::ScriptedMenu menu{bench::bench_user()};
    std::unique_ptr<render::Display> display;
    std::unique_ptr<render::SceneRenderer> renderer;
    std::unique_ptr<BareReplay> replay;
    std::vector<render::SceneRenderer::Drawn> drawn;
    SceneObject* grid = nullptr;
    std::string error;
};

void finish(benchmark::State& state, const std::string& key, Figures& f) {
    const double frames = std::max<double>(1, static_cast<double>(f.ours.ms.size()));
    f.drawn_per_frame /= frames;
    f.objects_per_frame /= frames;
    f.extents_per_frame /= frames;
    state.counters["objects_per_frame"] = f.objects_per_frame;
    state.counters["extents_per_frame"] = f.extents_per_frame;
    state.counters["median_ms"] = f.ours.median();
    state.counters["worst_ms"] = f.ours.worst();
    state.counters["draw_median_ms"] = f.draw.median();
    state.counters["floor_median_ms"] = f.floor.median();
    state.counters["floor_worst_ms"] = f.floor.worst();
    state.counters["drawn_per_frame"] = f.drawn_per_frame;
    if (f.drawn_per_frame < 10) {
        state.SkipWithError("the frames drew almost nothing");
        return;
    }
    g_figures[key] = f;
}

void BM_ScrollInventory(benchmark::State& state) {
    const int skins = static_cast<int>(state.range(0));
    DrawnMenu m(skins);
    if (!m.error.empty()) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    auto* view = m.menu.harness->find_path("Sections/Inventory/View")->get_component<ui::ScrollView>();
    auto scroll = [&](Figures& f) {
        view->reset_position();
        m.draw();
        double total = 0;
        for (int frame = 0; frame < 240; ++frame) {
            view->move_relative({0, 20, 0});  // 1,200 units a second
            if (!m.frame(f)) return -1.0;
            total += f.ours.ms.back();
        }
        return total / 240;
    };
    Figures checked, f;
    if (scroll(checked) < 0) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    m.checking = false;
    for (auto _ : state) state.SetIterationTime(scroll(f) / 1e3);
    finish(state, "inventory scroll, " + std::to_string(skins) + " skins", f);
}

std::string open_answer(int entries) {
    const std::string loot = bench::skins_json(entries, entries);
    const std::string won = R"({"ID":"1035","Image":"http://127.0.0.1:1/img/35/92fx69fdpx2x","Name_en":"Dusk",)"
                            R"("Name_ru":"x","Price":"12.5","Quality":"Field-Tested","Rarity":"rare","Type":"Rifle",)"
                            R"("IsKnife":"0"})";
    return R"({"balance":"99990","inventoryCost":"10","exp":"60","rank":{"ID":"1","Image":"","Points":"0",)"
           R"("RangePoints":"100","Title_en":"Recruit","Title_ru":"x"},"loot":)" +
           loot + R"(,"result":)" + won + "}";
}

void BM_SpinRevealRow(benchmark::State& state) {
    const int skins = static_cast<int>(state.range(0));
    DrawnMenu m(skins);
    if (!m.error.empty()) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    auto& h = *m.menu.harness;
    m.menu.http->script("/shop.php", FakeAnswer::ok("[]"));
    m.menu.http->script("/previewCase.php", FakeAnswer::ok("[]"));
    (void)h.tap("SideMenu/Grid/ShopButton");
    h.frames(2);
    cases::Shop::CaseItem item;
    item.ID = "c1";
    item.Price = "5";
    item.Points = "0";
    item.Available = "1";
    cases::PreviewCase::Preview(item, false, false);
    h.advance(1);
    SceneObject* rowObject = h.find_path("Sections/Shop/PreviewPart/RowView/Row");
    auto* row = rowObject ? rowObject->get_component<cases::GenerateCaseOpenRow>() : nullptr;
    auto* spring = h.find_path("Sections/Shop/PreviewPart/RowView")->get_component<ui::SpringMove>();
    if (!row || !spring) {
        state.SkipWithError("no reveal row");
        return;
    }
    const std::string answer = open_answer(40);
    Figures checked, f;
    bool check_pass = true;
    for (auto _ : state) {
        auto decoded = json::decode_strict<cases::OpenCase::OpenCaseResponse>(answer);
        if (!decoded || decoded->loot.size() != 40u) {
            state.SkipWithError("the answer does not decode");
            return;
        }
        shell::UserControlller::currentUser.Balance = decoded->balance;
        cases::CommonCaseData::skins = std::move(decoded->loot);
        cases::CommonCaseData::openResult = decoded->result;
        row->start_task(row->FillGridElements());
        // The row's pictures arrive, then the roll begins.
        for (int i = 0; i < 120 && !spring->enabled(); ++i) h.frames(1);
        m.checking = check_pass;
        Figures& into = check_pass ? checked : f;
        double total = 0;
        int frames = 0;
        // The roll until its spring lands (at most 8 s).
        while (spring->enabled() && frames < 480) {
            if (!m.frame(into)) {
                state.SkipWithError(m.error.c_str());
                return;
            }
            total += into.ours.ms.back();
            ++frames;
        }
        if (frames < 30) {
            state.SkipWithError("the roll did not run");
            return;
        }
        state.SetIterationTime(total / 1e3 / frames);
        check_pass = false;
        h.advance(3);
        shell::Main::CloseSkinModal();
        h.advance(0.5);
    }
    finish(state, "reveal row roll, " + std::to_string(skins) + " skins", f);
}

BENCHMARK(BM_ScrollInventory)->Arg(300)->Arg(3000)->Arg(10000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpinRevealRow)->Arg(300)->Arg(3000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (TTF_Init() != 0) return 1;
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    using skins::bench::Bound;
    for (const auto& [name, f] : g_figures) {
        skins::bench::report({name + ": median frame", f.ours.median(), f.floor.median(), "ms", Bound::Ratio, true, 1.2});
        skins::bench::report({name + ": worst frame", f.ours.worst(), f.floor.worst(), "ms", Bound::Ratio, true, 1.5});
        skins::bench::report({name + ": worst frame, 60 a second", f.ours.worst(), 0, "ms", Bound::Ours, true, kFrameBudgetMs});
    }
    return 0;
}
