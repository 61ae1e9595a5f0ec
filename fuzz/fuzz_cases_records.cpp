// The case screens' answers: the shop (strictly, a bare array through JsonArrayHelper), the
// case contents (skins by name) and both openings (exact fields).

#include "cases/open_case.h"
#include "cases/shop.h"
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_array<cases::Shop::ShopRank>(text);
    fuzz::decode_record<cases::OpenCase::OpenCaseResponse>(text);
    fuzz::decode_record<cases::OpenRealCase::OpenRealCaseResponse>(text);
    return 0;
}
