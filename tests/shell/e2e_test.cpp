// The session against the demo game server on loopback, through the real HTTP client.

#include <chrono>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "platform/http/curl_http_client.h"
#include "server/server.h"
#include "shell/api.h"

namespace shell::testing {
namespace {

// Runs the complete start of the game against a server in the same process, with real HTTP between
// them. The server and the preferences live as long as the test, while Start and Stop build and
// tear down the runtime, the client and the screen around them. A second Start therefore finds the
// user that the first one stored. RunUntilSettled drives network and frames together until the
// screen can be read, and the test then compares labels, preferences and static game state.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's state is static and would otherwise carry over from an earlier test in the
        // same process.
        game::reset_state();
        // The process id and the test name keep runs in parallel out of each other's database.
        dir_ = std::filesystem::temp_directory_path() /
               ("shell-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        skins::server::Options options;
        options.db_path = (dir_ / "server.db").string();
        options.log_level = platform::LogLevel::Warn;
        server_ = std::make_unique<skins::server::Server>(options);
        auto started = server_->start();
        ASSERT_TRUE(started) << started.error();
        // No port is set in the options, so the address is taken from the server once it runs.
        auto host = Api::SetApiHost(server_->base_url());
        ASSERT_TRUE(host) << host.error();
    }
    void TearDown() override {
        Stop();
        // TearDown also runs after a failed SetUp, when there may be no server yet. The folder
        // goes last, after the server has let go of its database.
        if (server_) server_->stop();
        std::filesystem::remove_all(dir_);
    }

    // One start of the game: a fresh main screen on the shared preferences.
    void Start() {
        harness_ = std::make_unique<platform::testing::Harness>();
        platform::Runtime& runtime = harness_->runtime();
        http_ = std::make_shared<platform::http::CurlHttpClient>(platform::http::HttpSettings{}, harness_->log());
        auto& services = harness_->services();
        services.set<platform::http::HttpClient>(http_);
        // These preferences belong to the fixture and not to the harness, which is what lets the
        // user survive a restart.
        services.set<platform::prefs::Preferences>(prefs_);
        services.set<platform::ads::AdSdk>(std::make_shared<platform::ads::FakeAdSdk>());
        services.set<platform::audio::AudioPlayer>(std::make_shared<platform::audio::RecordingAudioPlayer>());
        services.set(std::make_shared<platform::format::Culture>(platform::format::Culture::en_GB()));
        auto localization = std::make_shared<ui::Localization>(std::make_shared<ui::PreferencesLanguageStore>(*prefs_));
        ASSERT_TRUE(localization->load_file(source_dir() + "/layout/localization.csv"));
        services.set(localization);
        // The poller holds a plain pointer, so the client must outlive the runtime that calls it.
        runtime.add_poller([http = http_.get()] { http->poll(); });
        // The game is installed and all services are set before the scene loads, since the scene's
        // components use them.
        game::install(runtime);
        auto loaded = harness_->load_scene("Categories");
        ASSERT_TRUE(loaded) << loaded.error();
    }
    void Stop() {
        Platform::Unbind();
        // The harness goes before the client because its poller points at that client.
        harness_.reset();
        http_.reset();
    }

    // Frames until the start has settled: the screen uncovered and the overlay gone, or the
    // connection panel out. Bounded by frames, so a broken server fails the test instead of
    // hanging it.
    bool RunUntilSettled() {
        // If each wait takes its full 5 ms, 3000 rounds spend about 15 seconds waiting before the
        // test gives up.
        for (int i = 0; i < 3000; ++i) {
            http_->wait(std::chrono::milliseconds(5));
            harness_->frames(1);
            SceneObject* fade = harness_->find_path("Fade/Sprite");
            const bool uncovered = fade && fade->get_component<ui::Widget>()->alpha() == 0;
            const bool loading = Main::loading.get() && Main::loading.get()->active_self();
            // The rank picture arrives by a request of its own, so one child in the holder shows
            // that it has been loaded and placed.
            const bool rank_shown = harness_->find_tag("rank_image")->child_count() == 1;
            if (uncovered && !loading && rank_shown && http_->in_flight() == 0) {
                // Extra time lets animations that are still running finish before the test reads
                // the widgets.
                harness_->advance(1);
                return true;
            }
            // The connection panel has slid out, so the start has failed and further frames are
            // pointless.
            if (harness_->find_path("ConnectionProblem")->local_position().y == 100) return false;
        }
        return false;
    }
    std::string Text(std::string_view tag) const {
        return harness_->find_tag(tag)->get_component<ui::Label>()->text();
    }

