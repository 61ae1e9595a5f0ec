#pragma once
// The quiz: the start from the menu's category selector, the quiz scene "Game" (slides,
// guesses, score, end menus) and the rewarded continue.
//
// install() registers the folder's components on the runtime (called by game::install) and
// sets shell::SelectCategory::startQuiz; reset_state() returns the folder's process-wide
// statics to their start values.

#include "platform/scene/scene.h"

namespace quiz {

void register_components(platform::ComponentRegistry& registry);
void install(platform::Runtime& runtime);
void reset_state();

}  // namespace quiz
