// The raw parse and both decoding styles on a record that holds every kind of field the
// decoder knows: text, integers, floats, booleans, enumerations, nested and optional records,
// lists of values and of records, and an accessor property.

#include <nlohmann/json.hpp>

#include "fuzz_decode.h"

namespace {

enum class Kind { Normal = 0, Souvenir = 1, StatTrak = 2 };

struct Inner {
    std::optional<std::string> Name;
    std::vector<Inner> Children;
};

struct Everything {
    std::optional<std::string> Text;
    std::int32_t Int = 0;
    float Float = 0;
    bool Flag = false;
    Kind Status = Kind::Normal;
    Inner Nested;
    std::optional<Inner> Maybe;
    std::vector<std::int32_t> Numbers;
    std::vector<std::optional<std::string>> Texts;
    std::vector<Inner> Items;
    std::vector<std::vector<float>> Grid;
    Kind category_ = Kind::Normal;
    Kind get_Category() const { return category_; }
    void set_Category(Kind k) { category_ = k; }
};

}  // namespace

template <>
struct platform::json::DescribeEnum<Kind> {
    static constexpr EnumMember<Kind> members[] = {
        {Kind::Normal, "Normal"}, {Kind::Souvenir, "Souvenir"}, {Kind::StatTrak, "StatTrak"}};
};
template <>
struct platform::json::Describe<Inner> {
    static constexpr auto fields = std::make_tuple(field("Name", &Inner::Name), field("Children", &Inner::Children));
};
template <>
struct platform::json::Describe<Everything> {
    using E = Everything;
    static constexpr auto fields = std::make_tuple(
        field("Text", &E::Text), field("Int", &E::Int), field("Float", &E::Float), field("Flag", &E::Flag),
        field("Status", &E::Status), field("Nested", &E::Nested), field("Maybe", &E::Maybe),
        field("Numbers", &E::Numbers), field("Texts", &E::Texts), field("Items", &E::Items), field("Grid", &E::Grid),
        property("Category", &E::get_Category, &E::set_Category));
};

// Keys nothing matches: every value is skipped unread.
struct Nothing {
    std::optional<std::string> unmatched_key_zz;
};
template <>
struct platform::json::Describe<Nothing> {
    static constexpr auto fields = std::make_tuple(field("\x01", &Nothing::unmatched_key_zz));
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_record<Everything>(text);
    fuzz::decode_array<Everything>(text);
    fuzz::decode_array<std::int32_t>(text);
    // Whatever the decoder takes as JSON is JSON to the reference parser too.
    if (platform::json::decode_lenient<Nothing>(text))
        fuzz::require(nlohmann::json::accept(text), "the decoder took a text that is not JSON");
    return 0;
}
