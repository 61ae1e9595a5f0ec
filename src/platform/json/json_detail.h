#pragma once
// The machinery behind json.h: every decodable type gets one static table of plain functions
// (TypeOps), built at compile time from its description, and a single event-driven decoder in
// decoder.cpp walks the parser's events with them. Types reach each other through function
// pointers, so records that contain arrays of themselves work.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace platform::json::detail {

enum class Style : unsigned char { Lenient, Strict };

// One scalar JSON value as the parser reports it.
enum class Kind : unsigned char { Null, Bool, Integer, Unsigned, Float, String };
struct Scalar {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;     // Integer: negative whole numbers
    std::uint64_t unsigned_integer = 0;  // Unsigned: non-negative whole numbers
    double number = 0;            // Float
    std::string_view text;        // String: the text; Float: the number as written
};

enum class Outcome : unsigned char { Ok, WrongKind, OutOfRange, NotAMember };

struct TypeOps;
struct FieldOps;
using TypeRef = const TypeOps& (*)();

struct FieldTable {
    const FieldOps* data;
    std::size_t size;
};

struct TypeOps {
    const char* name;  // for error texts: "text", "a 32-bit integer", ...
    Outcome (*scalar)(void* dst, const Scalar& value, Style style);
    // Records: start filling the record at dst (an optional is emplaced) and return its address.
    void* (*open_record)(void* dst) = nullptr;
    const FieldTable& (*fields)() = nullptr;
    // Arrays: clear the vector at dst; append one default item and return its address.
    void (*clear)(void* dst) = nullptr;
    void* (*append)(void* dst) = nullptr;
    std::size_t (*capacity_bytes)(const void* dst) = nullptr;  // what the vector at dst holds allocated
    std::size_t (*growth_bytes)(const void* dst) = nullptr;    // the block the next append allocates; 0: none
    TypeRef element = nullptr;
};

struct FieldOps {
    std::string_view key;
    bool property;
    TypeRef type;
    void* (*storage)(void* record);  // plain fields: the member's address
    // Properties: decode a scalar into a fresh value and hand it to the setter.
    Outcome (*set_scalar)(void* record, const Scalar& value, Style style);
    // Properties holding records or arrays: a fresh value to decode into, then the setter.
    void* (*make_temp)();
    void (*commit)(void* record, void* temp);
    void (*destroy)(void* temp);
};

// Conversions that do not depend on the record type (decoder.cpp).
Outcome text_scalar(void* dst, const Scalar& value, Style style);
Outcome int32_scalar(void* dst, const Scalar& value, Style style);
Outcome float_scalar(void* dst, const Scalar& value, Style style);
Outcome bool_scalar(void* dst, const Scalar& value, Style style);
bool same_ignoring_case(std::string_view a, std::string_view b);

// Runs the parser over text and fills *root (of the type that ops describes).
Status decode_into(std::string_view text, void* root, const TypeOps& ops, Style style, std::size_t max_bytes);
// The error for the exception being handled (call it inside a catch block only): decoding
// reports a throw (out of memory, a record's own code) as a failed decode.
Error decode_failure();
Error too_large(std::size_t size);
inline constexpr std::string_view kSizeRefusal = "answer too large: ";

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool supported() {
    if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::int32_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, bool>)
        return true;
    else if constexpr (DescribedEnumeration<T> || DescribedRecord<T>)
        return true;
    else if constexpr (IsOptional<T>::value)
        return DescribedRecord<typename T::value_type>;
    else if constexpr (IsVector<T>::value)
        return !std::is_same_v<typename T::value_type, bool> && supported<typename T::value_type>();
    else
        return false;
}

template <class T>
const TypeOps& type_ops();

// ---- enumerations

template <DescribedEnumeration E>
Outcome enum_scalar(void* dst, const Scalar& value, Style style) {
    E& out = *static_cast<E*>(dst);
    switch (value.kind) {
        case Kind::Integer:
        case Kind::Unsigned:
            for (const auto& m : DescribeEnum<E>::members) {
                auto n = static_cast<std::underlying_type_t<E>>(m.value);
                if (value.kind == Kind::Integer ? std::cmp_equal(n, value.integer)
                                                : std::cmp_equal(n, value.unsigned_integer)) {
                    out = m.value;
                    return Outcome::Ok;
                }
            }
            // Lenient decoding keeps a number the table does not list (a state added on the
            // server later): the record still reads, and whoever shows it finds no member.
            if (style == Style::Lenient) {
                using U = std::underlying_type_t<E>;
                bool fits = value.kind == Kind::Integer ? std::in_range<U>(value.integer)
                                                        : std::in_range<U>(value.unsigned_integer);
                if (!fits) return Outcome::OutOfRange;
                out = value.kind == Kind::Integer ? static_cast<E>(static_cast<U>(value.integer))
                                                  : static_cast<E>(static_cast<U>(value.unsigned_integer));
                return Outcome::Ok;
            }
            return Outcome::NotAMember;
        case Kind::String:
            if (style == Style::Strict) return Outcome::WrongKind;
            for (const auto& m : DescribeEnum<E>::members)
                if (m.name == value.text) {
                    out = m.value;
                    return Outcome::Ok;
                }
            for (const auto& m : DescribeEnum<E>::members)
                if (same_ignoring_case(m.name, value.text)) {
                    out = m.value;
                    return Outcome::Ok;
                }
            return Outcome::NotAMember;
        default:
            return Outcome::WrongKind;
    }
}

// ---- records

template <class T>
Outcome record_scalar(void* dst, const Scalar& value, Style) {
    if constexpr (IsOptional<T>::value) {
        if (value.kind == Kind::Null) {
            static_cast<T*>(dst)->reset();
            return Outcome::Ok;
        }
    }
    return Outcome::WrongKind;
}

