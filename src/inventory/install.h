#pragma once
// The player's inventory and selling skins.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace inventory {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace inventory
