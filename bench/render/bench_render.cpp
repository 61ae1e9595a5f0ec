// Figures for the screen:
//   BM_MenuFrame500Cells     one drawn frame of a menu screen whose grid holds 500 cells, in
//                            the software renderer at 1920x1080           (target: at most 8 ms)
//   BM_StartToMainScreen     process start to the main screen uncovered, headless demo mode,
//                            the embedded server's start included          (target: at most 500 ms)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace {

using namespace platform;

TexturePtr picture(int w, int h, std::uint8_t shade) {
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < t->rgba.size(); i += 4) {
        t->rgba[i] = shade;
        t->rgba[i + 1] = static_cast<std::uint8_t>(i / 4 % 255);
        t->rgba[i + 2] = 200;
        t->rgba[i + 3] = (i / 4) % 7 == 0 ? 0 : 255;  // some transparency, as skin pictures have
    }
    return t;
}

ui::Sprite& sprite(SceneObject& o, float w, float h, Color c, int depth, float radius = 0) {
    auto& s = o.add_component<ui::Sprite>();
    s.set_size(w, h);
    s.set_color(c);
    s.set_depth(depth);
    s.set_corner_radius(radius);
    return s;
}

ui::Label& label(SceneObject& o, std::string text, float w, float h, int size, int depth) {
    auto& l = o.add_component<ui::Label>();
    l.set_size(w, h);
    l.set_font_size(size);
    l.set_depth(depth);
    l.set_overflow(ui::Overflow::Clamp);
    l.set_overflow_ellipsis(true);
    l.set_text(std::move(text));
    return l;
}

// A menu screen like the game's: background, top bar with the balances, the side menu of
// seven buttons, and a clipped scroll view whose grid holds `cells` skin cells (frame,
// picture fitted into it, name with ellipsis, price).
struct MenuScene {
    ManualClock clock;
    Log log;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Scene> scene;
    std::vector<TexturePtr> pictures;

    explicit MenuScene(int cells) {
        Services services;
        services.log = &log;
        runtime = std::make_unique<Runtime>(clock, services);
        ui::install(*runtime);
        scene = std::make_unique<Scene>(*runtime, "Categories", 0);
        SceneObject& root = scene->root().create_child("Canvas");
        sprite(root.create_child("background"), 1920, 1080, Color{0.06f, 0.08f, 0.12f, 1}, 0);
        SceneObject& top = root.create_child("top");
        top.set_local_position({0, 490, 0});
        sprite(top, 1920, 100, Color{0.1f, 0.12f, 0.2f, 1}, 1);
        SceneObject& balance = top.create_child("balance");
        balance.set_local_position({600, 0, 0});
        label(balance, "$ 12,345.60", 400, 60, 40, 3);
        SceneObject& credits = top.create_child("credits");
        credits.set_local_position({200, 0, 0});
        label(credits, "[FFAA00]1 250[-] кредитов", 400, 60, 32, 3);
        SceneObject& menu = root.create_child("menu");
        menu.set_local_position({-860, 300, 0});
        const char* names[] = {"Главная", "Отряд", "Инвентарь", "Магазин", "Рулетка", "Выводы", "Промо"};
        for (int i = 0; i < 7; ++i) {
            SceneObject& b = menu.create_child(names[i]);
            b.set_local_position({0, -110.0f * i, 0});
            sprite(b, 180, 90, Color{0.2f, 0.36f, 1, 1}, 2, 16);
            label(b.create_child("Label"), names[i], 170, 40, 24, 3);
        }
        SceneObject& view = root.create_child("view");
        view.set_local_position({100, -50, 0});
        auto& panel = view.add_component<ui::Panel>();
        panel.set_clipping(true);
        panel.set_clip_size({1600, 860, 0});
        view.add_component<ui::ScrollView>().set_movement(ui::Movement::Vertical);
        SceneObject& grid_obj = view.create_child("grid");
        grid_obj.set_local_position({-700, 330, 0});
        auto& grid = grid_obj.add_component<ui::Grid>();
        grid.set_cell_size(200, 250);
        grid.set_max_per_line(8);
        for (int i = 0; i < 4; ++i) pictures.push_back(picture(228, 171, static_cast<std::uint8_t>(60 * i)));
        for (int i = 0; i < cells; ++i) {
            SceneObject& cell = grid_obj.create_child("cell");
            sprite(cell, 180, 230, Color{0.15f, 0.17f, 0.25f, 1}, 4, 12);
            SceneObject& pic = cell.create_child("Texture");
            pic.set_local_position({0, 20, 0});
            auto& tex = pic.add_component<ui::TextureWidget>();
            tex.set_depth(8);
            tex.set_texture(pictures[static_cast<std::size_t>(i) % pictures.size()]);
            pic.add_component<ui::Stretch>().fit_inside(cell, 228.0f / 171.0f, 1);
            SceneObject& name = cell.create_child("name");
            name.set_local_position({0, -70, 0});
            label(name, "AK-47 | Огненный змей " + std::to_string(i), 170, 30, 20, 9);
            SceneObject& price = cell.create_child("price");
            price.set_local_position({0, -100, 0});
            label(price, "$ " + std::to_string(i * 3) + ".50", 170, 30, 20, 9);
        }
        grid.reposition();
    }
    ~MenuScene() {
        scene.reset();
        runtime.reset();
    }
};

