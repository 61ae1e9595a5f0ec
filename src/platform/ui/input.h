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
// on_tapped. A tap elsewhere deselects the selected text input. A control busy with the action
// its last tap started takes no tap (action_guard.h).

#include <string_view>

#include "platform/scene/scene.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

SceneObject* hit_test(const Scene& scene, float x, float y);

// Where a finger would tap an object, and whether a tap there reaches it: the automation
// driver's tap and state use it, so a scripted tap reaches only what a finger can.
struct TapProbe {
    enum class Verdict {
        Reaches,           // a tap at the point goes to the object
        Inactive,          // the object is not active in the hierarchy
        NoCollider,        // it has no (non-trigger) collider: nothing there takes a tap for it
        ColliderDisabled,  // its collider is disabled
        OffScreen,         // the point is off the canvas, or outside a clipping panel above it
        Covered,           // another object takes a tap at the point (`top`)
    };
    Verdict verdict = Verdict::Inactive;
    // The object's screen point: the centre of its collider, else of its widget, else of the
    // widgets below it, else its position (canvas units).
    Vec3 point{};
    // The topmost object a tap at the point reaches; nullptr when none (or off the canvas).
    SceneObject* top = nullptr;
};
TapProbe probe_tap(SceneObject& object);
// The same at a given canvas point instead of the object's own.
TapProbe probe_tap_at(SceneObject& object, float x, float y);
const char* verdict_name(TapProbe::Verdict verdict);  // "reaches", "covered", ...

// Returns the tapped object, nullptr when the tap hit nothing.
SceneObject* tap(Runtime& runtime, float x, float y);
void tap_object(SceneObject& object);

// Drags from the point by a canvas offset: a slider under the point takes the new pointer
// position; otherwise the nearest scroll view above the object under the point scrolls.
// Consecutive drags continue the same gesture until release.
void drag(Runtime& runtime, float x, float y, float dx, float dy);
void release(Runtime& runtime);

// The window's pointer for the buttons' looks: hover() as it moves (hovers the button
// under it), press() when it goes down (that button looks pressed until the tap or
// release that ends the gesture, then for a moment). A tap without a press (automation,
// tests) shows the pressed look for that moment too.
void hover(Runtime& runtime, float x, float y);
void press(Runtime& runtime, float x, float y);

void type_text(Runtime& runtime, std::string_view utf8);
void backspace(Runtime& runtime);
void submit(Runtime& runtime);

}  // namespace platform::ui
