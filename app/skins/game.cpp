#include "game.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "ad_overlay.h"
#include "qa_commands.h"
#include "recorder.h"
#include "automation.h"
#include "data_dirs.h"
#include "app/icon/icon.h"
#include "start_marks.h"
#include "platform/ads/simulated_ad_network.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/sdl_audio_player.h"
#include "layout_lint.h"
#include "quiz/start.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/http/curl_http_client.h"
#include "platform/layout/layout.h"
#include "platform/prefs/prefs.h"
#include "platform/render/display.h"
#include "platform/render/event_router.h"
#include "platform/render/scene_renderer.h"
#include "platform/scene/scene.h"
#include "platform/system/clipboard.h"
#include "platform/system/log_file.h"
#include "platform/system/random.h"
#include "platform/system/url_opener.h"
#include "platform/ui/prefs_language_store.h"
#include "platform/ui/ui.h"
#include "game/install.h"
#include "server/clock.h"
#include "server/server.h"
#include "shell/api.h"
#include "shell/platform_access.h"
#include "shell/register.h"

#ifndef SKINS_WINDOW_CLASS
#define SKINS_WINDOW_CLASS "skins"
#endif
#ifndef SKINS_APP_ID
#define SKINS_APP_ID "skins"
#endif

namespace skins::app {

namespace render = platform::render;
namespace ui = platform::ui;
using platform::make_error;

namespace {

// --fixed-demo: the demo server's clock starts at 2026-01-01 00:00 UTC, the game's random
// numbers come from one seed.
constexpr std::int64_t kFixedDemoStartMs = 1'767'225'600'000;
constexpr std::uint32_t kFixedDemoSeed = 20;

std::atomic<bool> g_stop{false};
extern "C" void on_stop_signal(int) { g_stop = true; }

// Lets lines at or above a level through to another sink (stderr gets warnings only; the
// file gets everything).
class LevelSink final : public platform::LogSink {
public:
    LevelSink(std::shared_ptr<platform::LogSink> inner, platform::LogLevel min) : inner_(std::move(inner)), min_(min) {}
    void write(platform::LogLevel level, std::string_view line) override {
        if (level >= min_) inner_->write(level, line);
    }

private:
    std::shared_ptr<platform::LogSink> inner_;
    platform::LogLevel min_;
};

platform::Status make_private_dir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return make_error("cannot create the data folder " + dir + ": " + ec.message());
    // Preferences hold the player's access code: the folder is the owner's only.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    return platform::ok_status();
}

}  // namespace

struct Game::Parts {
    Options options;
    Paths paths;
    DataDirs data;
    bool headless = false;
    bool manual = false;  // automation and screenshot modes step a manual clock

    platform::Log log;
    // Declared in the order they start; they stop in reverse (the scene before the services
    // its components use, the server last).
    std::unique_ptr<skins::server::ManualWallClock> server_clock;  // the demo server's, in automation
    std::string server_clock_file;
    std::unique_ptr<skins::server::Server> server;
    std::shared_ptr<platform::prefs::Preferences> prefs;
    std::shared_ptr<platform::http::CurlHttpClient> http;
    platform::ManualClock manual_clock;
    platform::RealClock real_clock;
    std::unique_ptr<render::Display> display;
    std::shared_ptr<render::FontSet> fonts;
    std::unique_ptr<render::SceneRenderer> renderer;
    std::unique_ptr<WidgetAdPresenter> ad_presenter;  // outlives the ad network in the runtime's services
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<render::EventRouter> events;
    std::unique_ptr<SessionRecorder> recorder;  // --record
    // What the QA commands observe (owned by the runtime's services).
    platform::ads::SimulatedAdNetwork* ad_network = nullptr;
    ListeningAudioPlayer* audio = nullptr;
    platform::system::Clipboard* clipboard = nullptr;
    ObservedHttpClient* observed_http = nullptr;

    StartMarks marks = StartMarks::from_environment();

    platform::Status start();
    void open_preferences();
    std::shared_ptr<ui::Localization> load_localization(std::shared_ptr<ui::LanguageStore> store);
    void show_loading_frame(const ui::Localization& localization);
    // What the player did in the window, for the recording.
    void record(const render::RoutedInput& input);
    platform::Status start_ad_network(platform::Clock& clock);
    void frame();
    void draw() { renderer->draw(runtime->scene()); }
    platform::Status screenshot(const std::string& file) {
        draw();
        return display->save_png(file);
    }
    AutomationDriver driver();

    int run_automation(std::istream& in, std::ostream& out);
    int run_screenshot();
    int run_window();
    int run_headless();
};

