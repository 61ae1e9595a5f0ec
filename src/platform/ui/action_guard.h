#pragma once
// One action per tap: a control whose tap started a player's action takes no further tap
// until that action has ended.
//
//   void SellSkin::ExtCallSell() { ui::start_action(*this, Sell(true)); }
//
// start_action starts the task as the component's own (Component::start_task) and, when it
// runs inside the delivery of a control's tap, holds that control busy until the task ends:
// answered, refused, failed, or dropped with its component. While busy the control ignores
// every tap and activation that reaches it: ui::tap, ui::tap_object, Button::click (a
// keyboard activation goes through one of these). And while an action of the component
// runs, another start_action of the same component starts nothing, however it came (Enter
// in a text field that submits to the same action, a second control of the screen): one
// action at a time per screen component.
//
// The hold can also be taken by hand and moved into a later task (the quiz's guess is held
// from the tap through the reveal to the answer of its event):
//
//   ui::BusyHold hold = ui::hold_tapped_control(runtime());   // empty outside a tap
//   start_task(Publish(std::move(hold)));

#include <memory>

#include "platform/core/task.h"
#include "platform/scene/scene.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h

class BusyHold {
public:
    BusyHold() = default;
    BusyHold(BusyHold&& other) noexcept;
    BusyHold& operator=(BusyHold&& other) noexcept;
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    ~BusyHold() { release(); }

    // Whether it holds a control.
    explicit operator bool() const { return static_cast<bool>(control_); }
    SceneObject* control() const { return control_.get(); }
    // The control takes taps again (unless another hold keeps it busy).
    void release();

private:
    friend BusyHold hold_busy(SceneObject& control);
    std::weak_ptr<UiSystem> system_;
    ObjectHandle control_;
};

// The control whose tap is being delivered now, held busy; an empty hold outside a tap.
BusyHold hold_tapped_control(Runtime& runtime);
// Holds this control busy.
BusyHold hold_busy(SceneObject& control);
// Whether a hold keeps the control busy.
bool busy(const SceneObject& control);
// The control whose tap is being delivered now; nullptr outside one.
SceneObject* tapped_control(Runtime& runtime);

// Starts a player's action (see above). False when it did not start: the component's last
// action still runs (the caller undoes what it did for this one, if anything).
bool start_action(Component& owner, Task<void> task);

// Internal to the toolkit's tap paths: marks the control as the one being tapped while it
// lives (the outermost one wins, so a Button clicked by its object's tap is that object).
class TapDelivery {
public:
    explicit TapDelivery(SceneObject& control);
    ~TapDelivery();
    TapDelivery(const TapDelivery&) = delete;
    TapDelivery& operator=(const TapDelivery&) = delete;

private:
    std::weak_ptr<UiSystem> system_;
    bool outermost_ = false;
};

}  // namespace platform::ui
