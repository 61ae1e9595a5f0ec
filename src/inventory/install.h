#pragma once
// The inventory folder's components, registered for the layouts.

#include "platform/scene/scene.h"

namespace inventory {

void install(platform::Runtime& runtime);
// Empties the folder's statics (the last inventory answer).
void reset_state();

}  // namespace inventory
