/*
 * Runs top-level coroutines for their owning set, whose list of handles decides which frames are
 * still to be freed.
 */
#include "platform/core/task.h"

namespace platform {

namespace detail {

void finish_top_level(PromiseBase& p, std::coroutine_handle<> h) noexcept {
    TaskSet* owner = p.owner;
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            owner->log().error("task ended by an exception: {}", e.what());
        } catch (...) {
            owner->log().error("task ended by an unknown exception");
        }
    }
    if (owner->clearing_) return;  // clear() destroys it
    owner->frames_.erase(p.slot);
    // Must stay last: p lives inside this frame, so its slot is read and erased first.
    h.destroy();
}

}  // namespace detail

void TaskSet::start(Task<void> task) {
    auto h = task.release();
    if (!h) return;
    auto& p = h.promise();
    p.scheduler = scheduler_;
    p.owner = this;
    frames_.push_front(h);
    p.slot = frames_.begin();
    // The slot is stored before this call because a task that never waits ends inside it and
    // erases itself through that slot.
    h.resume();  // may finish and remove itself
}

void TaskSet::clear() {
    clearing_ = true;
    while (!frames_.empty()) {
        auto h = frames_.front();
        frames_.pop_front();
        h.destroy();
    }
    clearing_ = false;
}

}  // namespace platform
