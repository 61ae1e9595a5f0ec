#pragma once
// Values that layout files give component fields, and the typed readers of them.
//
// The runtime's own field setters (ComponentRegistry::Builder::field with a member) and the
// UI toolkit's setters read through these, so a field says the same thing about a malformed
// value whichever registered it:
//
//   auto size = field_values::vec3(v);   // [w, h], [x, y, z] or {x, y, z}
//   if (!size) return Error{size.error()};   // "expected [x, y] or [x, y, z]"
//
// Maps are strict: a member name that is not one of the type's (a misspelt "y") is an error,
// not silently 0.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace platform {

class SceneObject;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// RGBA, each 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    // "4F95F3" or "4F95F3FF"; an error for anything else.
    static Result<Color> from_hex(std::string_view hex);
};

// A value read from a layout file for a component field. References to other objects are
// resolved by the loader before any field is set (`object` points at the target).
struct FieldValue {
    enum class Kind { Null, Bool, Number, String, List, Map, Reference };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                       // String; for Reference, the path as written
    std::vector<FieldValue> list;           // List
    std::map<std::string, FieldValue> map;  // Map (e.g. a colour {r,g,b,a} or a vector {x,y,z})
    SceneObject* object = nullptr;          // Reference
};

namespace field_values {

// A finite number.
Result<double> number(const FieldValue& v);
// A whole number that fits an int.
Result<int> integer(const FieldValue& v);
Result<bool> boolean(const FieldValue& v);
Result<std::string> text(const FieldValue& v);
// [x, y] or [x, y, z], or a map of x, y, z (missing members 0).
Result<Vec3> vec3(const FieldValue& v);
// A hex text "RRGGBB" / "RRGGBBAA", or a map of r, g, b, a in 0..1 (r, g, b default to 0,
// a to 1).
Result<Color> color(const FieldValue& v);
Result<std::vector<std::string>> texts(const FieldValue& v);
// The object a reference points at; nullptr for null.
Result<SceneObject*> object(const FieldValue& v);
Result<std::vector<SceneObject*>> objects(const FieldValue& v);

// A name from a table of (name, value) pairs.
template <class E>
Result<E> choice(const FieldValue& v, const std::vector<std::pair<std::string, E>>& table) {
    auto t = text(v);
    if (!t) return Error{t.error()};
    for (const auto& [name, value] : table)
        if (name == *t) return value;
    std::string names;
    for (const auto& [name, value] : table) names += (names.empty() ? "" : ", ") + name;
    return make_error("unknown value \"" + *t + "\" (expected one of " + names + ")");
}

}  // namespace field_values

}  // namespace platform
