#pragma once
// Internal to the toolkit: reading layout field values.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/scene/scene.h"

namespace platform::ui::fields {

Result<double> number(const FieldValue& v);
Result<int> integer(const FieldValue& v);
Result<bool> boolean(const FieldValue& v);
Result<std::string> text(const FieldValue& v);
// {x, y, z} map (missing members 0) or a list of up to three numbers.
Result<Vec3> vec3(const FieldValue& v);
// {r, g, b, a} map (0..1, a defaults to 1) or a hex text "RRGGBB" / "RRGGBBAA".
Result<Color> color(const FieldValue& v);
Result<std::vector<std::string>> texts(const FieldValue& v);
// A reference or null.
Result<SceneObject*> object(const FieldValue& v);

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

}  // namespace platform::ui::fields
