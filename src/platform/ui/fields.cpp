/*
 * Turns loosely typed layout field values into C++ values, or into an error saying what was
 * expected. The simple readers check the kind first and do not convert between kinds, so a text
 * "5" is not a number. The vector, colour and list readers build on them and return the first
 * error they meet, so a caller gets a complete value or none.
 */
#include "platform/ui/fields.h"

#include <cmath>


namespace platform::ui::fields {

namespace {

const char* kind_name(FieldValue::Kind k) {
    switch (k) {
        case FieldValue::Kind::Null: return "null";
        case FieldValue::Kind::Bool: return "a boolean";
        case FieldValue::Kind::Number: return "a number";
        case FieldValue::Kind::String: return "a text";
        case FieldValue::Kind::List: return "a list";
        case FieldValue::Kind::Map: return "a map";
        case FieldValue::Kind::Reference: return "a reference";
    }
    return "?";
}

Error expected(const char* what, const FieldValue& v) {
    return make_error(std::string("expected ") + what + ", got " + kind_name(v.kind));
}

Result<float> member(const FieldValue& map, const char* name, float fallback) {
    auto it = map.map.find(name);
    // Only a missing member takes the fallback; one that is present but null goes on to number and
    // fails, with the member's name in front of the message.
    if (it == map.map.end()) return fallback;
    auto n = number(it->second);
    if (!n) return make_error(std::string(name) + ": " + n.error());
    return float(*n);
}

}  // namespace

Result<double> number(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::Number) return expected("a number", v);
    if (!std::isfinite(v.number)) return make_error("expected a finite number");
    return v.number;
}

Result<int> integer(const FieldValue& v) {
    auto n = number(v);
    if (!n) return Error{n.error()};
    // The range check must come before the cast, since converting a double outside int's range is
    // undefined. 3.0 gives 3; 2.5 and 2147483648.0 are refused.
    if (*n != std::floor(*n) || *n < -2147483648.0 || *n > 2147483647.0) return make_error("expected a whole number");
    return int(*n);
}

Result<bool> boolean(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::Bool) return expected("a boolean", v);
    return v.boolean;
}

Result<std::string> text(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::String) return expected("a text", v);
    return v.text;
}

Result<Vec3> vec3(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::Map) {
        auto x = member(v, "x", 0), y = member(v, "y", 0), z = member(v, "z", 0);
        if (!x) return Error{x.error()};
        if (!y) return Error{y.error()};
        if (!z) return Error{z.error()};
        return Vec3{*x, *y, *z};
    }
    if (v.kind == FieldValue::Kind::List) {
        // Refused before the loop, which writes into three slots. Shorter lists leave the rest
        // zero: [5, 7] reads as {5, 7, 0}.
        if (v.list.size() > 3) return make_error("a vector has at most three numbers");
        float out[3] = {0, 0, 0};
        for (std::size_t i = 0; i < v.list.size(); ++i) {
            auto n = number(v.list[i]);
            if (!n) return Error{n.error()};
            out[i] = float(*n);
        }
        return Vec3{out[0], out[1], out[2]};
    }
    return expected("a vector {x, y, z}", v);
}

Result<Color> color(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::String) return Color::from_hex(v.text);
    if (v.kind != FieldValue::Kind::Map) return expected("a colour {r, g, b, a} or a hex text", v);
    // Missing colour channels read as 0 but a missing alpha as 1, so {r: 1} is opaque red. Values
    // are not limited to 0..1 here.
    auto r = member(v, "r", 0), g = member(v, "g", 0), b = member(v, "b", 0), a = member(v, "a", 1);
    if (!r) return Error{r.error()};
    if (!g) return Error{g.error()};
    if (!b) return Error{b.error()};
    if (!a) return Error{a.error()};
    return Color{*r, *g, *b, *a};
}

Result<std::vector<std::string>> texts(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::List) return expected("a list of texts", v);
    std::vector<std::string> out;
    for (const auto& item : v.list) {
        auto t = text(item);
        if (!t) return Error{t.error()};
        out.push_back(*t);
    }
    return out;
}

Result<SceneObject*> object(const FieldValue& v) {
    // Null is a valid "no object" and succeeds with nullptr, while a reference that carries no
    // object is an error quoting its text.
    if (v.kind == FieldValue::Kind::Null) return static_cast<SceneObject*>(nullptr);
    if (v.kind != FieldValue::Kind::Reference) return expected("a reference", v);
    if (!v.object) return make_error("reference \"" + v.text + "\" points at no object");
    return v.object;
}

}  // namespace platform::ui::fields
