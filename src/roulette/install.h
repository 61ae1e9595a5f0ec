#pragma once
// The roulette.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace roulette {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace roulette
