/*
 * Converts loosely typed field values into the C++ types that scene code wants, or into an error
 * text that tells what was expected. Each converter checks the kind first and does no coercion
 * between kinds, so the number 1 is not a boolean and the text "1" is not a number. The compound
 * converters are built on the simple ones and put the name of the part in front of their errors.
 * They stop at the first problem and return no partial result.
 */
#include "platform/scene/field_values.h"

#include <cmath>
#include <limits>

#include "platform/core/log.h"

namespace platform {

// Reads two hex digits per channel, in either case, and scales 0..255 to 0..1. "FF8000" gives 1,
// 128/255 (about 0.502) and 0. A leading # is refused.
Result<Color> Color::from_hex(std::string_view hex) {
    auto bad = [hex] { return make_error("colour \"" + std::string(hex) + "\" is not RRGGBB or RRGGBBAA"); };
    // With only 6 or 8 characters let through, hex[i + 1] below is always in range and i / 2 is at
    // most 3.
    if (hex.size() != 6 && hex.size() != 8) return bad();
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    // Alpha starts at 1, so the six-digit form is opaque.
    float parts[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return bad();
        parts[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
}

namespace field_values {

namespace {

// The names carry their article because they are put straight into a sentence, as in "expected a
// number, got a text".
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

}  // namespace

Result<double> number(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::Number) return expected("a number", v);
    // NaN and infinity stop here, so the converters built on this one can compare and round the
    // value without treating them specially.
    if (!std::isfinite(v.number)) return make_error("expected a finite number");
    return v.number;
}

// Accepts whole values only: 3.0 gives 3, while 3.5 is an error and is not rounded.
Result<int> integer(const FieldValue& v) {
    auto n = number(v);
    if (!n) return Error{n.error()};
    if (*n != std::floor(*n)) return make_error("expected a whole number, got " + format_text("{}", *n));
    // Has to come before the cast, since converting a double outside the range of int is undefined
    // behaviour. 3000000000 is whole but above 2147483647, so it ends here.
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return make_error("number out of range: " + format_text("{}", *n));
    return static_cast<int>(*n);
}

Result<bool> boolean(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::Bool) return expected("a boolean", v);
    return v.boolean;
}

Result<std::string> text(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::String) return expected("a text", v);
    return v.text;
}

// Takes a list by position or a map by member name. Parts that are not given keep the value they
// have in Vec3{}, so [1, 2] leaves z as it was.
Result<Vec3> vec3(const FieldValue& v) {
    Vec3 r{};
    float* parts[3] = {&r.x, &r.y, &r.z};
    if (v.kind == FieldValue::Kind::List) {
        // The upper bound also protects parts, which has just three slots to index.
        if (v.list.size() < 2 || v.list.size() > 3) return make_error("expected [x, y] or [x, y, z]");
        for (std::size_t i = 0; i < v.list.size(); ++i) {
            auto n = number(v.list[i]);
            if (!n) return make_error("vector: " + n.error());
            *parts[i] = static_cast<float>(*n);
        }
        return r;
    }
    if (v.kind != FieldValue::Kind::Map) return expected("a vector [x, y, z] or {x, y, z}", v);
    const char* names[3] = {"x", "y", "z"};
    for (const auto& [k, item] : v.map) {
        int at = -1;
        for (int i = 0; i < 3; ++i)
            if (k == names[i]) at = i;
        // An unknown name is an error, so a misspelt member is reported instead of being ignored.
        if (at < 0) return make_error("vector: unknown member \"" + k + "\"");
        auto n = number(item);
        if (!n) return make_error("vector " + k + ": " + n.error());
        *parts[at] = static_cast<float>(*n);
    }
    return r;
}

Result<Color> color(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::String) return Color::from_hex(v.text);
    if (v.kind != FieldValue::Kind::Map) return expected("a colour \"RRGGBB\" or {r, g, b, a}", v);
    // Channels left out of a map are 0 but alpha is 1, so {r: 1} is an opaque red.
    Color c{0, 0, 0, 1};
    for (const auto& [k, item] : v.map) {
        float* slot = k == "r" ? &c.r : k == "g" ? &c.g : k == "b" ? &c.b : k == "a" ? &c.a : nullptr;
        if (!slot) return make_error("colour: unknown member \"" + k + "\"");
        auto n = number(item);
        if (!n) return make_error("colour " + k + ": " + n.error());
        // Values outside the range are refused, not clamped, so 255 given for a channel is
        // reported.
        if (*n < 0 || *n > 1) return make_error("colour " + k + ": expected 0..1");
        *slot = static_cast<float>(*n);
    }
    return c;
}

Result<std::vector<std::string>> texts(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::List) return expected("a list of texts", v);
    std::vector<std::string> out;
    for (const auto& item : v.list) {
        // The error names the kind of the offending item, so a number inside the list reads
        // "expected a list of texts, got a number".
        if (item.kind != FieldValue::Kind::String) return expected("a list of texts", item);
        out.push_back(item.text);
    }
    return out;
}

// Null is a valid value and gives a successful result holding nullptr, so callers need to test
// both the result and the pointer.
Result<SceneObject*> object(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::Null) return static_cast<SceneObject*>(nullptr);
    if (v.kind != FieldValue::Kind::Reference) return expected("a reference {\"ref\": path} or {\"ref_tag\": tag}", v);
    // A reference has to be resolved to its object before it is read here. One that is not gives
    // an error with its text, which keeps it distinct from a deliberate null.
    if (!v.object) return make_error("reference \"" + v.text + "\" is not resolved");
    return v.object;
}

// Null items are kept as nullptr, so the output has the same length and order as the list. One bad
// item fails the whole list.
Result<std::vector<SceneObject*>> objects(const FieldValue& v) {
    if (v.kind != FieldValue::Kind::List) return expected("a list of references", v);
    std::vector<SceneObject*> out;
    for (const auto& item : v.list) {
        auto o = object(item);
        if (!o) return Error{o.error()};
        out.push_back(*o);
    }
    return out;
}

}  // namespace field_values

}  // namespace platform
