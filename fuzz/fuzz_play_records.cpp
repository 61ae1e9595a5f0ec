// The answers of the roulette spin (exact fields), the withdrawals list (by name, a bare
// array) and the quiz: the slide count (exact fields) and a slide batch (skins by name).

#include "fuzz_decode.h"
#include "quiz/slides.h"
#include "quiz/start.h"
#include "roulette/roulette.h"
#include "withdrawals/withdrawals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_record<roulette::SpinRoulette::SpinResult>(text);
    fuzz::decode_array<withdrawals::Withdrawals::Withdrawal>(text);
    fuzz::decode_record<quiz::InitSlides::Count>(text);
    fuzz::decode_array<quiz::Skin>(text);
    return 0;
}