platform::Status Game::Parts::start() {
    auto resolved = resolve_paths(options);
    if (!resolved) return make_error(resolved.error());
    paths = *resolved;
    auto found = find_data_dirs(data_search());
    if (!found) return make_error(found.error());
    data = *found;
    if (auto made = make_private_dir(paths.data_dir); !made) return made;

    // Everything to the file; warnings and errors to stderr too (stdout carries automation answers).
    auto logged = platform::system::attach_debug_log(log, "skins", paths.log, platform::system::process_env(),
                                                     8u * 1024 * 1024, /*to_stderr=*/false);
    log.add_sink(std::make_shared<LevelSink>(std::make_shared<platform::StderrSink>(), platform::LogLevel::Warn));
    if (logged.file.empty()) log.warn("log file {} cannot be written ({}); logging to stderr only", paths.log, logged.file_error);
    log.info("skins starting; data folder {}; layouts from {}, assets from {}", paths.data_dir, data.layout, data.assets);

    // A returning player's preferences are read now, for the loading screen's language; a first
    // start's file is made after the loading screen is shown (making it syncs the disk).
    std::error_code no_file;
    bool first_start = !std::filesystem::exists(paths.prefs, no_file);
    if (!first_start) open_preferences();

    headless = options.headless || !render::display_available();
    manual = options.automation || options.screenshot.has_value();
    render::DisplayOptions display_options;
    display_options.headless = headless;
    if (!headless) {
        display_options.width = 1280;
        display_options.height = 720;
        render::name_windows(SKINS_WINDOW_CLASS, SKINS_APP_ID);
    }
    auto opened = render::Display::open(display_options);
    if (!opened) return make_error("display: " + opened.error());
    display = std::move(*opened);
    if (!headless) {
        if (auto set = display->set_icon(skins::icon::draw_icon(64)); !set) log.warn("window icon: {}", set.error());
    }
    auto fonts_opened = render::FontSet::open();
    if (!fonts_opened) return make_error(fonts_opened.error());
    fonts = *fonts_opened;
    renderer = std::make_unique<render::SceneRenderer>(*display, fonts);
    renderer->set_background(SDL_Color{12, 16, 28, 255});
    renderer->set_image_source(render::png_folder_images(data.assets + "/images"));

    // The player sees the loading screen now, before the slow part of a first start (the demo
    // server making its content, the databases created and synced, the layouts read).
    if (first_start) {
        auto chosen = std::make_shared<ui::MemoryLanguageStore>();
        if (options.lang) (void)chosen->set(language_name(*options.lang));
        show_loading_frame(*load_localization(chosen));
        open_preferences();
    }
    // The language list stores the player's choice in the preferences ("Language").
    auto localization = load_localization(std::make_shared<ui::PreferencesLanguageStore>(*prefs));
    if (!first_start) show_loading_frame(*localization);

    std::string api_host = options.api_host;
    if (options.demo) {
        skins::server::Options so;
        so.db_path = paths.server_db;
        so.port = 0;
        so.log_level = platform::LogLevel::Warn;  // its address goes to our log below
        so.demo_levers = true;
        so.fixed_draws = options.fixed_demo;
        if (options.automation || options.fixed_demo) {
            // Automation moves the demo server's time with a lever instead of the wall
            // clock: income, the daily bonus and withdrawal states change only when told.
            // It goes on from where the levers left it in this data folder.
            server_clock_file = paths.data_dir + "/server-clock-offset";
            // A fixed demo starts its clock at a fixed date instead of now.
            const std::int64_t start = options.fixed_demo ? kFixedDemoStartMs : skins::server::SystemWallClock().now_ms();
            server_clock = std::make_unique<skins::server::ManualWallClock>(start + demo_clock_offset_ms(server_clock_file));
            so.clock = server_clock.get();
        }
        server = std::make_unique<skins::server::Server>(so);
        if (auto started = server->start(); !started) return make_error("demo server: " + started.error());
        api_host = server->base_url();
        log.info("demo server at {}", api_host);
    }

    platform::http::HttpSettings http_settings;
    http_settings.user_agent = platform::http::user_agent("skins", SKINS_VERSION);
    // Plain http only when the server itself is this machine over http (the demo, a local
    // server); against an https server nothing goes in clear, pictures included.
    auto api_parts = platform::http::parse_url(api_host);
    http_settings.allow_http_loopback =
        api_parts && api_parts->scheme == "http" && platform::http::is_loopback_host(api_parts->host);
    // The spare connection saves a round trip on a real network; to a server on this machine
    // there is none to save, and the demo server would hold a worker for it.
    http_settings.spare_connection = !(api_parts && platform::http::is_loopback_host(api_parts->host));
    platform::http::trust_from_environment(http_settings);
    if (!options.ca_bundle.empty()) {
        if (auto pem = platform::http::read_ca_bundle(options.ca_bundle); !pem)
            return make_error("--ca-bundle: " + pem.error());
        http_settings.ca_bundle = options.ca_bundle;
    }
    http = std::make_shared<platform::http::CurlHttpClient>(http_settings, log);

    platform::Services services;
    services.log = &log;
    auto observed = std::make_shared<ObservedHttpClient>(http);
    observed_http = observed.get();
    services.set<platform::http::HttpClient>(std::shared_ptr<platform::http::HttpClient>(observed));
    services.set<platform::prefs::Preferences>(prefs);
    platform::Clock& clock = manual ? static_cast<platform::Clock&>(manual_clock) : real_clock;
    runtime = std::make_unique<platform::Runtime>(clock, std::move(services));
    runtime->add_poller([h = http.get()] { h->poll(); });
    runtime->add_idle_probe([h = http.get()] { return h->in_flight() == 0; });
    if (options.demo || options.simulated_ads) {
        if (auto started = start_ad_network(clock); !started) return started;
    }
    runtime->services().set(localization);
    // Headless runs are silent (and start without looking for a sound device).
    std::shared_ptr<platform::audio::AudioPlayer> player;
    if (headless) {
        player = std::make_shared<platform::audio::RecordingAudioPlayer>();
    } else {
        player = std::make_shared<platform::audio::SdlAudioPlayer>(data.assets + "/sounds", log);
    }
    auto listening = std::make_shared<ListeningAudioPlayer>(std::move(player));
    audio = listening.get();
    runtime->services().set<platform::audio::AudioPlayer>(std::shared_ptr<platform::audio::AudioPlayer>(listening));
    // Headless runs keep the clipboard in the process and open no browser.
    std::shared_ptr<platform::system::Clipboard> board;
    if (headless) {
        board = std::make_shared<platform::system::MemoryClipboard>();
        runtime->services().set<platform::system::UrlOpener>(std::make_shared<platform::system::RecordingUrlOpener>());
    } else {
        board = std::make_shared<platform::system::SdlClipboard>();
        runtime->services().set<platform::system::UrlOpener>(
            std::make_shared<platform::system::LauncherUrlOpener>("xdg-open", log));
    }
    clipboard = board.get();
    runtime->services().set<platform::system::Clipboard>(std::move(board));
    runtime->services().set<platform::system::Random>(
        std::make_shared<platform::system::SeededRandom>(options.fixed_demo ? kFixedDemoSeed : platform::system::fresh_seed()));
    // The quiz orders its slides by the millisecond of the wall clock: a fixed demo fixes it.
    if (options.fixed_demo) quiz::InitSlides::currentMillisecond = [] { return 0; };
    render::install_text_metrics(*runtime, fonts);
    if (auto set = shell::Api::SetApiHost(api_host); !set) return make_error("API host " + api_host + ": " + set.error());
    game::install(*runtime);

    auto layouts = platform::LayoutLibrary::load_directory(data.layout);
    if (!layouts) return make_error("layouts: " + layouts.error());
    // Both scenes are checked now, so a missing quiz scene is told at the start, by its file,
    // and not when the player first starts the quiz.
    for (auto [index, name] : {std::pair<int, const char*>{0, "Categories"}, {1, "Game"}}) {
        if ((*layouts)->find_scene(index) == nullptr) {
            return make_error("layouts: " + data.layout + "/scenes/" + name + ".json: missing (no scene of build index " +
                              std::to_string(index) + ")");
        }
    }
    runtime->set_layouts(*layouts);
    if (auto loaded = runtime->load_scene(0); !loaded) return make_error("first scene: " + loaded.error());
    events = std::make_unique<render::EventRouter>(*runtime);
    // Screenshots under automation take the text fields' caret steady, never mid-blink.
    if (manual) ui::set_caret_blink(*runtime, false);
    if (options.record) {
        auto opened_recording = SessionRecorder::open(*options.record, clock, [h = http.get()] { return h->in_flight() > 0; });
        if (!opened_recording) return make_error(opened_recording.error());
        recorder = std::move(*opened_recording);
        events->set_observer([this](const render::RoutedInput& input) { record(input); });
        log.info("recording the session to {}", *options.record);
    }
    return platform::ok_status();
}

