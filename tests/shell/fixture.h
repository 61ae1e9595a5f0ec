#pragma once
// The menu scene "Categories" in the headless harness: a manual clock stepped by the test,
// a scripted HTTP client, preferences in memory, a scripted ad SDK, recorded sounds and
// opened pages, and the localization table of the layout. Every test starts with the
// game's statics at their start values (game::reset_state), so the tests also pass in one
// process, in any order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "game/install.h"
#include "platform/ads/fake_ad_sdk.h"
#include "platform/audio/audio_player.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/format/format.h"
#include "platform/harness/harness.h"
#include "platform/http/fake_http_client.h"
#include "platform/layout/layout.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/system/url_opener.h"
#include "platform/ui/prefs_language_store.h"
#include "platform/ui/ui.h"
#include "shell/main_screen.h"
#include "shell/notifications.h"
#include "shell/register.h"
#include "shell/screens.h"
#include "shell/user_controlller.h"

namespace shell::testing {

using platform::SceneObject;
using platform::http::FakeAnswer;
namespace ui = platform::ui;

inline std::string source_dir() {
    const char* dir = std::getenv("SKINS_SOURCE_DIR");
    return dir ? dir : ".";
}

// A complete user answer; `extra` replaces or adds keys (written as JSON members).
inline std::string user_json(const std::string& uid = "u-1", const std::string& code = "c0de-secret",
                             const std::string& extra = "") {
    std::string rank = R"({"ID":"1","Image":"http://127.0.0.1:1/rank/1.png","Points":"0","RangePoints":"100",)"
                       R"("Title_en":"Recruit","Title_ru":"Новобранец"})";
    std::string body = R"({"ID":"7","UID":")" + uid + R"(","Code":")" + code +
                       R"(","Balance":"12.5","VcBalance":"0","VcDebit":"0","CurrentBuffer":"0","BufferMax":"10",)"
                       R"("DailyBonus":"0","Skins":"","Exp":"50","Highscore":"7","InventoryCost":"0","Rank":)" +
                       rank + R"(,"TradeLink":"","Promo":"PRM1","PromoBonus":0,"PromoEntered":"")";
    if (!extra.empty()) body += "," + extra;
    return body + "}";
}

inline std::string settings_json(const std::string& videos = "2", const std::string& rate = "75") {
    return R"({"videosPerSession":")" + videos + R"(","usdRate":")" + rate + R"("})";
}

inline platform::TexturePtr picture(int w = 4, int h = 2) {
    auto t = std::make_shared<platform::Texture>();
    t->width = w;
    t->height = h;
    t->rgba.assign(std::size_t(w) * h * 4, 0xFF);
    return t;
}

// Colours after a tween: the toolkit's interpolation may land a rounding step off the target.
inline ::testing::AssertionResult ColorNear(const platform::Color& actual, const platform::Color& expected) {
    auto near = [](float a, float b) { return std::abs(a - b) < 1e-4f; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) &&
        near(actual.a, expected.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << ") is not (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ", " << expected.a << ")";
}

// Every colour of the label's text (its own and its markup's) reads on the background: at
// least 4.5:1.
inline ::testing::AssertionResult ReadsOn(const SceneObject* label_object, const platform::Color& background) {
    auto* label = label_object ? label_object->get_component<ui::Label>() : nullptr;
    if (!label) return ::testing::AssertionFailure() << "no label";
    for (const auto& run : label->runs()) {
        const platform::Color c = run.color.value_or(label->color());
        const double ratio = ui::contrast_ratio(c, background);
        if (ratio < ui::kMinTextContrast)
            return ::testing::AssertionFailure() << "\"" << run.text << "\" of \"" << label->plain_text() << "\" at "
                                                 << ratio << ":1";
    }
    return ::testing::AssertionSuccess();
}

