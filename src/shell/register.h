#pragma once
// Puts the shell on a runtime: binds the runtime's services for the game's static
// operations and registers every shell component with its layout fields and the methods
// buttons call. Call once, after the services are filled and the UI toolkit is installed,
// before layouts are checked or scenes load.
//
//   platform::ui::install(runtime);
//   shell::install(runtime);
//   runtime.load_scene("Categories");

#include "platform/scene/scene.h"

namespace shell {

void register_components(platform::ComponentRegistry& registry);
void install(platform::Runtime& runtime);

}  // namespace shell
