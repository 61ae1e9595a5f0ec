// The answers of the roulette spin (exact fields) and the withdrawals list (by name, a bare
// array). The quiz's slide batches are skins, which fuzz_shell_records covers; its slide count
// is one text field.

#include "fuzz_decode.h"
#include "roulette/roulette.h"
#include "withdrawals/withdrawals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_record<roulette::SpinRoulette::SpinResult>(text);
    fuzz::decode_array<withdrawals::Withdrawals::Withdrawal>(text);
    return 0;
}