// Every access code the tests give out, through user_json or StoredUser.
inline constexpr const char* kAccessCodes[] = {"c0de-secret", "new-code", "fresh-code", "made-code", "old-code"};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        game::reset_state();
        http = std::make_shared<platform::http::FakeHttpClient>();
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
        ads = std::make_shared<platform::ads::FakeAdSdk>();
    }

    ~ShellTest() override { Stop(); }

    // Builds the harness with the fakes and loads the menu scene; call after scripting the
    // server. A test may Stop() and Start() again for another case.
    void Start() {
        harness = std::make_unique<platform::testing::Harness>(layout_dir);
        runtime = &harness->runtime();
        // Delays and the request deadline run on the scene's clock.
        http->set_clock(&harness->clock());
        platform::Services& services = harness->services();
        platform::prefs::Preferences& store = prefs_service ? *prefs_service : *prefs;
        services.set<platform::http::HttpClient>(http);
        services.set<platform::prefs::Preferences>(prefs_service ? prefs_service : prefs);
        services.set<platform::ads::AdSdk>(ads);
        services.set<platform::audio::AudioPlayer>(audio);
        services.set<platform::system::UrlOpener>(urls);
        services.set(std::make_shared<platform::format::Culture>(device_culture));
        auto localization = std::make_shared<ui::Localization>(std::make_shared<ui::PreferencesLanguageStore>(store));
        auto table = localization->load_file((layout_dir.empty() ? source_dir() + "/layout" : layout_dir) + "/localization.csv");
        ASSERT_TRUE(table) << table.error();
        services.set(localization);
        runtime->add_poller([this] { http->poll(); });
        runtime->add_poller([this] { ads->poll(); });
        game::install(*runtime);
        if (install_more) install_more(*runtime);
        auto checked = harness->check_layouts();
        ASSERT_TRUE(checked) << checked.error();
        auto loaded = harness->load_scene("Categories");
        ASSERT_TRUE(loaded) << loaded.error();
    }
    void Stop() {
        // Whatever a test did, the access codes it handed out never reach the log.
        if (harness) {
            for (const auto& line : LogLines())
                for (const char* code : kAccessCodes) EXPECT_EQ(line.find(code), std::string::npos) << line;
        }
        Platform::Unbind();
        runtime = nullptr;
        harness.reset();
    }

    void Step() { harness->frames(1); }
    void Run(double seconds) { harness->advance(seconds); }
    void Tap(SceneObject* object) {
        ASSERT_NE(object, nullptr);
        auto tapped = harness->tap(*object);
        ASSERT_TRUE(tapped) << tapped.error();
    }
    const std::vector<std::string>& LogLines() const { return harness->log_lines(); }

    // The stored identity of a known user.
    void StoredUser(const std::string& uid = "u-1", const std::string& code = "c0de-secret") {
        ASSERT_TRUE(prefs->SetMany({{"userUID", uid}, {"userCode", code}}));
    }
    // A server that answers the session: the user (fetched or created), the settings and the
    // rank picture.
    void ScriptSession(const std::string& user = user_json(), const std::string& settings = settings_json()) {
        http->script("/user.php", "getUserData", FakeAnswer::ok(user));
        http->script("/user.php", "create", FakeAnswer::ok(user));
        http->script("/settings.php", FakeAnswer::ok(settings));
        http->script("http://127.0.0.1:1/rank/1.png", FakeAnswer::image(picture()));
    }

    void SetLanguage(const std::string& language) { ASSERT_TRUE(prefs->SetString("Language", language)); }

    SceneObject* Tagged(std::string_view tag) const { return harness->find_tag(tag); }
    SceneObject* Named(std::string_view name) const { return harness->find_name(name); }
    SceneObject* At(std::string_view path) const { return harness->find_path(path); }
    std::string LabelText(SceneObject* o) const {
        auto* label = o ? o->get_component<ui::Label>() : nullptr;
        return label ? label->text() : "<no label>";
    }
    float SpriteAlpha(const platform::ObjectHandle& holder) const {
        SceneObject* o = holder.get();
        SceneObject* sprite = o ? o->find_child("Sprite") : nullptr;
        auto* widget = sprite ? sprite->get_component<ui::Widget>() : nullptr;
        return widget ? widget->alpha() : -1;
    }
    bool LoadingShown() const { return Main::loading.get() && Main::loading.get()->active_self(); }
    platform::Vec3 ConnectionPanel() const { return At("ConnectionProblem")->local_position(); }

    std::shared_ptr<platform::http::FakeHttpClient> http;
    std::shared_ptr<platform::prefs::MemoryPreferences> prefs;
    std::shared_ptr<platform::prefs::Preferences> prefs_service;  // replaces prefs when set
    std::shared_ptr<platform::ads::FakeAdSdk> ads;
    std::shared_ptr<platform::audio::RecordingAudioPlayer> audio = std::make_shared<platform::audio::RecordingAudioPlayer>();
    std::shared_ptr<platform::system::RecordingUrlOpener> urls = std::make_shared<platform::system::RecordingUrlOpener>();
    platform::format::Culture device_culture = platform::format::Culture::en_GB();
    std::string layout_dir;  // the layouts Start reads; empty: the source tree's layout/
    std::function<void(platform::Runtime&)> install_more;  // after game::install, as a folder's install
    std::unique_ptr<platform::testing::Harness> harness;
    platform::Runtime* runtime = nullptr;
};

}  // namespace shell::testing
