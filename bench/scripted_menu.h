#pragma once
// The menu scene on the headless harness against a scripted server (answers delivered on the
// next frame), for benchmarks of what a screen does with an answer: no network time counts.

#include <chrono>
#include <memory>
#include <string>

#include "game/install.h"
#include "platform/ads/fake_ad_sdk.h"
#include "platform/audio/audio_player.h"
#include "platform/format/format.h"
#include "platform/harness/harness.h"
#include "platform/http/fake_http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/prefs_language_store.h"
#include "platform/ui/ui.h"
#include "shell/main_screen.h"
#include "shell/platform_access.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

class ScriptedMenu {
public:
    // `user` is the user record the session receives.
    explicit ScriptedMenu(const std::string& user) {
        harness = std::make_unique<platform::testing::Harness>();
        platform::Runtime& runtime = harness->runtime();
        auto& services = harness->services();
        services.set<platform::http::HttpClient>(http);
        services.set<platform::prefs::Preferences>(prefs);
        services.set<platform::ads::AdSdk>(ads);
        services.set<platform::audio::AudioPlayer>(std::make_shared<platform::audio::RecordingAudioPlayer>());
        services.set(std::make_shared<platform::format::Culture>(platform::format::Culture::en_GB()));
        auto localization =
            std::make_shared<platform::ui::Localization>(std::make_shared<platform::ui::PreferencesLanguageStore>(*prefs));
        (void)localization->load_file(harness->layout_dir() + "/localization.csv");
        services.set(localization);
        runtime.add_poller([h = http.get()] { h->poll(); });
        runtime.add_poller([a = ads.get()] { a->poll(); });
        game::install(runtime);
        (void)prefs->SetMany({{"userUID", "u-1"}, {"userCode", "bench-code"}});
        http->script("/user.php", "getUserData", platform::http::FakeAnswer::ok(user));
        http->script("/settings.php", platform::http::FakeAnswer::ok(R"({"videosPerSession":"2","usdRate":"75"})"));
        ok = harness->load_scene("Categories").ok() && harness->run_until_idle(10);
    }
    ~ScriptedMenu() {
        shell::Platform::Unbind();
        harness.reset();
    }
    bool ok = false;
    std::shared_ptr<platform::http::FakeHttpClient> http = std::make_shared<platform::http::FakeHttpClient>();
    std::shared_ptr<platform::prefs::MemoryPreferences> prefs = std::make_shared<platform::prefs::MemoryPreferences>();
    std::shared_ptr<platform::ads::FakeAdSdk> ads = std::make_shared<platform::ads::FakeAdSdk>();
    std::unique_ptr<platform::testing::Harness> harness;
};

// A user record with enough money for anything.
inline std::string bench_user() {
    return R"({"ID":"7","UID":"u-1","Code":"bench-code","Balance":"100000","VcBalance":"0","VcDebit":"0",)"
           R"("CurrentBuffer":"0","BufferMax":"10","DailyBonus":"0","Exp":"50","Highscore":"0","InventoryCost":"0",)"
           R"("Rank":{"ID":"1","Image":"","Points":"0","RangePoints":"100","Title_en":"Recruit","Title_ru":"x"},)"
           R"("TradeLink":"","Promo":"P","PromoBonus":0,"PromoEntered":""})";
}

// `count` skins whose pictures come from `pictures` distinct addresses.
inline std::string skins_json(int count, int pictures, const std::string& type = "Rifle") {
    const char* rarities[] = {"mythical", "legendary", "rare", "common", "ancient", "uncommon", "immortal", "unusual"};
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += R"({"ID":")" + std::to_string(1000 + i) + R"(","Image":"http://127.0.0.1:1/img/)" +
               std::to_string(i % pictures) + R"(/92fx69fdpx2x","Name_en":"Dusk Pattern )" + std::to_string(i) +
               R"(","Name_ru":"Узор сумерек )" + std::to_string(i) + R"(","Price":")" + std::to_string(i % 900) +
               R"(.25","Quality":"Field-Tested","Rarity":")" + rarities[i % 8] + R"(","Type":")" + type +
               R"(","IsKnife":"0","Category":)" + std::to_string(i % 3) + "}";
    }
    return out + "]";
}

// Puts a 92 x 69 picture into the picture cache under each of the first `count` addresses
// that skins_json gives its skins, so that cells place them without a download.
inline void cache_pictures(int count) {
    auto picture = std::make_shared<platform::Texture>();
    picture->width = 92;
    picture->height = 69;
    picture->rgba.assign(std::size_t(92) * 69 * 4, 0xFF);
    for (int i = 0; i < count; ++i)
        shell::Main::allPreloadedTextures.push_back({"http://127.0.0.1:1/img/" + std::to_string(i) + "/92fx69fdpx2x", picture});
}

// Serves a picture of its own, 184 x 138, at each of the first `count` addresses that
// skins_json gives its skins (downloaded as the game downloads them, on the next frame).
inline void serve_pictures(platform::http::FakeHttpClient& http, int count) {
    for (int i = 0; i < count; ++i) {
        auto picture = std::make_shared<platform::Texture>();
        picture->width = 184;
        picture->height = 138;
        picture->rgba.resize(std::size_t(184) * 138 * 4);
        for (std::size_t p = 0; p < picture->rgba.size(); p += 4) {
            picture->rgba[p] = static_cast<std::uint8_t>(i * 37);
            picture->rgba[p + 1] = static_cast<std::uint8_t>(p / 4 % 251);
            picture->rgba[p + 2] = 180;
            picture->rgba[p + 3] = (p / 4) % 9 == 0 ? 0 : 255;  // some transparency, as skin pictures have
        }
        http.script("/img/" + std::to_string(i) + "/92fx69fdpx2x", platform::http::FakeAnswer::image(picture));
    }
}

}  // namespace bench
