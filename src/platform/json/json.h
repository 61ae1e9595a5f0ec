#pragma once
// Decoding of server answers (JSON text) onto records that are described once.
//
//   struct Rank { std::optional<std::string> ID, Image, Points, RangePoints, Title_en, Title_ru; };
//   template <> struct platform::json::Describe<Rank> {
//       static constexpr auto fields = std::make_tuple(
//           field("ID", &Rank::ID), field("Image", &Rank::Image), field("Points", &Rank::Points),
//           field("RangePoints", &Rank::RangePoints), field("Title_en", &Rank::Title_en),
//           field("Title_ru", &Rank::Title_ru));
//   };
//
//   enum class CategoryEnum { Normal = 0, Souvenir = 1, StatTrak = 2 };
//   template <> struct platform::json::DescribeEnum<CategoryEnum> {
//       static constexpr EnumMember<CategoryEnum> members[] = {
//           {CategoryEnum::Normal, "Normal"}, {CategoryEnum::Souvenir, "Souvenir"},
//           {CategoryEnum::StatTrak, "StatTrak"}};
//   };
//
//   struct Skin {
//       std::optional<std::string> ID, Price;
//       CategoryEnum category() const { return category_; }
//       void set_category(CategoryEnum c) { category_ = c; }
//       CategoryEnum category_ = CategoryEnum::Normal;
//   };
//   template <> struct platform::json::Describe<Skin> {
//       static constexpr auto fields = std::make_tuple(
//           field("ID", &Skin::ID), field("Price", &Skin::Price),
//           property("Category", &Skin::category, &Skin::set_category));
//   };
//
//   Result<Rank> rank = decode_lenient<Rank>(body);
//   if (!rank) { log.warn("rank answer: {}", rank.error()); co_return; }
//   Result<std::vector<Skin>> skins = decode_lenient<std::vector<Skin>>(body);  // a bare array
//   Result<std::vector<Skin>> shop = JsonArrayHelper::FromJson<Skin>(body);       // strict, bare array
//
// A description lists, for each field, its JSON key and how it is reached:
//   field(key, &T::member)                   a plain field
//   property(key, &T::getter, &T::setter)    an accessor property (the setter is what decoding calls)
//   property(key, &T::member)                a member that stands for an accessor property
// Field types: std::optional<std::string> (text; nullopt = key absent or null, "" = empty),
// std::int32_t, float, bool, a described enumeration, a described record, std::optional of a
// described record, and std::vector of any of these but bool. Anything else fails to compile.
//
// The two styles:
//   decode_lenient   by name: keys match fields and properties ignoring ASCII letter case (an exact
//                    match wins over a case-insensitive one; otherwise the first listed field wins);
//                    the top level may be an object (T a record) or an array (T a std::vector).
//   decode_strict    exact field: keys match plain fields only, case-sensitively; properties keep
//                    whatever the record's constructor gave them; T must be a record and the top
//                    level must be an object.
// In both: keys that match nothing are skipped with everything under them; a missing key leaves
// the field as constructed; when a key appears twice the later value wins (an array is replaced
// whole, a nested record is started afresh).
//
// What each JSON value does to each field type (an "error" fails the whole decode):
//
//   field type         | string          | number                       | true/false | null      | object | array
//   -------------------+-----------------+------------------------------+------------+-----------+--------+------
//   optional<string>   | the text        | lenient: its text (*)        | error      | nullopt   | error  | error
//                      |                 | strict: error                |            |           |        |
//   int32_t            | error           | a whole number in range;     | error      | error     | error  | error
//                      |                 | error for 1.5, 1e3, 2^31     |            |           |        |
//   float              | error           | nearest float; error beyond  | error      | error     | error  | error
//                      |                 | ±3.4e38 (tiny values -> 0)   |            |           |        |
//   bool               | error           | error                        | the value  | error     | error  | error
//   enumeration        | lenient: member | a listed member's number;    | error      | error     | error  | error
//                      | name (**);      | lenient: any other number in |            |           |        |
//                      | strict: error   | the type's range is kept as  |            |           |        |
//                      |                 | it is (no member); strict:   |            |           |        |
//                      |                 | error for any other number   |            |           |        |
//   record             | error           | error                        | error      | error     | fills  | error
//   optional<record>   | error           | error                        | error      | nullopt   | fills  | error
//   vector<E>          | error           | error                        | error      | error     | error  | each item as E
//
//   (*)  a whole number as its decimal digits ("12", "-3"); any other number exactly as written
//        in the answer ("12.5", "0.10", "1e3").
//   (**) an exact name match, else the first name equal ignoring ASCII letter case.
//
// A UTF-8 byte-order mark before the value is skipped (the JSON standard lets a parser ignore
// one, and servers whose files were saved with one send it); anywhere else it is not JSON.
//
// Limits, each an error rather than a crash: answers larger than kMaxAnswerBytes are refused
// unread; an answer whose records would hold more than kMaxDecodedBytes (the blocks of its
// lists, checked before each one grows, and its long texts, counted while parsing over all its
// arrays) is refused before it passes that, so a list of empty records ("[{},{},...]") costs
// no more than the bound; both errors begin with "answer too large" (is_size_refusal);
// nesting deeper than kMaxDepth (128) objects and arrays; text that is not
// JSON (trailing text after the value included); invalid UTF-8 and lone surrogate escapes in
// strings; numbers beyond the range of a double. Error texts name the field's path
// ("Rank.Points", "[3].Category") and never quote values from the answer.
//
// Nothing here throws: every failure, memory exhaustion included, comes back as an error.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace platform::json {

