#pragma once
// The scene on screen, for the quiz's static operations (they run from tweens' completion
// actions and from tasks of other components); nullptr before the first scene loads.

#include "platform/scene/scene.h"
#include "shell/platform_access.h"

namespace quiz {

inline platform::Scene* current_scene() {
    auto* runtime = shell::Platform::runtime();
    return runtime ? runtime->scene() : nullptr;
}

}  // namespace quiz
