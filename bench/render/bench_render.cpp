// Figures for the screen:
//   BM_MenuFrame500Cells     one drawn frame of the menu scene, started against the demo server,
//                            with a grid of 500 cells in its inventory section, in the software
//                            renderer at 1920x1080                        (target: at most 8 ms)
//                            (BENCH_RENDER_SHOT=file.png writes the frame measured)
//                            A still frame with warm caches: 133 widgets drawn, the other cells
//                            clipped out, no text rendered; moving frames are in bench_frames.
//   BM_StartToMainScreen     process start to the main screen uncovered, headless automation
//                            mode, the embedded server's start included: on the manual clock,
//                            so the fades take no time; the start as a player sees it, on the
//                            real clock, is in bench_start                  (target: at most 500 ms)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "bench_table.h"
#include "game.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"
#include "widget_builders.h"

extern char** environ;

namespace {

using namespace platform;

// The rows for the benchmarks' table by figure (a benchmark may run more than once while its
// iterations are found), reported once every benchmark has run.
std::map<std::string, skins::bench::Row> g_rows;
void keep(skins::bench::Row row) {
    std::string figure = row.figure;
    g_rows[figure] = std::move(row);
}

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

// The game's menu scene as the game shows it once started against the demo server (in this
// process, headless, on the game's own software renderer), with the inventory section shown
// and a clipped scroll view in it whose grid holds `cells` skin cells: frame, picture fitted
// into it, name with ellipsis, price.
// One game for the whole run: the session keeps the first server address it used in a
// static, as the game does, so a second game in the same process would not reach its server.
struct MenuWithGrid {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_frame_" + std::to_string(getpid()));
    std::unique_ptr<skins::app::Game> game;
    std::string error;
    std::vector<TexturePtr> pictures;

    explicit MenuWithGrid(int cells) {
        skins::app::Options options;
        options.demo = true;
        options.headless = true;
        options.automation = true;
        options.data_dir = dir.string();
        auto started = skins::app::Game::start(options);
        if (!started) {
            error = started.error();
            return;
        }
        game = std::move(*started);
        auto driver = game->make_driver();
        auto idle = driver->handle(nlohmann::json{{"cmd", "idle"}, {"max_seconds", 30}});
        Scene* scene = game->runtime().scene();
        SceneObject* sections = scene ? scene->root().find_child("Sections") : nullptr;
        if (!idle.value("idle", false) || sections == nullptr) {
            error = "the menu did not start";
            return;
        }
        for (SceneObject* s : sections->children()) s->set_active(s->name() == "Inventory");
        SceneObject* inventory = sections->find_child("Inventory");
        SceneObject& view = (inventory ? *inventory : *sections).create_child("benchView");
        view.set_local_position({0, -60, 0});
        auto& panel = view.add_component<ui::Panel>();
        panel.set_clipping(true);
        panel.set_clip_size({1560, 780, 0});
        view.add_component<ui::ScrollView>().set_movement(ui::Movement::Vertical);
        SceneObject& grid_obj = view.create_child("grid");
        grid_obj.set_local_position({-680, 260, 0});
        auto& grid = grid_obj.add_component<ui::Grid>();
        grid.set_cell_size(195, 260);
        grid.set_max_per_line(8);
        for (int i = 0; i < 4; ++i) pictures.push_back(picture(228, 171, static_cast<std::uint8_t>(60 * i)));
        for (int i = 0; i < cells; ++i) {
            SceneObject& cell = grid_obj.create_child("cell");
            skins::app::add_sprite(cell, 180, 240, Color{0.15f, 0.17f, 0.25f, 1}, 4, 12);
            SceneObject& pic = cell.create_child("Texture");
            pic.set_local_position({0, 20, 0});
            auto& tex = pic.add_component<ui::TextureWidget>();
            tex.set_depth(8);
            tex.set_texture(pictures[static_cast<std::size_t>(i) % pictures.size()]);
            pic.add_component<ui::Stretch>().fit_inside(cell, 228.0f / 171.0f, 1);
            SceneObject& name = cell.create_child("name");
            name.set_local_position({0, -75, 0});
            skins::app::add_label(name, "[D1740A]StatTrak [-]AK-47 | Огненный змей " + std::to_string(i), 170, 30, 20, 9);
            SceneObject& price = cell.create_child("price");
            price.set_local_position({0, -105, 0});
            skins::app::add_label(price, "$ " + std::to_string(i * 3) + ".50", 170, 30, 20, 9);
        }
        grid.reposition();
    }
    ~MenuWithGrid() {
        game.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_MenuFrame500Cells(benchmark::State& state) {
    static MenuWithGrid menu(500);
    if (!menu.error.empty()) {
        state.SkipWithError(menu.error.c_str());
        return;
    }
    Scene* scene = menu.game->runtime().scene();
    auto& renderer = menu.game->renderer();
    renderer.draw(scene);  // the first frame fills the caches
    std::uint64_t renders = renderer.texts().renders();
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) renderer.draw(scene);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() /
                      static_cast<double>(state.iterations());
    keep({"menu frame with 500 cells (still)", ms, 0, "ms", skins::bench::Bound::Ours, true, 8});
    state.counters["drawn_widgets"] = static_cast<double>(renderer.stats().drawn);
    state.counters["skipped_widgets"] = static_cast<double>(renderer.stats().skipped);
    state.counters["text_renders_per_frame"] =
        static_cast<double>(renderer.texts().renders() - renders) / static_cast<double>(state.iterations());
    state.SetLabel("500 cells; target: at most 8 ms per frame");
    if (const char* shot = std::getenv("BENCH_RENDER_SHOT")) (void)renderer.display().save_png(shot);
}
BENCHMARK(BM_MenuFrame500Cells)->Unit(benchmark::kMillisecond);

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
    double total_ms = 0;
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
        total_ms += std::chrono::duration<double, std::milli>(end - begin).count();
        if (idle.is_discarded() || !idle.value("idle", false)) uncovered = false;
        // Uncovered: the loading overlay is off and the dimming layer has faded out.
        auto loading = game.ask("{\"cmd\":\"state\",\"tag\":\"loading\"}");
        if (!loading.value("ok", false) || loading.value("active", true)) uncovered = false;
        auto fade = game.ask("{\"cmd\":\"find\",\"tag\":\"fade\"}");
        if (fade.value("ok", false) && !fade["objects"].empty()) {
            std::string sprite = fade["objects"][0].value("path", std::string()) + "/Sprite";
            auto dim = game.ask(nlohmann::json{{"cmd", "state"}, {"path", sprite}}.dump());
            // Uncovered once the dimmer no longer changes a pixel (its drawn alpha rounds to 0).
            if (dim.value("active", false) && dim.value("final_alpha", 1.0) * 255 >= 0.5) uncovered = false;
        }
    }
    std::filesystem::remove_all(base);
    state.counters["uncovered"] = uncovered ? 1 : 0;
    state.SetLabel(std::string(fresh ? "first start" : "returning player") + ", manual clock; target: at most 500 ms");
    if (state.iterations() > 0 && uncovered)
        keep({std::string("start to main screen, manual clock (") + (fresh ? "first start" : "returning") + ")",
                          total_ms / static_cast<double>(state.iterations()), 0, "ms", skins::bench::Bound::Ours, true, 500});
}
BENCHMARK(BM_StartToMainScreen)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (const auto& [figure, row] : g_rows) skins::bench::report(row);
    return 0;
}
