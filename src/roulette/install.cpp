/*
 * Makes the four roulette components known to the runtime by name, with the fields and methods
 * that can be reached by name, and clears the result they share.
 */
#include "roulette/install.h"

#include "platform/ui/ui.h"

#include "roulette/roulette.h"

namespace roulette {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    r.add<SpinRoulette>("SpinRoulette")
        .field("rouletteGridPublic", &SpinRoulette::rouletteGridPublic)
        .field("outcomeLabel", &SpinRoulette::outcomeLabel)
        .field("amountLabel", &SpinRoulette::amountLabel)
        .method("ExtCallSpin", &SpinRoulette::ExtCallSpin)
        .method("CheckSpinAbility", &SpinRoulette::CheckSpinAbility);
    // No bid or amount is registered here or above: BidSelectHandler and
    // RouletteAmountSliderHandler write them at run time through spinScript.
    r.add<GenerateRouletteGrid>("GenerateRouletteGrid")
        .field("spinButton", &GenerateRouletteGrid::spinButton)
        .field("topCaseDoor", &GenerateRouletteGrid::topCaseDoor)
        .field("spinScript", &GenerateRouletteGrid::spinScript)
        .field("emptyHint", &GenerateRouletteGrid::emptyHint);
    r.add<RouletteAmountSliderHandler>("RouletteAmountSliderHandler")
        .field("spinScript", &RouletteAmountSliderHandler::spinScript)
        .field("sliderBackground", &RouletteAmountSliderHandler::sliderBackground)
        .method("OnChange", &RouletteAmountSliderHandler::OnChange);
    r.add<BidSelectHandler>("BidSelectHandler")
        .field("selectFrame", &BidSelectHandler::selectFrame)
        .field("spinScript", &BidSelectHandler::spinScript);
}

// The wheel reads this static in its callbacks. While it is empty, Rebuild adds no cells and
// AnimateSpin goes straight to EndOfSpin.
void reset_state() { SpinRoulette::spinResult.reset(); }

}  // namespace roulette
