// Figures for the quiz, each beside a floor measured in the same run:
//   BM_CategoryTapToFirstCouple     the category tapped on the menu to the first couple of the
//                                   quiz shown (both pictures placed, labels filled), the game
//                                   in this process against its demo server on loopback,
//                                   frames on the manual clock, each waiting for the network
//                                   while a request is in flight (scene time, reported as
//                                   scene_seconds, is what the fades take)
//                                   Floor: the same four requests (count, first batch, two
//                                   pictures) through bare libcurl on the same server, the
//                                   answers parsed by nlohmann and the pictures decoded by
//                                   SDL_image                   (target: at most 2x the floor)
//   BM_CoupleChangeWorstFrame       the worst frame (update and software drawing at
//                                   1920x1080) from a right guess until the next couple's
//                                   buttons are back: reveal, marks, picture download and
//                                   decode, labels        (target: at most 16.7 ms; the floor,
//                                   a still frame of the same scene, as still_frame_ms)
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game.h"
#include "platform/http/curl_http_client.h"
#include "platform/ui/ui.h"
#include "quiz/game_screen.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/screens.h"

#include "bench_main.h"
#include "bench_table.h"

namespace {

// The rows for the benchmarks' table by figure (a benchmark may run more than once while its
// iterations are found), reported once every benchmark has run.
std::map<std::string, skins::bench::Row> g_rows;
void keep(skins::bench::Row row) {
    std::string figure = row.figure;
    g_rows[figure] = std::move(row);
}

using namespace platform;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// One game for the whole run (the session keeps its first server address in a static).
struct QuizGame {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_quiz_" + std::to_string(getpid()));
    std::unique_ptr<skins::app::Game> game;
    std::unique_ptr<skins::app::AutomationDriver> driver;
    ManualClock* clock = nullptr;
    std::string error;

    QuizGame() {
        auto options = skins::app::parse_options({"--demo", "--headless", "--automation", "--data-dir", dir.string()}, "");
        if (!options) {
            error = options.error();
            return;
        }
        auto started = skins::app::Game::start(*options);
        if (!started) {
            error = started.error();
            return;
        }
        game = std::move(*started);
        driver = game->make_driver();
        clock = dynamic_cast<ManualClock*>(&game->runtime().clock());
        if (!clock) error = "the game does not run on a manual clock";
    }
    ~QuizGame() {
        driver.reset();
        game.reset();
        std::filesystem::remove_all(dir);
    }