void Game::Parts::open_preferences() {
    auto store = platform::prefs::SqlitePreferences::Open(paths.prefs, log);
    if (store) {
        prefs = std::move(*store);
    } else {
        log.error("preferences: {}; this run keeps them in memory only", store.error());
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
    }
    if (options.lang) {
        if (auto saved = prefs->SetString("Language", language_name(*options.lang)); !saved) {
            log.warn("preferences: the language was not stored: {}", saved.error());
        }
    }
}

std::shared_ptr<ui::Localization> Game::Parts::load_localization(std::shared_ptr<ui::LanguageStore> store) {
    auto localization = std::make_shared<ui::Localization>(std::move(store));
    if (auto read = localization->load_file(data.layout + "/localization.csv"); !read) {
        log.warn("localization: {}", read.error());
    }
    return localization;
}

// The menu scene's first look, drawn before the scene exists: the dimmer's black and the
// loading overlay's text, in the overlay's size and place.
void Game::Parts::show_loading_frame(const ui::Localization& localization) {
    platform::ManualClock still;
    platform::Services services;
    services.log = &platform::null_log();
    platform::Runtime boot(still, std::move(services));
    ui::install(boot);
    render::install_text_metrics(boot, fonts);
    platform::Scene& scene = boot.load_empty_scene("Loading");
    auto& label = scene.root().create_child("Label").add_component<ui::Label>();
    label.set_size(600, 56);
    label.set_font_size(40);
    label.set_depth(20);
    label.set_text(localization.text("loading"));
    renderer->set_background(SDL_Color{0, 0, 0, 255});
    renderer->draw(&scene);
    renderer->set_background(SDL_Color{12, 16, 28, 255});
    marks.first_frame();
}

