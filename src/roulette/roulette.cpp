/*
 * Carries a roulette bet from the chosen stake to the stopped wheel. The slider and bid handlers
 * write their choices into SpinRoulette, whose Spin posts them, stores the decoded answer in the
 * static spinResult and hands over to GenerateRouletteGrid. The wheel continues through callbacks:
 * FillGridElements closes the door, Rebuild replaces the cells and opens it, AnimateSpin moves the
 * panel, and EndOfSpin reports back. The spinning_ flag stays set along that chain, so a new path
 * through it must also end in SpinEnded, or the button stays disabled and taps are dropped.
 */
#include "roulette/roulette.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "cases/spin_roll_handler.h"
#include "platform/format/format.h"
#include "platform/system/random.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace roulette {

namespace fmt = platform::format;
namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::UserControlller;
using shell::UtilsCommon;

namespace needs = platform::needs;
const platform::LayoutNeeds SpinRoulette::layout_needs = {needs::self<ui::Button>()};
// The pointer is what the ticking cells listen for.
const platform::LayoutNeeds GenerateRouletteGrid::layout_needs = {
    needs::self<ui::Grid>(), needs::self<ui::CenterOnChild>(), needs::named<ui::BoxCollider>("pointer")};
const platform::LayoutNeeds RouletteAmountSliderHandler::layout_needs = {needs::self<ui::Label>()};

// --- SpinRoulette -----------------------------------------------------------------------

platform::Result<SpinRoulette::SpinResult> SpinRoulette::DecodeSpin(std::string_view body) {
    auto spin = platform::json::decode_strict<SpinResult>(body);
    if (!spin) return platform::make_error(spin.error());
    // TargetX counts the cells before the last five, and a shorter row would make that count
    // negative.
    if (spin->row.size() < 5) return platform::make_error("the spin answer has no row of at least five numbers");
    // The balance is only tested here and stays text, because Spin stores it in the user record as
    // sent and OutcomeText parses it again.
    if (!spin->balance || !fmt::parse_float_invariant(*spin->balance))
        return platform::make_error("the spin answer has no decimal balance");
    return spin;
}

// Decides only whether EndOfSpin plays the coin sound; the outcome text comes from the two
// balances instead. A missing or unreadable result counts as lost, and so does an unknown bid.
bool SpinRoulette::BetWon(std::string_view bid, const std::optional<std::string>& result) {
    if (!result) return false;
    if (bid == "zero") return *result == "0";
    auto number = fmt::parse_int_invariant(*result);
    if (!number) return false;
    if (bid == "even") return *number % 2 == 0;
    // Comparing with 0 rather than 1 also holds for negative numbers, as -3 % 2 is -1.
    if (bid == "odd") return *number % 2 != 0;
    return false;
}

// Until this has run spinButton is null and CheckSpinAbility returns at once, so a slider report
// arriving earlier only stores its amount.
void SpinRoulette::on_first_frame() { spinButton = object().get_component<ui::Button>(); }

void SpinRoulette::CheckSpinAbility() {
    if (!spinButton) return;
    // A balance that does not parse counts as too low for any amount.
    auto balance = fmt::parse_float_invariant(UserControlller::currentUser.Balance.value_or(""));
    const bool affordable = balance && *balance >= float(amountValue);
    // The amount says it is too high before the button greys out, also during a spin.
    if (amountLabel) {
        if (auto* label = amountLabel->get_component<ui::Label>())
            label->set_color(affordable ? kAffordable : kNotAffordable);
        if (SceneObject* hint = amountLabel->find_child("NotAffordable")) hint->set_active(!affordable);
    }
    // Moving the slider during a spin runs this too, so the flag has to be part of the condition
    // or the button would come back early.
    spinButton->set_enabled(!spinning_ && affordable);
}

std::string SpinRoulette::OutcomeText(std::string_view before, std::string_view after) {
    auto was = fmt::parse_double_invariant(before);
    auto now = fmt::parse_double_invariant(after);
    // Whole cents, so 0.1 + 0.2 style remainders never show as a gain.
    const long long gain = was && now ? std::llround(*now * 100) - std::llround(*was * 100) : 0;
    // A lower or unchanged balance reads as no luck, and so does a balance on either side that
    // does not parse, since the gain is then 0.
    if (gain <= 0) return UtilsCommon::GetLocalizedString("Не повезло", "No luck");
    char text[32];
    // From "10.10" to "12.35" the gain is 1235 - 1010 = 225, printed as "2.25". The two-digit
    // padding turns a gain of 5 into "0.05".
    std::snprintf(text, sizeof text, "%lld.%02lld", gain / 100, gain % 100);
    auto money = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(text), "N", true);
    return UtilsCommon::GetLocalizedString("Вы выиграли ", "You won ") + (money ? *money : std::string(text));
}

