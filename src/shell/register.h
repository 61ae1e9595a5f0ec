#pragma once
// Puts the shell on a runtime: binds the runtime's services for the game's static
// operations and registers every shell component with its layout fields and the methods
// buttons call. Call once, after the services are filled and the UI toolkit is installed,
// before layouts are checked or scenes load. game::install (src/game) does it together with
// the toolkit and the feature folders; nothing else should call it.

#include "platform/scene/scene.h"

namespace shell {

void register_components(platform::ComponentRegistry& registry);
void install(platform::Runtime& runtime);

// Returns the shell's process-wide statics (Main, UserControlller, the notification
// handlers, the API settings) to their start values.
void reset_state();

}  // namespace shell