// The longest answer is a player's inventory, which grows by one skin per case opened. A skin
// is about 250 bytes of JSON as the demo server writes it and up to about 400 with its names
// escaped as \uXXXX: 100,000 skins fit in 48 MiB either way.
inline constexpr std::size_t kMaxAnswerBytes = 48u * 1024u * 1024u;
// What one answer's records may hold while decoding, counted with both blocks of a list that
// grows (the old one and the one twice its size, while the items move): 100,000 skins take
// about 55 MiB once decoded (131,072 records of 368 bytes in the last block, and the long
// texts) and about 80 MiB at the peak of the last doubling.
inline constexpr std::size_t kMaxDecodedBytes = 128u * 1024u * 1024u;
inline constexpr std::size_t kMaxDepth = 128;

// Whether a decode error is a refusal for size (the answer's bytes or its decoded records).
inline bool is_size_refusal(std::string_view error) { return error.starts_with("answer too large"); }

// Specialise with `static constexpr auto fields = std::make_tuple(field(...), property(...), ...);`
template <class T>
struct Describe {};

// Specialise with `static constexpr EnumMember<E> members[] = {{E::A, "A"}, ...};`
template <class E>
struct EnumMember {
    E value;
    std::string_view name;
};
template <class E>
struct DescribeEnum {};

template <class T>
concept DescribedRecord = requires { Describe<T>::fields; };
template <class E>
concept DescribedEnumeration = std::is_enum_v<E> && requires { DescribeEnum<E>::members; };

// Field descriptors made by field() and property().
template <class C, class M>
struct Field {
    using record_type = C;
    using value_type = M;
    static constexpr bool is_property = false;
    std::string_view key;
    M C::*member;
    M& ref(C& record) const { return record.*member; }
};

template <class C, class M>
struct MemberProperty {
    using record_type = C;
    using value_type = M;
    static constexpr bool is_property = true;
    std::string_view key;
    M C::*member;
    void assign(C& record, M&& value) const { record.*member = std::move(value); }
};

template <class C, class V, class Getter, class Setter>
struct AccessorProperty {
    using record_type = C;
    using value_type = V;
    static constexpr bool is_property = true;
    std::string_view key;
    Getter getter;
    Setter setter;
    void assign(C& record, V&& value) const { (record.*setter)(std::move(value)); }
};

namespace detail {
template <class S>
struct SetterTraits;
template <class C, class R, class A>
struct SetterTraits<R (C::*)(A)> {
    using record_type = C;
    using value_type = std::remove_cvref_t<A>;
};
template <class C, class R, class A>
struct SetterTraits<R (C::*)(A) noexcept> : SetterTraits<R (C::*)(A)> {};
}  // namespace detail

template <class C, class M>
    requires(!std::is_function_v<M>)
constexpr Field<C, M> field(std::string_view key, M C::*member) {
    return {key, member};
}

template <class C, class M>
    requires(!std::is_function_v<M>)
constexpr MemberProperty<C, M> property(std::string_view key, M C::*member) {
    return {key, member};
}

template <class Getter, class Setter>
    requires std::is_member_function_pointer_v<Getter> && std::is_member_function_pointer_v<Setter>
constexpr auto property(std::string_view key, Getter getter, Setter setter) {
    using C = typename detail::SetterTraits<Setter>::record_type;
    using V = typename detail::SetterTraits<Setter>::value_type;
    static_assert(std::is_convertible_v<std::invoke_result_t<Getter, const C&>, V>,
                  "the getter must return the type the setter takes");
    return AccessorProperty<C, V, Getter, Setter>{key, getter, setter};
}

}  // namespace platform::json

#include "platform/json/json_detail.h"

namespace platform::json {

template <class T>
Result<T> decode_lenient(std::string_view text) {
    static_assert(DescribedRecord<T> || detail::IsVector<T>::value,
                  "decode_lenient takes a described record or a std::vector");
    return detail::decode<T>(text, detail::Style::Lenient, kMaxAnswerBytes);
}

template <class T>
Result<T> decode_strict(std::string_view text) {
    static_assert(DescribedRecord<T>, "decode_strict takes a described record: the top level is an object");
    return detail::decode<T>(text, detail::Style::Strict, kMaxAnswerBytes);
}

// Bare arrays in the strict style: the answer's top level must be an array, whose items are
// decoded strictly as T. It is parsed as it stands, with the plain decoder's limits and errors
// (a text that is not exactly one JSON array fails, null included; error paths are the
// answer's own, "[3].ID"). The result is what decoding "{ \"array\": " + text + "}" as a
// Wrapper<T> gives for every valid array, without reading text after the array as more of the
// wrapper.
struct JsonArrayHelper {
    template <class T>
    struct Wrapper {
        std::vector<T> array;
    };

    template <class T>
    static Result<std::vector<T>> FromJson(std::string_view text) {
        return detail::decode<std::vector<T>>(text, detail::Style::Strict, kMaxAnswerBytes);
    }
};

template <class T>
struct Describe<JsonArrayHelper::Wrapper<T>> {
    static constexpr auto fields = std::make_tuple(field("array", &JsonArrayHelper::Wrapper<T>::array));
};

}  // namespace platform::json