void SpinRoulette::ShowOutcome() {
    if (!outcomeLabel || !spinResult) return;
    outcomeLabel->set_active(true);
    if (auto* label = outcomeLabel->get_component<ui::Label>())
        label->set_text(OutcomeText(balanceBefore_, spinResult->balance.value_or("")));
}

void SpinRoulette::ExtCallSpin() {
    if (spinning_) return;
    ui::start_action(*this, Spin());
}

void SpinRoulette::SpinEnded() {
    // The flag falls first, because CheckSpinAbility enables the button only when it is clear.
    // That check reads the current balance, so a stake it no longer covers leaves the button
    // disabled.
    spinning_ = false;
    CheckSpinAbility();
}

platform::Task<void> SpinRoulette::Spin() {
    spinning_ = true;
    if (spinButton) spinButton->set_enabled(false);
    // Kept before the request because the answer overwrites the record's balance, and ShowOutcome
    // needs the old one to work out the gain.
    balanceBefore_ = UserControlller::currentUser.Balance.value_or("");
    if (outcomeLabel) outcomeLabel->set_active(false);
    Main::clickInAudio.Play();
    cover.Show();

    shell::net::ActionForm form{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    form.emplace_back("bid", bid.empty() ? std::string("odd") : bid);
    form.emplace_back("amount", std::to_string(amountValue));
    // No error answer test: one is read as an answer, and refused by the decoder.
    constexpr shell::net::AnswerChecks checks{.empty_body = true, .error_answer = false};
    auto result = co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.user), "spinRoulette",
                                                  std::move(form), checks);
    cover.AnswerIn(object());

    // An empty answer is a failed spin too: replaying the held row would show an outcome
    // that did not happen.
    platform::Result<SpinResult> spin = platform::make_error("no answer");
    if (result) spin = DecodeSpin(result.body());
    auto* grid = rouletteGridPublic ? rouletteGridPublic->get_component<GenerateRouletteGrid>() : nullptr;
    // Without a wheel nothing would reach EndOfSpin to release the button, so this ends as a
    // failed spin before the result is stored.
    if (spin && !grid) spin = platform::make_error("no wheel to show it on");
    if (!spin) {
        log().warn("spinRoulette: {}", spin.error());
        cover.Hide();
        SpinEnded();
        co_return;
    }
    spinResult = std::move(*spin);
    UserControlller::currentUser.Balance = spinResult->balance;
    // The task finishes here with spinning_ still set. The wheel's callbacks carry on from the
    // stored result, and EndOfSpin clears the flag.
    grid->FillGridElements();
}

// --- GenerateRouletteGrid ---------------------------------------------------------------

namespace {
// Runs `step` on the wheel of `holder` if it is still there (tween and spring completions
// may outlive the component).
template <class Step>
auto OnWheel(platform::ObjectHandle holder, Step step) {
    return [holder, step] {
        SceneObject* o = holder.get();
        if (auto* grid = o ? o->get_component<GenerateRouletteGrid>() : nullptr) step(*grid);
    };
}

int RandomInRange(platform::Runtime& runtime, int min, int max_exclusive) {
    if (auto* random = runtime.services().get<platform::system::Random>()) return random->range_int(min, max_exclusive);
    // Being static, the fallback generator is seeded once and continues its sequence from call to
    // call.
    static platform::system::SeededRandom fallback(platform::system::fresh_seed());
    return fallback.range_int(min, max_exclusive);
}
}  // namespace

// Gives the panel x that brings the fifth cell from the end to the middle, shifted by r. With 50
// cells of width 100, an offset of 250.5 and r = 30, 45 cells lie before it: -(4500 - 250 + 30) =
// -4280. The product is taken in 64 bits so that a long row cannot overflow it.
float GenerateRouletteGrid::TargetX(int count, int cellWidth, float scrollBaseOffset, int r) {
    const float before = float(std::int64_t(count - 5) * std::int64_t(cellWidth));
    return -(before - std::floor(scrollBaseOffset) + float(r));
}

void GenerateRouletteGrid::on_created() { mUiCenterOnChild = object().get_component<ui::CenterOnChild>(); }

void GenerateRouletteGrid::on_activated() {
    if (emptyHint) emptyHint->set_active(object().children().empty());
}

