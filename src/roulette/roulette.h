#pragma once
// The roulette: a bet ("even", "odd" or "zero") of an amount picked on a nine-step slider,
// a spin the server draws, and the wheel row that scrolls to a stop on the server's number.
//
// A spin, in order: the spin button goes off, the request is sent; the answer's balance is
// written at once (the display follows when the wheel stops); the door closes over the
// wheel, the row is rebuilt behind it, the door opens, the row springs to the target cell
// (index N - 5, where the server puts the result), the centring reports the cell, and the
// end of spin refreshes the balance, plays the win sound and tests the spin button again.
//
// No second spin begins while one runs: until the end of spin (or a failure) neither a
// slider change nor the screen's activation enables the spin button. A failed spin (a
// connection or HTTP error, an empty answer, an answer without a row of at least five
// numbers and a decimal balance) hides the loading overlay and tests the button again.
//
// Left mid-spin: an answer that comes while the roulette is not shown uncovers the screen at
// once, and so does leaving after the answer came; the door, the rebuild and the wheel wait
// (paused) and go on when the roulette is shown again, where the spin ends as usual.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"
#include "shell/main_screen.h"

namespace platform::ui {
class Button;
class CenterOnChild;
class Label;
}  // namespace platform::ui

namespace roulette {

class SpinRoulette : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    struct SpinResult {
        std::vector<std::int32_t> row;
        std::optional<std::string> result;
        std::optional<std::string> balance;
    };
    // The last spin answer; none until the first one.
    static inline std::optional<SpinResult> spinResult;

    platform::SceneObject* rouletteGridPublic = nullptr;
    std::int32_t amountValue = 0;
    // The chosen bet. It starts as "odd", the bet a spin with no tap sends, and the layout
    // shows the odd bet's frame from the start: what is sent, shown and judged for the win
    // sound agree.
    std::string bid = "odd";
    platform::ui::Button* spinButton = nullptr;
    // The line under the spin button that says how the last spin went (layout; optional).
    platform::SceneObject* outcomeLabel = nullptr;
    // The amount label, tinted as not affordable (and its child "NotAffordable" shown) while
    // the amount is above the balance (layout; optional).
    platform::SceneObject* amountLabel = nullptr;
    static constexpr platform::Color kAffordable{1.f, 0.8235294f, 0.2901961f, 1};   // FFD24A
    static constexpr platform::Color kNotAffordable{1.f, 0.4196078f, 0.4196078f, 1};  // FF6B6B

    // A spin answer the wheel can show: strict decoding, a row of at least five numbers and
    // a decimal balance.
    static platform::Result<SpinResult> DecodeSpin(std::string_view body);
    // Whether the bet won on the result: "even" on an even number (0 included), "odd" on an
    // odd one, "zero" on the text "0". A result that is no integer wins neither parity bet.
    static bool BetWon(std::string_view bid, const std::optional<std::string>& result);

    // The outcome line's text for a balance before and after a spin (dollar texts): "You won"
    // and the gain in the player's money, or "No luck" when the balance did not grow.
    static std::string OutcomeText(std::string_view before, std::string_view after);

    // Enables the spin button when the balance covers the amount (never while a spin runs).
    // An amount above the balance also shows the amount label as not affordable.
    void CheckSpinAbility();
    void ExtCallSpin();
    platform::Task<void> Spin();
    // The wheel stopped: the spin is over, the button is tested again.
    void SpinEnded();
    // The wheel stopped on the held answer: the outcome line tells the player.
    void ShowOutcome();
    bool spinning() const { return spinning_; }
    // The spin's loading overlay: hidden when the wheel is rebuilt, or as soon as the answer is
    // in while the roulette is not shown (the wheel then goes on when it is shown again).
    shell::LoadingCover cover;

    void on_first_frame() override;
    void on_activated() override { CheckSpinAbility(); }
    void on_deactivated() override { cover.Left(); }

private:
    bool spinning_ = false;
    std::string balanceBefore_;  // the balance when the running spin was sent
};

// The wheel: the grid of number cells inside the scrolling panel.
class GenerateRouletteGrid : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    std::int32_t _cellWidth = 0;
    platform::ui::CenterOnChild* mUiCenterOnChild = nullptr;
    platform::SceneObject* spinButton = nullptr;
    platform::SceneObject* topCaseDoor = nullptr;
    float _scrollBaseOffset = 0;
    std::int32_t _cellCounter = 0;
    SpinRoulette* spinScript = nullptr;
    // "Place a bet and spin", shown while the wheel has no cells (layout; optional).
    platform::SceneObject* emptyHint = nullptr;

    static constexpr platform::Vec3 kPanelRest{0, 300, 0};
    static constexpr platform::Vec3 kDoorClosed{0, 0, 0};
    static constexpr platform::Vec3 kDoorOpen{0, -300, 0};

    // The panel's x at which the wheel stops r units into the cell with index N - 5.
    static float TargetX(int count, int cellWidth, float scrollBaseOffset, int r);

    void FillGridElements();
    void AnimateSpin();
    // Labels and colours one cell (the name begins with a Cyrillic capital Es).
    void СolorElement(std::int32_t number, platform::SceneObject& cell);

    void on_created() override;
    void on_activated() override;

private:
    void Rebuild();
    void EndOfSpin();
    platform::SceneObject* Panel() const { return object().parent(); }
};

// The amount label: the slider's nine steps pick the bet amount.
class RouletteAmountSliderHandler : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    struct SliderValue {
        float sliderValue;
        std::int32_t amount;
    };
    SpinRoulette* spinScript = nullptr;
    platform::SceneObject* sliderBackground = nullptr;
    std::vector<SliderValue> values;
    platform::ui::Label* mLabel = nullptr;

    // The entry for a slider value: the exact step, else the nearest one.
    const SliderValue* AmountFor(float sliderValue) const;

    void OnChange();
    void on_created() override;
    void on_first_frame() override;

private:
    bool heard_ = false;  // a first notification came (the slider's initial value)
};

// A bet label: a tap picks its bet and moves the selection frame to it.
class BidSelectHandler : public platform::Component {
public:
    platform::SceneObject* selectFrame = nullptr;
    SpinRoulette* spinScript = nullptr;
    void on_tapped() override;
};

}  // namespace roulette

template <>
struct platform::json::Describe<roulette::SpinRoulette::SpinResult> {
    using S = roulette::SpinRoulette::SpinResult;
    static constexpr auto fields =
        std::make_tuple(field("row", &S::row), field("result", &S::result), field("balance", &S::balance));
};
