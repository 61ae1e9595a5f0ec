// Pictures of a big inventory, the game's own HTTP client against a loopback server, each
// beside a floor measured in the same run:
//   BM_EveryPictureIn10000   the inventory of 10,000 skins whose pictures come from 300
//                            addresses (as a real inventory repeats its skins), from the tap
//                            on the side menu until every cell shows its picture; the requests
//                            the server saw are counted: one per distinct address.
//                            Floor: bare libcurl (its multi interface, as many connections to
//                            the host as the game's client opens) fetching the 300 distinct
//                            pictures, each decoded by SDL_image (target: at most 2x)
//   BM_MemoryPerSkin         memory held by the game's process with the inventory shown
//                            (laid out, every picture in, a frame drawn) at 1,000 and at 10,000
//                            skins of the same 300 pictures: the growth per additional skin
//                            (target: at most 12 KiB); the floor beside it, the answer's own
//                            text per skin.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>
#include <curl/curl.h>
#include <httplib.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "game/install.h"
#include "platform/ads/fake_ad_sdk.h"
#include "platform/audio/audio_player.h"
#include "platform/format/format.h"
#include "platform/harness/harness.h"
#include "platform/http/curl_http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/prefs_language_store.h"
#include "platform/ui/ui.h"
#include "scripted_menu.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/platform_access.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 300;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The rows for the benchmarks' table by figure, reported once every benchmark has run.
std::map<std::string, skins::bench::Row> g_rows;
void keep(skins::bench::Row row) {
    std::string figure = row.figure;
    g_rows[figure] = std::move(row);
}

// A loopback server with the player's record, the settings, an inventory answer of a size
// set before each showing, and 300 distinct PNG pictures; it counts the picture requests.
class PictureServer {
public:
    PictureServer() {
        auto dir = std::filesystem::temp_directory_path() / ("bench_pictures_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        for (int i = 0; i < kPictures; ++i) {
            Texture t;
            t.width = 184;
            t.height = 138;
            t.rgba.resize(std::size_t(184) * 138 * 4);
            for (std::size_t p = 0; p < t.rgba.size(); p += 4) {
                t.rgba[p] = static_cast<std::uint8_t>(i * 37 + p / 4 % 184);
                t.rgba[p + 1] = static_cast<std::uint8_t>(p / 4 / 184 * 2);
                t.rgba[p + 2] = static_cast<std::uint8_t>(255 - i);
                t.rgba[p + 3] = (p / 4) % 9 == 0 ? 0 : 255;
            }
            std::string file = (dir / (std::to_string(i) + ".png")).string();
            if (!render::write_png(t, file)) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            pngs_.push_back(bytes.str());
        }
        std::filesystem::remove_all(dir);
        server_.Post("/skins/api/v11/user.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bench::bench_user(), "application/json");
        });
        server_.Post("/skins/api/v11/settings.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"videosPerSession":"2","usdRate":"75"})", "application/json");
        });
        server_.Get("/skins/api/v11/settings.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"videosPerSession":"2","usdRate":"75"})", "application/json");
        });
        server_.Post("/skins/api/v11/inventory.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Sent as it is: compressing 1.3 MB is this test server's work, not the game's.
            res.set_content(inventory_, "application/octet-stream");
        });
        server_.Get(R"(/img/(\d+)/92fx69fdpx2x)", [this](const httplib::Request& req, httplib::Response& res) {
            std::size_t i = std::stoul(req.matches[1]);
            ++picture_requests;
            if (i >= pngs_.size()) {
                res.status = 404;
                return;
            }
            res.set_content(pngs_[i], "image/png");
        });
        server_.set_tcp_nodelay(true);  // no 40 ms stalls behind delayed acknowledgements
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PictureServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool ok() const { return port_ > 0 && pngs_.size() == std::size_t(kPictures); }
    // The answer to the next inventory request: `skins` skins of the 300 pictures.
    void set_inventory(int skins) {
        std::string answer = bench::skins_json(skins, kPictures);
        const std::string fake = "http://127.0.0.1:1/";
        for (std::size_t at = answer.find(fake); at != std::string::npos; at = answer.find(fake, at)) {
            answer.replace(at, fake.size(), base());
            at += base().size();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        inventory_ = std::move(answer);
    }
    std::size_t answer_bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return inventory_.size();
    }
    std::atomic<long> picture_requests{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::vector<std::string> pngs_;
    std::mutex mutex_;
    std::string inventory_ = "[]";
};

