#pragma once
// What every decoder target does with one input: decode it in each style the game uses for
// the record, and check what must hold whatever the input (no crash, no sanitizer report,
// and the properties below).
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//       std::string_view text = fuzz::as_text(data, size);
//       fuzz::decode_record<squad::Squad::SquadRecord>(text);        // an object answer
//       fuzz::decode_array<Inventory::InventoryItemSkin>(text);     // a bare array answer
//       return 0;
//   }

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A property that failed: abort, so that the fuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

// A record answer, in both styles.
template <class T>
void decode_record(std::string_view text) {
    (void)platform::json::decode_lenient<T>(text).ok();
    (void)platform::json::decode_strict<T>(text).ok();
}

// A bare array answer: by name, and strictly through JsonArrayHelper. A strict array that
// decodes is one the wrapped text would have given too (the same number of items), and no
// list holds more than the decoded-memory bound.

template <class T>
void decode_array(std::string_view text) {
    namespace json = platform::json;
    auto lenient = json::decode_lenient<std::vector<T>>(text);
    constexpr std::size_t most = json::kMaxDecodedBytes / sizeof(T) + 1;
    if (lenient) require(lenient->size() <= most, "a lenient list over the memory bound");
    auto strict = json::JsonArrayHelper::FromJson<T>(text);
    if (!strict) return;
    require(strict->size() <= most, "a strict list over the memory bound");
    std::string wrapped = "{ \"array\": " + std::string(text) + "}";
    auto via_wrapper = json::decode_strict<json::JsonArrayHelper::Wrapper<T>>(wrapped);
    // The wrapper is one level deeper, so only an array at the depth limit may fail through it.
    if (!via_wrapper) {
        require(via_wrapper.error().find("nested deeper") != std::string::npos, "an array the wrapper refuses");
        return;
    }
    require(via_wrapper->array.size() == strict->size(), "the wrapper reads another number of items");
}

}  // namespace fuzz
