#pragma once
// Rewarded placements shared by the screens that show ads, and the offerwall.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace ads {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace ads