void GenerateRouletteGrid::FillGridElements() {
    _cellCounter = 0;
    SceneObject* panel = Panel();
    auto* view = panel ? panel->get_component<ui::Panel>() : nullptr;
    // Half the view's width is what TargetX takes off to aim at the middle instead of the edge; it
    // is 0 without a panel.
    _scrollBaseOffset = view ? view->width() * 0.5f : 0.f;
    if (!topCaseDoor) {
        Rebuild();
        return;
    }
    // The old cells are replaced only once the door has shut, so the swap happens behind it.
    ui::tween_position(*topCaseDoor, kDoorClosed, 0.35).on_finished(OnWheel(object().handle(), [](GenerateRouletteGrid& g) {
        g.Rebuild();
    }));
}

void GenerateRouletteGrid::Rebuild() {
    if (emptyHint) emptyHint->set_active(false);
    // Centring stays off while the panel is reset and sprung along; AnimateSpin turns it on again
    // when the spring has finished.
    if (mUiCenterOnChild) mUiCenterOnChild->set_enabled(false);
    object().destroy_children();
    if (SceneObject* panel = Panel()) {
        // The spring gets the rest position as well as the panel, since one left from the last
        // spin could pull the panel back to its old target.
        if (auto* spring = panel->get_component<ui::SpringMove>()) spring->set_target(kPanelRest);
        panel->set_local_position(kPanelRest);
    }
    if (SpinRoulette::spinResult) {
        const auto& row = SpinRoulette::spinResult->row;
        const int count = int(row.size());
        for (std::int32_t number : row) {
            // Positions count from 1 and go up even when a cell cannot be created, so the later
            // cells keep the numbers CellTicks compares with the row's length.
            const int c = ++_cellCounter;
            auto cell = runtime().instantiate("roulette_item", object());
            if (!cell) {
                log().error("roulette: {}", cell.error());
                continue;
            }
            // Ticks come closer together as the wheel slows; the target cell always ticks.
            if (cases::SpinRollHandler::CellTicks(c, count)) (*cell)->add_component<cases::SpinRollHandler>();
            СolorElement(number, **cell);
        }
    }
    // The cells are laid out once, after the last is added and before AnimateSpin moves the panel
    // over them.
    if (auto* grid = object().get_component<ui::Grid>()) grid->reposition();
    if (topCaseDoor)
        ui::tween_position(*topCaseDoor, kDoorOpen, 0.35).on_finished(OnWheel(object().handle(), [](GenerateRouletteGrid& g) {
            g.AnimateSpin();
        }));
    else
        AnimateSpin();
    // The cover goes as soon as the new row is in place, not at the end of the spin, so the player
    // can watch the wheel run.
    if (auto* spin = spinButton ? spinButton->get_component<SpinRoulette>() : nullptr)
        spin->cover.Hide();
    else
        Main::HideLoading();
}

void GenerateRouletteGrid::СolorElement(std::int32_t number, SceneObject& cell) {
    if (SceneObject* label_object = cell.find_child("Label"))
        if (auto* label = label_object->get_component<ui::Label>()) label->set_text(std::to_string(number));
    // The number reads on its cell's colour: white on black, black on red and green.
    UtilsCommon::ColorTextFor(cell.find_child("Label"), UtilsCommon::GetRouletteItemColor(number));
    // AnimateSpin needs this width to work out the stop position, so it is stored while the cells
    // are built, before the spring starts.
    if (auto* grid = object().get_component<ui::Grid>()) _cellWidth = static_cast<std::int32_t>(grid->cell_width());
    ui::tween_color(cell, UtilsCommon::GetRouletteItemColor(number), 0.7);
}

void GenerateRouletteGrid::AnimateSpin() {
    SceneObject* panel = Panel();
    if (!panel || !SpinRoulette::spinResult) {
        // With nothing to move, the spin still has to end here, or the button would stay disabled.
        EndOfSpin();
        return;
    }
    const int w = _cellWidth;
    // The margin of 10 keeps the stop point off the cell's edges: a width of 100 gives r from 10
    // to 89. The width has to be above 20 for the range to hold a number.
    const int r = RandomInRange(runtime(), 10, w - 10);
    const int count = int(SpinRoulette::spinResult->row.size());
    auto& spring = ui::SpringMove::begin(*panel, {TargetX(count, w, _scrollBaseOffset, r), kPanelRest.y, 0}, 3);
    spring.on_finished = OnWheel(object().handle(), [](GenerateRouletteGrid& g) {
        if (!g.mUiCenterOnChild) {
            g.EndOfSpin();
            return;
        }
        // The callback is set before centring is enabled, so it is in place for the first event.
        // It captures the handle instead of g because the wheel may be gone by then.
        g.mUiCenterOnChild->on_center = [holder = g.object().handle()](SceneObject&) {
            OnWheel(holder, [](GenerateRouletteGrid& wheel) { wheel.EndOfSpin(); })();
        };
        g.mUiCenterOnChild->set_enabled(true);
    });
}

