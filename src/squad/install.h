#pragma once
// The squad and its equipment.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace squad {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace squad
