/*
 * Gives a component its own tasks and its calls of registered methods by name, now or after a
 * delay. The scheduler and task set are made on first use and entered in the runtime's owners
 * list, which frame() walks to run due tasks. invoke() finds the function in the class table and
 * hands it to schedule(), which queues it under its due scene time, while call() runs it on the
 * spot.
 */
#include "platform/scene/scene_ops.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

Component::~Component() = default;

Runtime& Component::runtime() const { return object_->runtime(); }
Services& Component::services() const { return runtime().services(); }
Log& Component::log() const { return runtime().log(); }

TaskSet& Component::tasks() {
    if (!tasks_) {
        scheduler_ = std::make_unique<Scheduler>();
        tasks_ = std::make_unique<TaskSet>(*scheduler_, object_ ? log() : null_log());
        // Without an object, or once retired, the component gets a task set but no entry in
        // owners, so frame() does not run its scheduler.
        if (object_ && !retired_) {
            auto& owners = runtime().impl_->owners;
            owner_slot_ = owners.size();
            owners.push_back(this);
        }
    }
    SceneOps::sync_tasks(*this);
    return *tasks_;
}

void Component::start_task(Task<void> task) {
    // A destroyed component's task is dropped unstarted: it would never resume anyway.
    if (!object_ || retired_) return;
    TaskSet& set = tasks();  // may run this component's due tasks first, which may destroy it
    if (retired_) return;
    set.start(std::move(task));
}

namespace {
Result<const std::function<void(Component&)>*> method_of(const Component& c, std::string_view method) {
    const ComponentClass* cls = c.component_class();
    if (!cls) return make_error("component " + class_name(c) + " is not registered; it has no methods by name");
    auto it = cls->methods.find(std::string(method));
    if (it == cls->methods.end()) return make_error(cls->name + " has no method \"" + std::string(method) + "\"");
    return &it->second;
}
}  // namespace

Status Component::invoke(std::string_view method, double delay) {
    auto fn = method_of(*this, method);
    if (!fn) return Error{fn.error()};
    return schedule(**fn, std::string(method), delay);
}

Status Component::schedule(std::function<void(Component&)> fn, std::string label, double delay) {
    if (!object_) return make_error("component is not on an object");
    if (retired_) return make_error("component of a destroyed object");
    // std::max(0.0, NaN) gives 0.0, so without this test a NaN would pass as no delay.
    if (std::isnan(delay)) return make_error("delay is not a number");
    Runtime& rt = runtime();
    auto& im = *rt.impl_;
    const double due = rt.time() + std::max(0.0, delay);
    // The counter keeps keys unique, so calls due at the same time run in the order they were
    // made.
    im.invocations.emplace(std::make_pair(due, im.next_invocation++),
                           Runtime::Impl::Invocation{this, std::move(fn), std::move(label)});
    ++pending_invocations_;
    return ok_status();
}

Status Component::call(std::string_view method) {
    auto fn = method_of(*this, method);
    if (!fn) return Error{fn.error()};
    (**fn)(*this);
    return ok_status();
}

}  // namespace platform
