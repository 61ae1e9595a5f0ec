// Entering another player's promo code, against the demo game server on loopback:
//
//   BM_EnterPromoToWelcomeBonus  tap on "enter" until the welcome banner shows and the credit
//                                label has risen by 10 (usePromo, then getPromoBonus, then the
//                                SDK's award answer)                    (target: at most 250 ms)
//
// The floor beside it, measured in the same run, is two plain "getUserData" round trips of
// the same HTTP client: the two requests the flow cannot do without, one after the other.
// The median of the runs goes into the table of `./dev bench`.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "bench_table.h"
#include "game/install.h"
#include "platform/ads/fake_ad_sdk.h"
#include "platform/audio/audio_player.h"
#include "platform/harness/harness.h"
#include "platform/http/curl_http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/prefs_language_store.h"
#include "platform/ui/ui.h"
#include "server/server.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

// What the run measured, for the table at its end.
std::vector<double> g_flow_ms;
double g_floor_ms = 0;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One start of the menu scene for one player, on the real HTTP client and a fake ad SDK.
class Player {
public:
    Player() {
        harness_ = std::make_unique<platform::testing::Harness>();
        platform::Runtime& runtime = harness_->runtime();
        http_ = std::make_shared<platform::http::CurlHttpClient>(platform::http::HttpSettings{}, harness_->log());
        auto& services = harness_->services();
        services.set<platform::http::HttpClient>(http_);
        services.set<platform::prefs::Preferences>(prefs_);
        services.set<platform::ads::AdSdk>(ads_);
        services.set<platform::audio::AudioPlayer>(std::make_shared<platform::audio::RecordingAudioPlayer>());
        services.set(std::make_shared<platform::format::Culture>(platform::format::Culture::en_GB()));
        auto localization = std::make_shared<ui::Localization>(std::make_shared<ui::PreferencesLanguageStore>(*prefs_));
        (void)prefs_->SetString("Language", "English");
        (void)localization->load_file(harness_->layout_dir() + "/localization.csv");
        services.set(localization);
        runtime.add_poller([http = http_.get()] { http->poll(); });
        runtime.add_poller([ads = ads_.get()] { ads->poll(); });
        game::install(runtime);
        ok_ = static_cast<bool>(harness_->load_scene("Categories"));
    }
    ~Player() {
        shell::Platform::Unbind();
        harness_.reset();
    }

    // Frames until `done` holds, waiting on the network between them; false after ~10 s.
    template <class Done>
    bool RunUntil(Done done) {
        for (int i = 0; ok_ && i < 4000; ++i) {
            http_->wait(std::chrono::milliseconds(2));
            harness_->frames(1);
            if (done()) return true;
        }
        return false;
    }
    bool Settled() {
        return RunUntil([&] {
            return shell::UserControlller::currentUser.Promo && http_->in_flight() == 0 && ads_->pending_notifications() == 0;
        });
    }
    std::string Text(std::string_view path) const {
        auto* o = harness_->find_path(path);
        auto* label = o ? o->get_component<ui::Label>() : nullptr;
        return label ? label->text() : "";
    }
    platform::testing::Harness& harness() { return *harness_; }
    platform::http::CurlHttpClient& http() { return *http_; }

private:
    std::shared_ptr<platform::prefs::MemoryPreferences> prefs_ = std::make_shared<platform::prefs::MemoryPreferences>();
    std::shared_ptr<platform::ads::FakeAdSdk> ads_ = std::make_shared<platform::ads::FakeAdSdk>();
    std::shared_ptr<platform::http::CurlHttpClient> http_;
    std::unique_ptr<platform::testing::Harness> harness_;
    bool ok_ = false;
};

class Server {
public:
    Server() {
        dir_ = std::filesystem::temp_directory_path() / ("bench-rewards-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        skins::server::Options options;
        options.db_path = (dir_ / "server.db").string();
        options.log_level = platform::LogLevel::Warn;
        server_ = std::make_unique<skins::server::Server>(options);
        ok_ = server_->start() && shell::Api::SetApiHost(server_->base_url());
    }
    ~Server() {
        server_->stop();
        std::filesystem::remove_all(dir_);
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<skins::server::Server> server_;
    bool ok_ = false;
};

platform::Task<void> RoundTrip(std::shared_ptr<bool> done) {
    shell::net::ActionForm form{shell::net::kAction, shell::net::kUID, shell::net::kCode};
    (void)co_await shell::net::PostForm(shell::UserControlller::ApiUrl(), shell::net::FillForm(form, "getUserData"));
    *done = true;
}

// Two "getUserData" round trips one after the other, through the same client and frame loop;
// the best of five.
double FloorMs(Player& player) {
    auto* main = shell::Main::go.get() ? shell::Main::go.get()->get_component<shell::Main>() : nullptr;
    if (!main) return -1;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        for (int trip = 0; trip < 2; ++trip) {
            auto done = std::make_shared<bool>(false);
            main->start_task(RoundTrip(done));
            if (!player.RunUntil([&] { return *done; })) return -1;
        }
        best = std::min(best, ms_since(t0));
    }
    return best;
}

void BM_EnterPromoToWelcomeBonus(benchmark::State& state) {
    Server server;
    if (!server.ok()) {
        state.SkipWithError("the demo server did not start");
        return;
    }
    std::string owner_code;
    {
        Player owner;
        if (!owner.Settled()) {
            state.SkipWithError("the code's owner did not start");
            return;
        }
        owner_code = shell::UserControlller::currentUser.Promo.value_or("");
    }
    double floor_ms = 0;
    for (auto _ : state) {
        shell::Main::shouldResetVcBalance = false;
        Player player;  // a new player each time: a code is entered once
        if (!player.Settled()) {
            state.SkipWithError("the player did not start");
            return;
        }
        shell::Main::shouldResetVcBalance = false;
        if (floor_ms == 0) floor_ms = FloorMs(player);
        const int credits_before = std::stoi(player.Text("TopBar/Credits"));
        (void)player.harness().tap("SideMenu/Grid/PromoButton");
        player.harness().find_tag("enter_promo_input")->get_component<ui::TextInput>()->set_value(owner_code);

        auto t0 = Clock::now();
        (void)player.harness().tap(*player.harness().find_tag("enter_promo_button"));
        const bool shown = player.RunUntil([&] {
            return player.Text("SuccessNotification/Label") == "Welcome Bonus obtained for using promo-code." &&
                   player.Text("TopBar/Credits") == std::to_string(credits_before + 10);
        });
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1000.0);
        g_flow_ms.push_back(ms);
        if (!shown) {
            state.SkipWithError("the welcome bonus never showed");
            return;
        }
    }
    state.counters["floor_two_round_trips_ms"] = floor_ms;
    g_floor_ms = floor_ms;
    state.SetLabel("target: at most 250 ms");
}
BENCHMARK(BM_EnterPromoToWelcomeBonus)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    if (g_flow_ms.empty()) return 0;
    std::sort(g_flow_ms.begin(), g_flow_ms.end());
    const double median = g_flow_ms[g_flow_ms.size() / 2];
    skins::bench::report({"promo code: tap on enter to the welcome banner and +10 credits (median)", median, g_floor_ms,
                          "ms", skins::bench::Bound::Ours, true, 250});
    return 0;
}