void GenerateRouletteGrid::EndOfSpin() {
    // The record has held the new balance since the answer came, but the display waits until now
    // so that it does not give the outcome away while the wheel turns.
    Main::UpdateBalance();
    if (spinScript && SpinRoulette::spinResult && SpinRoulette::BetWon(spinScript->bid, SpinRoulette::spinResult->result))
        Main::coinAudio.Play();
    if (auto* spin = spinButton ? spinButton->get_component<SpinRoulette>() : nullptr) {
        // The outcome is shown before SpinEnded allows another spin, which would overwrite
        // balanceBefore_.
        spin->ShowOutcome();
        spin->SpinEnded();
    }
}

// --- RouletteAmountSliderHandler --------------------------------------------------------

void RouletteAmountSliderHandler::on_created() {
    // Nine stops, one for each eighth of the slider. Eighths are exact as floats, which lets
    // AmountFor compare them with ==.
    values = {{0.f, 5},      {0.125f, 10}, {0.25f, 20},  {0.375f, 50},  {0.5f, 100},
              {0.625f, 250}, {0.75f, 500}, {0.875f, 750}, {1.f, 1000}};
}

void RouletteAmountSliderHandler::on_first_frame() {
    mLabel = object().get_component<ui::Label>();
    if (!sliderBackground) return;
    auto* background = sliderBackground->get_component<ui::Widget>();
    SceneObject* fill = sliderBackground->find_child("Foreground");
    if (auto* fill_widget = fill ? fill->get_component<ui::Widget>() : nullptr; fill_widget && background)
        fill_widget->set_width(background->width());
    // The refresh follows the width change, so the slider works with the fill at the background's
    // full width.
    if (auto* slider = sliderBackground->get_component<ui::Slider>()) slider->refresh();
}

const RouletteAmountSliderHandler::SliderValue* RouletteAmountSliderHandler::AmountFor(float sliderValue) const {
    for (const auto& entry : values)
        if (entry.sliderValue == sliderValue) return &entry;
    // A value between the steps (or no number): the nearest step rather than nothing.
    const SliderValue* nearest = nullptr;
    // For 0.3 the distance to 0.25 is 0.05 and to 0.375 it is 0.075, so the amount is 20. A tie
    // keeps the earlier entry: 0.0625 gives 5, not 10. For NaN each comparison is false and the
    // first entry stays. The result is null only while the table is empty.
    for (const auto& entry : values)
        if (!nearest || std::abs(entry.sliderValue - sliderValue) < std::abs(nearest->sliderValue - sliderValue))
            nearest = &entry;
    return nearest;
}

void RouletteAmountSliderHandler::OnChange() {
    // The slider also reports its initial value when the screen first shows: that sets the
    // amount without a click.
    if (heard_) Main::clickOutAudio.Play();
    heard_ = true;
    ui::Slider* slider = ui::Slider::sender(runtime());
    if (!slider && sliderBackground) slider = sliderBackground->get_component<ui::Slider>();
    if (!slider) return;
    const SliderValue* entry = AmountFor(slider->value());
    if (!entry) return;
    if (mLabel) {
        if (auto text = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(std::to_string(entry->amount)), "N0", false))
            mLabel->set_text(*text);
    }
    // The spin gets the table's plain number; only the label shows the converted one. The check
    // runs again because a new amount may be out of the balance's reach.
    if (spinScript) {
        spinScript->amountValue = entry->amount;
        spinScript->CheckSpinAbility();
    }
}

// --- BidSelectHandler -------------------------------------------------------------------

void BidSelectHandler::on_tapped() {
    Main::clickInAudio.Play();
    struct Bet {
        std::string_view label;
        std::string_view bid;
        bool at_label;  // the frame moves to the label's x, else to 0
        platform::Color tint;
    };
    // The bid words are the ones Spin posts and BetWon tests, so a change here has to be made
    // there too.
    static constexpr Bet kBets[] = {
        {"redEvenLabel", "even", true, {0.93333334f, 0.2509804f, 0.2509804f, 1}},
        {"blackOddLabel", "odd", false, {0, 0, 0, 1}},
        {"greenZeroLabel", "zero", true, {0.08627451f, 0.8117647f, 0.06666667f, 1}},
    };
    // The tapped object's own name selects the bet. A name outside the table still clicks but
    // leaves the bid and the frame alone.
    for (const Bet& bet : kBets) {
        if (object().name() != bet.label) continue;
        if (spinScript) spinScript->bid = std::string(bet.bid);
        if (selectFrame) {
            const float x = bet.at_label ? object().local_position().x : 0.f;
            ui::tween_position(*selectFrame, {x, 0, 0}, 0.15);
            ui::tween_color(*selectFrame, bet.tint, 0.15);
        }
        return;
    }
}

}  // namespace roulette
