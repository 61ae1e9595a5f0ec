#pragma once
// The case shop, the case preview, the opening and the free case.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace cases {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace cases
