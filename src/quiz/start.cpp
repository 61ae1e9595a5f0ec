#include "quiz/start.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <numeric>

#include "platform/format/format.h"
#include "platform/system/random.h"
#include "platform/ui/ui.h"
#include "quiz/slides.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"

namespace quiz {

namespace ui = platform::ui;
using shell::Main;

int InitSlides::DefaultMillisecond() {
    using namespace std::chrono;
    // The millisecond part is the same in local time and UTC (zones are whole minutes).
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<int>(ms % 1000);
}

platform::Result<int> InitSlides::ReadCount(const Count& answer) {
    if (!answer.count) return platform::make_error("no count");
    auto n = platform::format::parse_int_invariant(*answer.count);
    if (!n) return platform::make_error("count: " + n.error());
    if (*n < 0) return platform::make_error("count is negative");
    if (*n > kMaxSlides) return platform::make_error("count is beyond " + std::to_string(kMaxSlides));
    return *n;
}

std::vector<int> InitSlides::Shuffle(int n, std::uint32_t seed) {
    platform::system::SeededRandom random(seed);
    struct Keyed {
        int key;
        int id;
    };
    std::vector<Keyed> keyed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keyed[std::size_t(i)] = {random.next_int(), i + 1};
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<int> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const Keyed& k) { return k.id; });
    return order;
}

platform::Task<void> InitSlides::InitSlidesInfo() {
    auto& log = shell::Platform::log();
    auto answer = co_await shell::net::GetText(shell::Api::GenerateUrl(shell::Api::urls.getValue));
    if (answer.failed) {
        log.warn("slide count: {}", answer.error);
        Main::FadeOutScreen();
        co_return;
    }
    auto decoded = platform::json::decode_strict<Count>(answer.body);
    auto n = decoded ? ReadCount(*decoded) : platform::Result<int>(platform::Error{decoded.error()});
    if (!n) {
        log.warn("slide count answer: {}", n.error());
        Main::FadeOutScreen();
        co_return;
    }
    std::vector<int> order;
    try {
        order = Shuffle(*n, static_cast<std::uint32_t>(currentMillisecond ? currentMillisecond() : 0));
    } catch (const std::bad_alloc&) {
        log.warn("slide count: {} slides do not fit in memory", *n);
        Main::FadeOutScreen();
        co_return;
    }
    Main::totalSlidesAvailable = *n;
    Main::allSlidesRandom = std::move(order);

    auto outcome = co_await LoadNextSlides::LoadNext();
    // Only a usable first batch opens the quiz: the quiz scene would fill its slides from an
    // empty or stale batch, and with fewer than six slides there is no quiz to play.
    if (outcome != LoadNextSlides::Outcome::Loaded) {
        if (outcome == LoadNextSlides::Outcome::NoFullBatch)
            log.warn("quiz: {} slides are fewer than one batch", *n);
        Main::FadeOutScreen();
        co_return;
    }
    ChangeScene();
}

void InitSlides::ChangeScene() {
    if (auto loaded = runtime().load_scene("Game"); !loaded) {
        log().warn("quiz scene not loaded: {}", loaded.error());
        Main::FadeOutScreen();
    }
}

// --- fade-in of the quiz scene ---------------------------------------------------------

const platform::LayoutNeeds StartGame::layout_needs = {platform::needs::tagged<ui::Widget>("fade")};

void StartGame::on_activated() {
    // Only the activation of a freshly loaded scene fades in; the quiz dims with the same
    // object later, and that must not schedule another fade-in.
    if (started_) return;
    started_ = true;
    if (auto scheduled = invoke(&StartGame::FadeOutScreen, 0.7); !scheduled) log().warn("fade-in: {}", scheduled.error());
}

void StartGame::FadeOutScreen() {
    platform::SceneObject* fade = object().scene().find_by_tag("fade");
    if (fade) ui::tween_alpha(*fade, 0, 0.4);
    if (auto scheduled = invoke(&StartGame::Disable, 0.4); !scheduled) log().warn("fade-in: {}", scheduled.error());
}

void StartGame::Disable() { object().set_active(false); }

}  // namespace quiz