platform::Status Game::Parts::start_ad_network(platform::Clock& clock) {
    ad_presenter = std::make_unique<WidgetAdPresenter>(*runtime);
    platform::ads::SimulatedAdSettings settings;
    settings.credits_path = paths.ads_db;
    settings.failures.no_content.insert(options.no_ad_content.begin(), options.no_ad_content.end());
    // Checked when the options were read.
    for (const std::string& spec : options.ad_failures)
        if (auto added = settings.failures.add(spec); !added) log.warn("--ad-failure: {}", added.error());
    auto network = platform::ads::SimulatedAdNetwork::open(settings, clock, *ad_presenter, log);
    if (!network) return make_error("simulated ad network: " + network.error());
    ad_network = network->get();
    std::shared_ptr<platform::ads::AdSdk> sdk = std::move(*network);
    runtime->services().set<platform::ads::AdSdk>(sdk);
    // The runtime owns both the hooks and (through its services) the network.
    runtime->add_poller([a = sdk.get()] { a->poll(); });
    runtime->add_idle_probe([a = sdk.get()] { return a->pending_notifications() == 0; });
    return platform::ok_status();
}

void Game::Parts::record(const render::RoutedInput& input) {
    using Kind = render::RoutedInput::Kind;
    switch (input.kind) {
        case Kind::Tap: recorder->tapped(input.hit, std::pair<float, float>(input.point.x, input.point.y)); break;
        case Kind::Drag: recorder->dragged(input.point.x, input.point.y, input.delta.x, input.delta.y, false); break;
        case Kind::Release: recorder->released(); break;
        case Kind::Wheel: recorder->wheeled(input.point.x, input.point.y, input.delta.x, input.delta.y); break;
        case Kind::Key:
            // A key that edited a field is part of its text, written when the player leaves it.
            if (!input.edited) {
                recorder->key(input.text);
                break;
            }
            [[fallthrough]];
        case Kind::Text:
        case Kind::Backspace:
        case Kind::Submit: {
            // The field the toolkit typed into: the selected one.
            platform::SceneObject* field = nullptr;
            if (platform::Scene* scene = runtime->scene()) {
                scene->visit([&](platform::SceneObject& o) {
                    auto* in = o.get_component<ui::TextInput>();
                    if (field == nullptr && in != nullptr && in->selected()) field = &o;
                });
            }
            if (input.kind == Kind::Submit) recorder->submitted(field);
            else if (field != nullptr) recorder->edited(*field);
            break;
        }
    }
}

void Game::Parts::frame() {
    runtime->frame();
    if (recorder) recorder->frame_ended();
    if (!headless) {
        // A window shown during automation stays responsive and shows each frame.
        events->pump(display->input_transform());
        draw();
    }
}

