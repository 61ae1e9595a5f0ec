#pragma once
// The 2D widget toolkit: one include for all of it, and its installation on a runtime.
//
//   platform::ui::install(runtime);   // once, before layouts load
//
// install() registers every widget class in the runtime's component registry under its
// plain name with the fields a layout may set (names and value types in install.cpp),
// adds the toolkit's frame hook (slider first notifications, tweens, springs, stretch and
// anchor rules) and its trigger-contact check, gives the runtime an empty Localization
// when it has none, and tells the runtime's idle test whether any tween or spring is
// running. Calling it again does nothing.

#include "platform/scene/scene.h"
#include "platform/ui/action_guard.h"
#include "platform/ui/collider.h"
#include "platform/ui/contrast.h"
#include "platform/ui/controls.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/localization.h"
#include "platform/ui/tween.h"
#include "platform/ui/widget.h"

namespace platform::ui {

void install(Runtime& runtime);

// True while a tween or a spring runs in this runtime.
bool animating(Runtime& runtime);

}  // namespace platform::ui
