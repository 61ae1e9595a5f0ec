#pragma once
// What a layout names, checked against the registry: every scene and template at once
// (Runtime::check_layouts, defined in layout_checks.cpp) and each button action when it is
// bound. Include platform/scene/scene.h.

#include <functional>
#include <vector>

#include "platform/core/result.h"
#include "platform/scene/field_values.h"

namespace platform {

// Button actions from layouts. `action` is a Map {target: Reference, component: String,
// method: String}, as the layout loader makes from {"target": {"ref": ...}, "component":
// "ErrorsHandler", "method": "HideErrorNotification"}. The class and method are checked now
// against the target's runtime registry; the component itself is looked up on the target
// each time the callable runs (so a component added by code after the layout was built is
// found), and a target destroyed by then, or without that component, is logged and skipped.
Result<std::function<void()>> bind_action(const FieldValue& action);
// A List of such maps (or one map); the first error wins.
Result<std::vector<std::function<void()>>> bind_actions(const FieldValue& actions);

}  // namespace platform