void BM_MenuFrame500Cells(benchmark::State& state) {
    auto display = render::Display::open(render::DisplayOptions{.headless = true, .width = 1920, .height = 1080});
    auto fonts = render::FontSet::open();
    if (!display || !fonts) {
        state.SkipWithError("no headless display or font");
        return;
    }
    MenuScene menu(static_cast<int>(state.range(0)));
    render::SceneRenderer renderer(**display, *fonts);
    renderer.draw(menu.scene.get());  // the first frame fills the caches
    std::uint64_t renders = renderer.texts().renders();
    for (auto _ : state) renderer.draw(menu.scene.get());
    state.counters["text_renders_per_frame"] =
        static_cast<double>(renderer.texts().renders() - renders) / static_cast<double>(state.iterations());
    state.counters["drawn_widgets"] = static_cast<double>(renderer.stats().drawn);
    state.counters["skipped_widgets"] = static_cast<double>(renderer.stats().skipped);
    state.SetLabel("target: at most 8 ms per frame");
}
BENCHMARK(BM_MenuFrame500Cells)->Arg(500)->Unit(benchmark::kMillisecond);

// The game as a child process speaking the automation protocol.
class GameProcess {
public:
    explicit GameProcess(const std::string& data_dir) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, to_child[1]);
        posix_spawn_file_actions_addclose(&fa, from_child[0]);
        std::string exe = SKINS_EXE;
        std::vector<std::string> args{exe, "--demo", "--headless", "--automation", "--data-dir", data_dir};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(to_child[0]);
        close(from_child[1]);
        in_ = fdopen(to_child[1], "w");
        out_ = fdopen(from_child[0], "r");
    }
    ~GameProcess() {
        if (in_) {
            std::fputs("{\"cmd\":\"quit\"}\n", in_);
            std::fclose(in_);
        }
        if (out_) std::fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return pid_ > 0 && in_ && out_; }
    nlohmann::json ask(const std::string& line) {
        std::fputs((line + "\n").c_str(), in_);
        std::fflush(in_);
        std::string answer;
        int ch;
        while ((ch = std::fgetc(out_)) != EOF && ch != '\n') answer.push_back(static_cast<char>(ch));
        return nlohmann::json::parse(answer, nullptr, false);
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// state.range(0): 1 for a first start (a fresh data folder: the server creates its content),
// 0 for a returning player (the folder of the previous run).
void BM_StartToMainScreen(benchmark::State& state) {
    bool fresh = state.range(0) == 1;
    auto base = std::filesystem::temp_directory_path() / ("bench_start_" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    int run = 0;
    if (!fresh) {
        GameProcess warmup((base / "player").string());
        warmup.ask("{\"cmd\":\"idle\",\"max_seconds\":30}");
    }
    bool uncovered = true;
    for (auto _ : state) {
        std::string dir = (base / (fresh ? "fresh" + std::to_string(run++) : std::string("player"))).string();
        auto begin = std::chrono::steady_clock::now();
        GameProcess game(dir);
        if (!game.ok()) {
            state.SkipWithError("cannot start the game");
            break;
        }
        auto idle = game.ask("{\"cmd\":\"idle\",\"max_seconds\":30}");
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (idle.is_discarded() || !idle.value("idle", false)) uncovered = false;
        auto loading = game.ask("{\"cmd\":\"state\",\"tag\":\"loading\"}");
        if (loading.value("ok", false) && loading.value("active", false)) uncovered = false;
    }
    std::filesystem::remove_all(base);
    state.counters["uncovered"] = uncovered ? 1 : 0;
    state.SetLabel(std::string(fresh ? "first start" : "returning player") + "; target: at most 500 ms");
}
BENCHMARK(BM_StartToMainScreen)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
