#pragma once
// Pointer and keyboard input in canvas coordinates, fed by the app's event loop or a test.
//
//   ui::tap(runtime, 0, 300);            // taps whatever is under the point
//   ui::tap_object(button_obj);          // a tap on that object, wherever it is
//   ui::drag(runtime, 0, 0, -120, 0);    // drags the scroll view or slider under (0, 0)
//   ui::release(runtime);
//   ui::type_text(runtime, "abc");       // into the selected text input
//
// A tap picks the topmost collider under the point: enabled, not a trigger, on an object
// active in the hierarchy, inside every clipping panel above it. Topmost: the highest
// depth of the object's own widget (else the lowest of its descendants' widgets, else 0);
// on equal depth the later object in hierarchy order. Every component of that object gets
// on_tapped. A tap elsewhere deselects the selected text input.

#include <string_view>

#include "platform/scene/scene.h"

namespace platform::ui {

SceneObject* hit_test(const Scene& scene, float x, float y);
// Returns the tapped object, nullptr when the tap hit nothing.
SceneObject* tap(Runtime& runtime, float x, float y);
void tap_object(SceneObject& object);

// Drags from the point by a canvas offset: a slider under the point takes the new pointer
// position; otherwise the nearest scroll view above the object under the point scrolls.
// Consecutive drags continue the same gesture until release.
void drag(Runtime& runtime, float x, float y, float dx, float dy);
void release(Runtime& runtime);

void type_text(Runtime& runtime, std::string_view utf8);
void backspace(Runtime& runtime);
void submit(Runtime& runtime);

}  // namespace platform::ui