template <class T>
void* open_record(void* dst) {
    if constexpr (IsOptional<T>::value) {
        return &static_cast<T*>(dst)->emplace();
    } else {
        T& r = *static_cast<T*>(dst);
        r = T{};
        return &r;
    }
}

template <class T, std::size_t I>
const auto& field_at() {
    return std::get<I>(Describe<T>::fields);
}

template <class T, std::size_t I>
void* field_storage(void* record) {
    return &field_at<T, I>().ref(*static_cast<T*>(record));
}

template <class T, std::size_t I, class V>
Outcome property_scalar(void* record, const Scalar& value, Style style) {
    V fresh{};
    Outcome o = type_ops<V>().scalar(&fresh, value, style);
    if (o == Outcome::Ok) field_at<T, I>().assign(*static_cast<T*>(record), std::move(fresh));
    return o;
}

template <class V>
void* make_temp() {
    return new V{};
}

template <class T, std::size_t I, class V>
void commit_temp(void* record, void* temp) {
    field_at<T, I>().assign(*static_cast<T*>(record), std::move(*static_cast<V*>(temp)));
}

template <class V>
void destroy_temp(void* temp) {
    delete static_cast<V*>(temp);
}

template <class T, std::size_t I>
constexpr FieldOps make_field_ops() {
    using F = std::remove_cvref_t<decltype(std::get<I>(Describe<T>::fields))>;
    using V = typename F::value_type;
    static_assert(std::is_base_of_v<typename F::record_type, T>,
                  "a field of another record is listed in this description");
    static_assert(supported<V>(),
                  "unsupported field type: use std::optional<std::string>, std::int32_t, float, bool, a "
                  "described enumeration or record, std::optional of a record, or std::vector of these");
    FieldOps ops{};
    ops.key = std::get<I>(Describe<T>::fields).key;
    ops.property = F::is_property;
    ops.type = &type_ops<V>;
    if constexpr (F::is_property) {
        ops.set_scalar = &property_scalar<T, I, V>;
        ops.make_temp = &make_temp<V>;
        ops.commit = &commit_temp<T, I, V>;
        ops.destroy = &destroy_temp<V>;
    } else {
        ops.storage = &field_storage<T, I>;
    }
    return ops;
}

template <class T, std::size_t... I>
constexpr auto make_field_array(std::index_sequence<I...>) {
    return std::array<FieldOps, sizeof...(I)>{make_field_ops<T, I>()...};
}

template <class T>
const FieldTable& field_table() {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Describe<T>::fields)>>;
    static_assert(n > 0, "a record description lists no fields");
    static constexpr auto fields = make_field_array<T>(std::make_index_sequence<n>{});
    static constexpr FieldTable table{fields.data(), fields.size()};
    return table;
}

// ---- arrays

template <class V>
Outcome array_scalar(void*, const Scalar&, Style) {
    return Outcome::WrongKind;
}

template <class V>
void clear_array(void* dst) {
    static_cast<V*>(dst)->clear();
}

template <class V>
void* append_item(void* dst) {
    return &static_cast<V*>(dst)->emplace_back();
}

template <class V>
std::size_t capacity_bytes(const void* dst) {
    return static_cast<const V*>(dst)->capacity() * sizeof(typename V::value_type);
}

// A full vector doubles (libstdc++): the new block is twice the old one.
template <class V>
std::size_t growth_bytes(const void* dst) {
    const V& v = *static_cast<const V*>(dst);
    if (v.size() < v.capacity()) return 0;
    return (v.capacity() == 0 ? 1 : 2 * v.capacity()) * sizeof(typename V::value_type);
}

// ---- the table of each type

template <class T>
constexpr TypeOps make_type_ops() {
    TypeOps ops{};
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        ops.name = "text";
        ops.scalar = &text_scalar;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        ops.name = "a 32-bit integer";
        ops.scalar = &int32_scalar;
    } else if constexpr (std::is_same_v<T, float>) {
        ops.name = "a float";
        ops.scalar = &float_scalar;
    } else if constexpr (std::is_same_v<T, bool>) {
        ops.name = "true or false";
        ops.scalar = &bool_scalar;
    } else if constexpr (DescribedEnumeration<T>) {
        ops.name = "an enumeration member";
        ops.scalar = &enum_scalar<T>;
    } else if constexpr (DescribedRecord<T>) {
        ops.name = "an object";
        ops.scalar = &record_scalar<T>;
        ops.open_record = &open_record<T>;
        ops.fields = &field_table<T>;
    } else if constexpr (IsOptional<T>::value && DescribedRecord<typename T::value_type>) {
        ops.name = "an object or null";
        ops.scalar = &record_scalar<T>;
        ops.open_record = &open_record<T>;
        ops.fields = &field_table<typename T::value_type>;
    } else {
        static_assert(IsVector<T>::value && supported<T>(), "unsupported type");
        ops.name = "an array";
        ops.scalar = &array_scalar<T>;
        ops.clear = &clear_array<T>;
        ops.append = &append_item<T>;
        ops.capacity_bytes = &capacity_bytes<T>;
        ops.growth_bytes = &growth_bytes<T>;
        ops.element = &type_ops<typename T::value_type>;
    }
    return ops;
}

template <class T>
const TypeOps& type_ops() {
    static constexpr TypeOps ops = make_type_ops<T>();
    return ops;
}

template <class T>
Result<T> decode(std::string_view text, Style style, std::size_t max_bytes) {
    static_assert(supported<T>());
    try {
        T value{};
        Status done = decode_into(text, &value, type_ops<T>(), style, max_bytes);
        if (!done) return Error{done.error()};
        return value;
    } catch (...) {
        return decode_failure();
    }
}

}  // namespace platform::json::detail