    Scene& scene() { return *game->runtime().scene(); }
    // While requests are in flight, waits (up to a frame's time) for the network as the
    // automation driver does, so the manual clock does not outrun the loopback answers.
    // Callers keep it out of frame times.
    void wait_io() {
        auto* client = game->runtime().services().get<http::HttpClient>();
        if (!client || client->in_flight() == 0) return;
        // The game's client may be wrapped (the QA commands observe its requests); then a
        // short sleep stands in for waiting on its sockets.
        if (auto* curl = dynamic_cast<http::CurlHttpClient*>(client))
            curl->wait(std::chrono::milliseconds(16));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One frame of 1/60 s of scene time; drawn when asked.
    void frame(bool draw) {
        clock->advance(1.0 / 60);
        game->runtime().frame();
        if (draw) game->renderer().draw(&scene());
    }
    template <class Done>
    bool frames_until(Done done, int max_frames, bool draw = false) {
        for (int i = 0; i < max_frames; ++i) {
            if (done()) return true;
            wait_io();
            frame(draw);
        }
        return done();
    }
    bool has_picture(const char* path) {
        SceneObject* slide = scene().root().find_child(path);
        if (!slide) return false;
        for (SceneObject* child : slide->children())
            if (child->tag() == "slide_texture") return true;
        return false;
    }
    bool couple_shown() {
        return scene().name() == "Game" && has_picture("Slides/picture_top") && has_picture("Slides/picture_bottom");
    }
    bool buttons_up() {
        SceneObject* more = scene().find_by_tag("button_more");
        SceneObject* less = scene().find_by_tag("button_less");
        return more && less && more->local_scale().x == 1 && less->local_scale().x == 1;
    }
    // The menu with the category selector enabled.
    bool open_menu() {
        if (!game->runtime().load_scene("Categories")) return false;
        return frames_until(
            [&] {
                auto* selector = scene().name() == "Categories"
                                     ? scene().root().get_component_in_children<shell::SelectCategory>()
                                     : nullptr;
                return selector && selector->enabled && game->runtime().idle(0.1);
            },
            1200);
    }
    void tap(const char* tag) { driver->handle(nlohmann::json{{"cmd", "tap"}, {"tag", tag}}); }
};

QuizGame& quiz_game() {
    static QuizGame g;
    return g;
}

// --- the floor: bare libcurl, nlohmann and SDL_image ------------------------------------------

size_t append(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

bool fetch(CURL* curl, const std::string& url, const std::string* form, std::string& body) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (form) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    long status = 0;
    bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return ok && status == 200;
}

bool decode_picture(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!surface) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return false;
    SDL_FreeSurface(rgba);
    return true;
}

// The same four requests, one after the other as the quiz makes them, on one connection;
// the median of `runs` in milliseconds, or a negative value when they failed.
double bare_requests_ms(int runs) {
    CURL* curl = curl_easy_init();
    const std::string count_url = shell::Api::GenerateUrl(shell::Api::urls.getValue);
    const std::string quiz_url = shell::Api::GenerateUrl(shell::Api::urls.quiz);
    std::string body;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto begin = Clock::now();
        bool ok = fetch(curl, count_url, nullptr, body);
        auto count = nlohmann::json::parse(body, nullptr, false);
        ok = ok && count.is_object() && count.contains("count");
        // Pictures the server has not drawn yet, as the game's shuffled slides mostly are
        // (the server keeps every picture it drew).
        std::string form = "action=show&slides=";
        for (int i = 0; i < 6; ++i) form += (i ? "," : "") + std::to_string(320 - 6 * run - i);
        ok = ok && fetch(curl, quiz_url, &form, body);
        auto batch = nlohmann::json::parse(body, nullptr, false);
        ok = ok && batch.is_array() && batch.size() == 6;
        for (std::size_t i = 0; ok && i < 2; ++i) {
            std::string image = batch[i].value("Image", std::string());
            if (auto at = image.find("/92fx69fdpx2x"); at != std::string::npos) image.replace(at, 13, "/228fx171fdpx2x");
            std::string picture;
            ok = fetch(curl, image, nullptr, picture) && decode_picture(picture);
        }
        if (!ok) {
            curl_easy_cleanup(curl);
            return -1;
        }
        times.push_back(ms_since(begin));
    }
    curl_easy_cleanup(curl);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_CategoryTapToFirstCouple(benchmark::State& state) {
    QuizGame& g = quiz_game();
    if (!g.error.empty()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    double scene_seconds = 0, total_ms = 0;
    for (auto _ : state) {
        if (!g.open_menu()) {
            state.SkipWithError("the menu did not open");
            return;
        }
        const double scene_begin = g.clock->now();
        auto begin = Clock::now();
        g.tap("category");
        if (!g.frames_until([&] { return g.couple_shown(); }, 1200)) {
            state.SkipWithError("no couple shown");
            return;
        }
        const double ms = ms_since(begin);
        total_ms += ms;
        state.SetIterationTime(ms / 1000);
        scene_seconds = g.clock->now() - scene_begin;
    }
    const double floor_ms = bare_requests_ms(10);
    if (floor_ms < 0) {
        state.SkipWithError("the bare requests failed");
        return;
    }
    state.counters["scene_seconds"] = scene_seconds;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ours_ms"] = total_ms / double(state.iterations());
    state.counters["ratio"] = total_ms / double(state.iterations()) / floor_ms;
    state.SetLabel("floor: the four requests through bare libcurl, nlohmann, SDL_image; target: ratio at most 2");
    keep({"quiz: category tap to the first couple", total_ms / double(state.iterations()), floor_ms, "ms",
                      skins::bench::Bound::Ratio, true, 2});
}
BENCHMARK(BM_CategoryTapToFirstCouple)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- frames while a couple changes -----------------------------------------------------------

void BM_CoupleChangeWorstFrame(benchmark::State& state) {
    QuizGame& g = quiz_game();
    if (!g.error.empty()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    if (!g.open_menu()) {
        state.SkipWithError("the menu did not open");
        return;
    }
    g.tap("category");
    if (!g.frames_until([&] { return g.couple_shown() && g.buttons_up(); }, 1200)) {
        state.SkipWithError("no couple shown");
        return;
    }
    // The floor: still frames of the same scene.
    std::vector<double> still;
    for (int i = 0; i < 60; ++i) {
        g.wait_io();
        auto begin = Clock::now();
        g.frame(true);
        still.push_back(ms_since(begin));
    }
    std::sort(still.begin(), still.end());
    const double still_ms = still[still.size() / 2];

    std::vector<double> all;
    double worst = 0;
    for (auto _ : state) {
        // Always the right button: a wrong guess would end the run.
        const bool more = shell::Main::newSlideHasBiggerNum || shell::Main::newSlideHasEqualNum;
        g.tap(more ? "button_more" : "button_less");
        double iteration_worst = 0;
        int frames = 0;
        while (frames++ < 600) {
            g.wait_io();
            auto begin = Clock::now();
            g.frame(true);
            double ms = ms_since(begin);
            all.push_back(ms);
            iteration_worst = std::max(iteration_worst, ms);
            if (frames > 10 && g.buttons_up()) break;
        }
        if (!g.buttons_up()) {
            state.SkipWithError("the next couple never came");
            return;
        }
        worst = std::max(worst, iteration_worst);
        state.SetIterationTime(iteration_worst / 1000);
    }
    std::sort(all.begin(), all.end());
    state.counters["worst_ms"] = worst;
    state.counters["median_ms"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["still_frame_ms"] = still_ms;
    state.counters["worst_to_still"] = still_ms > 0 ? worst / still_ms : 0;
    state.SetLabel("time = the worst frame of a couple change; target: at most 16.7 ms");
    keep({"quiz: worst frame of a couple change (floor: a still frame)", worst, still_ms, "ms",
                      skins::bench::Bound::Ours, true, 1000.0 / 60});
}
BENCHMARK(BM_CoupleChangeWorstFrame)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (const auto& [figure, row] : g_rows) skins::bench::report(row);
    return 0;
}
