#pragma once
// The one place that puts the whole game on a runtime. The app, the test fixtures and the
// end-to-end tests call install(), so a scene always loads with every component class the
// layouts name.
//
//   runtime.services().set<platform::http::HttpClient>(http);   // services first
//   game::install(runtime);
//   runtime.load_scene("Categories");
//
// A feature folder joins with one line in install.cpp's folder table (its <folder>::install
// and <folder>::reset_state, and the include); its library is linked by itself.

#include "platform/scene/scene.h"

namespace game {

// Installs the widget toolkit, the shell and every feature folder, in that order. Call once
// per runtime, after its services are set and before layouts are checked or scenes load.
void install(platform::Runtime& runtime);

// Returns every folder's process-wide statics to their start values (test fixtures call it
// before each test; the game never needs it).
void reset_state();

}  // namespace game