// The menu scene on the headless harness with the game's own HTTP client.
struct NetworkMenu {
    explicit NetworkMenu(PictureServer& server) {
        auto& runtime = harness->runtime();
        auto& services = harness->services();
        services.set<http::HttpClient>(http);
        services.set<prefs::Preferences>(prefs);
        services.set<ads::AdSdk>(ads);
        services.set<audio::AudioPlayer>(std::make_shared<audio::RecordingAudioPlayer>());
        services.set(std::make_shared<format::Culture>(format::Culture::en_GB()));
        auto localization = std::make_shared<ui::Localization>(std::make_shared<ui::PreferencesLanguageStore>(*prefs));
        (void)localization->load_file(harness->layout_dir() + "/localization.csv");
        services.set(localization);
        runtime.add_poller([h = http.get()] { h->poll(); });
        runtime.add_poller([a = ads.get()] { a->poll(); });
        game::install(runtime);
        shell::Api::apiHost = server.base() + "skins/api/";
        (void)prefs->SetMany({{"userUID", "u-1"}, {"userCode", "bench-code"}});
        ok = harness->load_scene("Categories").ok() &&
             until([this] { return http->in_flight() == 0 && harness->runtime().idle(0.5); }, 20);
    }
    ~NetworkMenu() {
        shell::Platform::Unbind();
        harness.reset();
    }
    // Frames (1/60 s of scene time each) while requests are in flight, waiting for the network
    // between them, until `done` or `seconds` of real time.
    template <class Done>
    bool until(Done done, double seconds) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            auto f0 = Clock::now();
            harness->frames(1);
            frame_ms += ms_since(f0);
            ++frames;
            if (done()) return true;
            auto w0 = Clock::now();
            http->wait(std::chrono::milliseconds(1));
            wait_ms += ms_since(w0);
        }
        return done();
    }
    std::unique_ptr<testing::Harness> harness = std::make_unique<testing::Harness>();
    std::shared_ptr<http::CurlHttpClient> http = std::make_shared<http::CurlHttpClient>();
    std::shared_ptr<prefs::MemoryPreferences> prefs = std::make_shared<prefs::MemoryPreferences>();
    std::shared_ptr<ads::FakeAdSdk> ads = std::make_shared<ads::FakeAdSdk>();
    bool ok = false;
    double frame_ms = 0, wait_ms = 0;  // in frames and waiting for the network, so far
    long frames = 0;
};

bool every_picture_in(SceneObject* grid, std::size_t count) {
    if (!grid || grid->child_count() != count) return false;
    for (SceneObject* cell : grid->children())
        if (!cell->find_child("Container/Texture")) return false;
    return true;
}

double g_laid_out_ms = 0;  // of the last showing: from the tap until every cell was there

// Shows the inventory (from another section) and waits until every cell has its picture.
double show_inventory(NetworkMenu& m, int skins) {
    (void)m.harness->tap("SideMenu/Grid/HomeButton");
    m.until([&m] { return m.http->in_flight() == 0 && m.harness->runtime().idle(0.5); }, 20);
    SceneObject* grid = m.harness->find_path("Sections/Inventory/View/Grid");
    auto t0 = Clock::now();
    (void)m.harness->tap("SideMenu/Grid/InventoryButton");
    if (!m.until([&] { return grid && grid->child_count() == std::size_t(skins); }, 120)) return -1;
    g_laid_out_ms = ms_since(t0);
    m.frame_ms = m.wait_ms = 0;
    m.frames = 0;
    if (!m.until([&] { return every_picture_in(grid, std::size_t(skins)); }, 120)) return -1;
    return ms_since(t0);
}

// --- the floor: bare libcurl and SDL_image -------------------------------------------------

size_t append(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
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

// The 300 distinct pictures through one multi handle, as many connections to the host as the
// game's client opens, each decoded when it arrives; milliseconds, negative on a failure.
double bare_fetch_ms(const PictureServer& server, long connections) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    std::vector<std::string> bodies(kPictures);
    std::vector<CURL*> easies;
    auto t0 = Clock::now();
    for (int i = 0; i < kPictures; ++i) {
        CURL* e = curl_easy_init();
        std::string url = server.base() + "img/" + std::to_string(i) + "/92fx69fdpx2x";
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &bodies[i]);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_PRIVATE, &bodies[i]);
        curl_multi_add_handle(multi, e);
        easies.push_back(e);
    }
    int running = 0, decoded = 0;
    bool failed = false;
    do {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            std::string* body = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&body));
            if (msg->data.result != CURLE_OK || body == nullptr || !decode_picture(*body)) failed = true;
            ++decoded;
        }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running > 0);
    const double ms = ms_since(t0);
    for (CURL* e : easies) {
        curl_multi_remove_handle(multi, e);
        curl_easy_cleanup(e);
    }
    curl_multi_cleanup(multi);
    return failed || decoded != kPictures ? -1 : ms;
}

