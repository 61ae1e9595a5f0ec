#pragma once
// The quiz start: the slide count, the shuffled slide order, the first batch and the switch
// to the quiz scene (InitSlides, on a small object of the menu scene), and the fade-in of a
// freshly loaded quiz scene (StartGame, on its dimmer).
//
//   SelectCategory tap -> Main::FadeScreen(1) -> InitSlides::InitSlidesInfo (a task of the
//   selector) -> GET count -> shuffle 1..N -> LoadNextSlides::LoadNext -> load "Game".
//
// Every way the start can end short of the quiz scene (no count, an unusable count, fewer
// than six slides, no usable first batch) fades the dimmer out again, so the menu stays
// usable and a new tap tries again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"

namespace quiz {

class InitSlides : public platform::Component {
public:
    // The slide-count answer (strict decoding): `count` is the number of slides on the server
    // in decimal text; identifiers run from 1 to it.
    struct Count {
        std::optional<std::string> count;
    };

    // More identifiers than this are refused: the order and its keys would need hundreds of
    // megabytes, far beyond any real catalog.
    static constexpr int kMaxSlides = 10'000'000;

    // The millisecond part (0..999) of the current local time; the shuffle's seed. Tests
    // replace it.
    static int DefaultMillisecond();
    static inline std::function<int()> currentMillisecond = &InitSlides::DefaultMillisecond;

    // The count read from the answer: an error for a missing, unreadable, negative or too
    // large value.
    static platform::Result<int> ReadCount(const Count& answer);
    // The identifiers 1..n ordered by the keys of a generator seeded with `seed`, ties in
    // array order.
    static std::vector<int> Shuffle(int n, std::uint32_t seed);

    // The slide-pool set-up; run as a task of the category selector.
    platform::Task<void> InitSlidesInfo();
    void ChangeScene();
};

// On the quiz scene's dimmer: fades it out 0.7 s after the scene has loaded, then
// deactivates the object it sits on.
class StartGame : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    void on_activated() override;
    void FadeOutScreen();
    void Disable();

private:
    bool started_ = false;
};

}  // namespace quiz

template <>
struct platform::json::Describe<quiz::InitSlides::Count> {
    using S = quiz::InitSlides::Count;
    static constexpr auto fields = std::make_tuple(field("count", &S::count));
};
