#include "platform/ui/action_guard.h"

#include <algorithm>
#include <utility>

#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace {

// Keeps the hold alive for as long as the action runs; the hold ends with this frame,
// whichever way the action ends (also when its owner is destroyed and drops it).
Task<void> held_while(BusyHold hold, Task<void> action) {
    (void)hold;
    co_await action;
}

}  // namespace

BusyHold::BusyHold(BusyHold&& other) noexcept
    : system_(std::move(other.system_)), control_(std::exchange(other.control_, ObjectHandle{})) {}

BusyHold& BusyHold::operator=(BusyHold&& other) noexcept {
    if (this != &other) {
        release();
        system_ = std::move(other.system_);
        control_ = std::exchange(other.control_, ObjectHandle{});
    }
    return *this;
}

void BusyHold::release() {
    auto sys = system_.lock();
    SceneObject* control = control_.get();
    control_ = ObjectHandle{};
    system_.reset();
    if (sys && control) sys->release_busy(*control);
}

BusyHold hold_busy(SceneObject& control) {
    BusyHold hold;
    auto sys = UiSystem::weak(control.runtime());
    if (auto s = sys.lock()) {
        s->hold_busy(control);
        hold.system_ = sys;
        hold.control_ = control.handle();
    }
    return hold;
}

SceneObject* tapped_control(Runtime& runtime) { return UiSystem::of(runtime).tapping.get(); }

BusyHold hold_tapped_control(Runtime& runtime) {
    SceneObject* control = tapped_control(runtime);
    return control ? hold_busy(*control) : BusyHold{};
}

bool busy(const SceneObject& control) {
    auto sys = UiSystem::weak(control.runtime()).lock();
    return sys && sys->is_busy(control);
}

void start_action(Component& owner, Task<void> task) {
    BusyHold hold = hold_tapped_control(owner.runtime());
    if (!hold) {
        owner.start_task(std::move(task));
        return;
    }
    owner.start_task(held_while(std::move(hold), std::move(task)));
}

TapDelivery::TapDelivery(SceneObject& control) : system_(UiSystem::weak(control.runtime())) {
    if (auto sys = system_.lock(); sys && !sys->tapping.get()) {
        sys->tapping = control.handle();
        outermost_ = true;
    }
}

TapDelivery::~TapDelivery() {
    if (auto sys = system_.lock(); sys && outermost_) sys->tapping = ObjectHandle{};
}

}  // namespace platform::ui