// The memory this process holds allocated now, in KiB (the allocator's count, so that memory
// freed by an earlier benchmark and kept by the allocator does not hide the growth).
double allocated_kib() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1024.0;
}

PictureServer& server() {
    static PictureServer s;
    return s;
}

void BM_EveryPictureIn10000(benchmark::State& state) {
    constexpr int kSkins = 10000;
    PictureServer& s = server();
    if (!s.ok()) {
        state.SkipWithError("the picture server did not start");
        return;
    }
    NetworkMenu m(s);
    if (!m.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    s.set_inventory(kSkins);
    double ours = 0, floor = 0, laid_out = 0;
    long requests = 0;
    for (auto _ : state) {
        shell::Main::allPreloadedTextures.clear();  // every picture is downloaded again
        const long before = s.picture_requests.load();
        const double ms = show_inventory(m, kSkins);
        if (ms < 0) {
            state.SkipWithError("the pictures never all came in");
            return;
        }
        requests = s.picture_requests.load() - before;
        const double bare = bare_fetch_ms(s, http::HttpSettings{}.max_connections_per_host);
        if (bare < 0) {
            state.SkipWithError("the bare fetch failed");
            return;
        }
        ours += ms;
        laid_out += g_laid_out_ms;
        floor += bare;
        state.SetIterationTime(ms / 1000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["picture_requests"] = static_cast<double>(requests);
    state.counters["floor_ms"] = floor / n;
    state.counters["cells_laid_out_ms"] = laid_out / n;
    // Of the last showing, after the cells were laid out: frames, their time, the waits.
    state.counters["picture_frames"] = static_cast<double>(m.frames);
    state.counters["picture_frames_ms"] = m.frame_ms;
    state.counters["picture_waits_ms"] = m.wait_ms;
    if (requests != kPictures) {
        state.SkipWithError("picture requests are not one per distinct address");
        return;
    }
    keep({"inventory of 10,000 skins: every picture in", ours / n, floor / n, "ms", skins::bench::Bound::Ratio,
                      true, 2});
}
BENCHMARK(BM_EveryPictureIn10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemoryPerSkin(benchmark::State& state) {
    PictureServer& s = server();
    if (!s.ok()) {
        state.SkipWithError("the picture server did not start");
        return;
    }
    NetworkMenu m(s);
    if (!m.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    auto display = render::Display::open(render::DisplayOptions{.headless = true, .width = 1920, .height = 1080});
    auto fonts = render::FontSet::open();
    if (!display || !fonts) {
        state.SkipWithError("no headless display or font");
        return;
    }
    render::install_text_metrics(m.harness->runtime(), *fonts);
    render::SceneRenderer renderer(**display, *fonts);
    double per_skin_kib = 0, answer_per_skin_kib = 0;
    for (auto _ : state) {
        double kib[2] = {0, 0};
        const int sizes[2] = {1000, 10000};
        for (int k = 0; k < 2; ++k) {
            s.set_inventory(sizes[k]);
            if (show_inventory(m, sizes[k]) < 0) {
                state.SkipWithError("the pictures never all came in");
                return;
            }
            renderer.draw(&m.harness->scene());
            kib[k] = allocated_kib();
        }
        per_skin_kib = (kib[1] - kib[0]) / (sizes[1] - sizes[0]);
        answer_per_skin_kib = static_cast<double>(s.answer_bytes()) / sizes[1] / 1024.0;
        state.SetIterationTime(1);
    }
    state.counters["per_skin_kib"] = per_skin_kib;
    keep({"memory per additional skin, pictures repeating", per_skin_kib, answer_per_skin_kib, "KiB",
                      skins::bench::Bound::Ours, true, 12});
}
BENCHMARK(BM_MemoryPerSkin)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (const auto& [figure, row] : g_rows) skins::bench::report(row);
    return 0;
}
