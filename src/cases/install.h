#pragma once
// The cases folder's components, registered for the layouts.

#include "platform/scene/scene.h"

namespace cases {

void install(platform::Runtime& runtime);
// Empties the folder's statics (the shop list, the preview and opening state).
void reset_state();

}  // namespace cases