    std::filesystem::path dir_;
    std::unique_ptr<skins::server::Server> server_;
    std::shared_ptr<platform::prefs::MemoryPreferences> prefs_ = std::make_shared<platform::prefs::MemoryPreferences>();
    std::shared_ptr<platform::http::CurlHttpClient> http_;
    // Declared after the client, so it is destroyed first even without a call to Stop.
    std::unique_ptr<platform::testing::Harness> harness_;
};

TEST_F(EndToEnd, FirstStartCreatesTheUserAndTheSecondFetchesIt) {
    // The language must be stored before Start, because localization reads it from the
    // preferences.
    ASSERT_TRUE(prefs_->SetString("Language", "English"));
    Start();
    ASSERT_TRUE(RunUntilSettled()) << "the first start did not settle";

    // The fallback "empty" makes a key that was not written stand out in the checks below.
    const std::string uid = prefs_->GetString("userUID", "empty");
    const std::string code = prefs_->GetString("userCode", "empty");
    ASSERT_NE(uid, "empty");
    ASSERT_NE(code, "empty");
    EXPECT_EQ(UserControlller::currentUser.UID, uid);
    EXPECT_TRUE(Main::shouldResetVcBalance);
    // A new player holds $25; the rank is the first one, its bar empty.
    EXPECT_EQ(Text("balance"), "$ 25");
    ASSERT_TRUE(UserControlller::currentUser.Rank);
    const std::string rank_en = UserControlller::currentUser.Rank->Title_en.value_or("");
    const std::string rank_ru = UserControlller::currentUser.Rank->Title_ru.value_or("");
    EXPECT_FALSE(rank_en.empty());
    EXPECT_EQ(Text("rank_name"), rank_en);
    EXPECT_FLOAT_EQ(harness_->component<ui::ProgressBar>("rank_slider")->value(), 0);
    EXPECT_FLOAT_EQ(Main::usdRate, 92.5f);
    EXPECT_EQ(Text("category_best_label"), "0");
    // The code goes with the UID in the player's requests, so it must not appear in the log. The
    // check has to come before Stop, which destroys the harness and its lines.
    for (const auto& line : harness_->log_lines()) EXPECT_EQ(line.find(code), std::string::npos) << line;
    Stop();

    // The second start, in Russian: the same user, fetched, shown in roubles.
    ASSERT_TRUE(prefs_->SetString("Language", "Русский"));
    // The flag is static and outlives Stop; cleared by hand, it can only be true later if the
    // second start sets it again.
    Main::shouldResetVcBalance = false;
    Start();
    ASSERT_TRUE(RunUntilSettled()) << "the second start did not settle";
    EXPECT_EQ(prefs_->GetString("userUID", ""), uid);
    EXPECT_EQ(prefs_->GetString("userCode", ""), code);
    EXPECT_EQ(UserControlller::currentUser.UID, uid);
    EXPECT_FALSE(Main::shouldResetVcBalance);  // no user was created this time
    // 25 dollars at the rate of 92.5 are 2312.50 roubles, grouped with a no-break space.
    EXPECT_EQ(Text("balance"), "2\u00A0312,50 RUB");
    EXPECT_EQ(Text("rank_name"), rank_ru);
}

}  // namespace
}  // namespace shell::testing
