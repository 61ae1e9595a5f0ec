#include "platform/core/scheduler.h"

#include <cmath>
#include <vector>

namespace platform {

void WaitNode::cancel() {
    if (scheduler_) scheduler_->unlink(*this);
}

Scheduler::~Scheduler() {
    // Frames outlive the scheduler only in broken teardown orders; make sure their nodes
    // do not point back at a dead scheduler.
    cancel_all();
}

void Scheduler::cancel_all() {
    for (auto* m : {&ready_, &frames_}) {
        for (auto& [id, node] : *m) node->scheduler_ = nullptr;
        m->clear();
    }
    for (auto& [key, node] : timers_) node->scheduler_ = nullptr;
    timers_.clear();
}

void Scheduler::link(WaitNode& node, std::coroutine_handle<> h, WaitNode::Kind kind, double due) {
    node.cancel();
    node.handle_ = h;
    node.scheduler_ = this;
    node.kind_ = kind;
    node.id_ = next_id_++;
    node.due_ = due;
    switch (kind) {
        case WaitNode::Kind::Ready: ready_.emplace(node.id_, &node); break;
        case WaitNode::Kind::Frame: frames_.emplace(node.id_, &node); break;
        case WaitNode::Kind::Timer: timers_.emplace(std::make_pair(due, node.id_), &node); break;
    }
}

void Scheduler::unlink(WaitNode& node) {
    switch (node.kind_) {
        case WaitNode::Kind::Ready: ready_.erase(node.id_); break;
        case WaitNode::Kind::Frame: frames_.erase(node.id_); break;
        case WaitNode::Kind::Timer: timers_.erase(std::make_pair(node.due_, node.id_)); break;
    }
    node.scheduler_ = nullptr;
}

void Scheduler::wait_frame(WaitNode& node, std::coroutine_handle<> h) {
    link(node, h, WaitNode::Kind::Frame, 0.0);
}

void Scheduler::wait_until(WaitNode& node, std::coroutine_handle<> h, double due) {
    // A time that is no number would break the order of the timer map: due at once.
    if (std::isnan(due)) due = now_;
    link(node, h, WaitNode::Kind::Timer, due);
}

void Scheduler::make_ready(WaitNode& node, std::coroutine_handle<> h) {
    link(node, h, WaitNode::Kind::Ready, 0.0);
}

std::optional<double> Scheduler::next_timer() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

void Scheduler::run_due(double now) {
    now_ = now;
    ++frame_;
    // Nodes linked while this pass runs carry ids at or above the watermark and wait for
    // the next pass, so a task that waits one frame in a loop cannot spin here forever.
    const std::uint64_t watermark = next_id_;
    auto take = [](std::map<std::uint64_t, WaitNode*>& m, std::uint64_t below) -> WaitNode* {
        if (m.empty() || m.begin()->first >= below) return nullptr;
        WaitNode* n = m.begin()->second;
        m.erase(m.begin());
        return n;
    };
    auto resume = [](WaitNode* n) {
        n->scheduler_ = nullptr;
        n->handle_.resume();  // may destroy other nodes; they unlink themselves
    };
    while (WaitNode* n = take(ready_, watermark)) resume(n);
    while (WaitNode* n = take(frames_, watermark)) resume(n);
    // Due timers in time order. Keys are collected first because resuming one task may
    // destroy others (their nodes leave the map), which the lookup below notices.
    std::vector<std::pair<double, std::uint64_t>> due;
    for (auto& [key, node] : timers_) {
        if (key.first > now) break;
        if (key.second < watermark) due.push_back(key);
    }
    for (const auto& key : due) {
        auto it = timers_.find(key);
        if (it == timers_.end()) continue;
        WaitNode* n = it->second;
        timers_.erase(it);
        resume(n);
    }
}

}  // namespace platform
