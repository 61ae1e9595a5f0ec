/*
 * Lets one action run at a time per component and keeps the tapped control busy while it runs.
 * TapDelivery notes in UiSystem which control is being tapped; start_action, called during that
 * delivery, turns the note into a BusyHold and wraps the caller's task in a coroutine that owns
 * the hold and the component's entry in running_actions. Destructors give both back when the
 * coroutine's frame goes. The guards reach UiSystem through weak pointers, so they may outlive it.
 */
#include "platform/ui/action_guard.h"

#include <algorithm>
#include <utility>

#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace {

// The owner's entry among the running actions, for as long as it lives.
class RunningAction {
public:
    RunningAction(std::weak_ptr<UiSystem> system, const Component& owner) : system_(std::move(system)), owner_(&owner) {
        if (auto sys = system_.lock()) sys->running_actions.push_back(owner_);
    }
    // Clears the source's owner, so that the temporary start_action passes into held_while does
    // not take the entry off the list when it is destroyed.
    RunningAction(RunningAction&& other) noexcept
        : system_(std::move(other.system_)), owner_(std::exchange(other.owner_, nullptr)) {}
    RunningAction(const RunningAction&) = delete;
    RunningAction& operator=(const RunningAction&) = delete;
    RunningAction& operator=(RunningAction&&) = delete;
    ~RunningAction() {
        auto sys = system_.lock();
        if (!sys || !owner_) return;
        auto& running = sys->running_actions;
        if (auto it = std::find(running.begin(), running.end(), owner_); it != running.end()) running.erase(it);
    }

private:
    std::weak_ptr<UiSystem> system_;
    const Component* owner_;
};

// Keeps the holds alive for as long as the action runs; they end with this frame, whichever
// way the action ends (also when its owner is destroyed and drops it).
Task<void> held_while(BusyHold hold, RunningAction running, Task<void> action) {
    (void)hold;
    (void)running;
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

// Both members are emptied before the system is told, so a second call, such as the destructor's,
// does nothing.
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

bool start_action(Component& owner, Task<void> task) {
    auto sys = UiSystem::weak(owner.runtime());
    if (auto s = sys.lock()) {
        const auto& running = s->running_actions;
        if (std::find(running.begin(), running.end(), &owner) != running.end()) {
            owner.log().debug("{}: an action is still running; this one is the same intent and does not start",
                              owner.object().name());
            return false;
        }
    }
    // Taken now because the tapped control is known only during the delivery. The RunningAction is
    // built as an argument, before start_task is entered, so a start_action made by the task's own
    // first steps already finds the owner listed.
    BusyHold hold = hold_tapped_control(owner.runtime());
    owner.start_task(held_while(std::move(hold), RunningAction(sys, owner), std::move(task)));
    return true;
}

// A nested delivery finds a control already set, leaves it, and clears nothing in its destructor,
// so the outer tap stays current after the inner one ends.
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
