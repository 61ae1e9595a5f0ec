#pragma once
// The profile (trade link), promo codes and the daily bonus.
//
// install() registers the folder's components on the runtime (called by game::install);
// reset_state() returns the folder's process-wide statics to their start values.

#include "platform/scene/scene.h"

namespace rewards {

void install(platform::Runtime& runtime);
void reset_state();

}  // namespace rewards