AutomationDriver Game::Parts::driver() {
    AutomationHooks hooks;
    hooks.frame = [this] { frame(); };
    hooks.io_busy = [this] { return http->in_flight() > 0; };
    hooks.wait_io = [this](double s) {
        http->wait(std::chrono::milliseconds(static_cast<long>(s * 1000)));
    };
    hooks.screenshot = [this](const std::string& file) { return screenshot(file); };
    hooks.stop_requested = [] { return g_stop.load(); };
    hooks.commands = qa_commands(QaContext{server.get(), server_clock.get(), server_clock_file, prefs.get(), ad_network, audio, clipboard, observed_http});
    // The layout lint of the screen as it is now (layout_lint.h).
    hooks.commands["lint"] = [this](const nlohmann::json&) {
        nlohmann::json problems = nlohmann::json::array();
        for (const LintProblem& p : lint_layout(*runtime, *fonts))
            problems.push_back({{"rule", p.rule}, {"path", p.path}, {"value", p.value}});
        return nlohmann::json{{"ok", true}, {"problems", problems}};
    };
    hooks.wheel = [this](float x, float y, float nx, float ny) { return events->wheel(render::Point{x, y}, nx, ny); };
    hooks.recorder = recorder.get();
    return AutomationDriver(*runtime, manual_clock, std::move(hooks));
}

int Game::Parts::run_automation(std::istream& in, std::ostream& out) {
    AutomationDriver d = driver();
    frame();  // the first frame: the scene's first-frame callbacks have run before any command
    std::string line;
    while (!g_stop && std::getline(in, line)) {
        auto answer = d.handle_line(line);
        if (!answer) continue;
        out << *answer << '\n' << std::flush;
        if (!out) break;  // nobody reads the answers any more
        if (d.quit_requested()) break;
    }
    return 0;
}

int Game::Parts::run_screenshot() {
    AutomationDriver d = driver();
    frame();
    auto advanced = d.handle(nlohmann::json{{"cmd", "advance"}, {"seconds", options.after}});
    if (!advanced.value("ok", false)) {
        std::cerr << "skins: " << advanced.value("error", std::string("advance failed")) << "\n";
        return 1;
    }
    if (auto saved = screenshot(*options.screenshot); !saved) {
        std::cerr << "skins: screenshot: " << saved.error() << "\n";
        return 1;
    }
    log.info("screenshot written to {}", *options.screenshot);
    return 0;
}

int Game::Parts::run_window() {
    using namespace std::chrono;
    while (!g_stop && !events->quit_requested()) {
        auto begin = steady_clock::now();
        events->pump(display->input_transform());
        runtime->frame();
        if (recorder) recorder->frame_ended();
        draw();
        marks.check(runtime->scene());
        // Without vsync the loop would spin: about 60 frames a second at most.
        auto spent = steady_clock::now() - begin;
        if (spent < milliseconds(16)) std::this_thread::sleep_for(milliseconds(16) - spent);
    }
    return 0;
}

int Game::Parts::run_headless() {
    log.info("headless without --automation or --screenshot: running until SIGINT or SIGTERM");
    while (!g_stop) {
        runtime->frame();
        marks.check(runtime->scene());
        http->wait(std::chrono::milliseconds(16));  // also paces the loop when nothing is in flight
    }
    return 0;
}

Game::Game(std::unique_ptr<Parts> parts) : p_(std::move(parts)) {}

platform::Runtime& Game::runtime() { return *p_->runtime; }
render::SceneRenderer& Game::renderer() { return *p_->renderer; }

std::unique_ptr<AutomationDriver> Game::make_driver() {
    if (!p_->manual) return nullptr;
    return std::make_unique<AutomationDriver>(p_->driver());
}

Game::~Game() {
    if (!p_) return;
    // The scene goes first: its components' tasks may still hold requests of the client.
    p_->recorder.reset();
    p_->events.reset();
    p_->runtime.reset();
    shell::Platform::Unbind();
    p_->renderer.reset();
    p_->display.reset();
    p_->http.reset();
    if (p_->server) p_->server->stop();
}

platform::Result<std::unique_ptr<Game>> Game::start(const Options& options) {
    auto parts = std::make_unique<Parts>();
    parts->options = options;
    if (auto started = parts->start(); !started) {
        parts->log.error("start: {}", started.error());
        return make_error(started.error());
    }
    return std::unique_ptr<Game>(new Game(std::move(parts)));
}

int Game::run(std::istream& in, std::ostream& out) {
    g_stop = false;
    // Without SA_RESTART, so that a signal also ends a wait for the next automation line.
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    int code = 0;
    if (p_->options.automation) code = p_->run_automation(in, out);
    else if (p_->options.screenshot) code = p_->run_screenshot();
    else if (!p_->headless) code = p_->run_window();
    else code = p_->run_headless();
    // The time since the last input and a field still being edited end the recording.
    if (p_->recorder) p_->recorder->finish();
    return code;
}

}  // namespace skins::app
