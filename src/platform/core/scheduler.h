#pragma once
// Resumes suspended tasks on the UI thread. The main loop calls run_due() once per frame,
// after polling I/O; everything resumed runs to its next wait before run_due returns.
//
// A suspended task is represented by a WaitNode that lives inside the task's coroutine
// frame. When the frame is destroyed (its owner went away) the node's destructor takes it
// out of the scheduler, so a destroyed task is never resumed.

#include <coroutine>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace platform {

class Scheduler;

class WaitNode {
public:
    WaitNode() = default;
    WaitNode(const WaitNode&) = delete;
    WaitNode& operator=(const WaitNode&) = delete;
    ~WaitNode() { cancel(); }

    void cancel();
    bool waiting() const { return scheduler_ != nullptr; }

private:
    friend class Scheduler;
    enum class Kind { Frame, Timer, Ready };
    std::coroutine_handle<> handle_;
    Scheduler* scheduler_ = nullptr;
    Kind kind_ = Kind::Frame;
    std::uint64_t id_ = 0;
    double due_ = 0.0;
};

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Scene time as of the current frame.
    double now() const { return now_; }
    std::uint64_t frame() const { return frame_; }

    // Resume on the next run_due (not the one running now).
    void wait_frame(WaitNode& node, std::coroutine_handle<> h);
    // Resume on the first run_due whose time is at or after `due` (NaN: the next one).
    void wait_until(WaitNode& node, std::coroutine_handle<> h, double due);
    // Resume on the next run_due; used by completion sources (I/O finished).
    void make_ready(WaitNode& node, std::coroutine_handle<> h);

    // One frame's worth: sets the scene time, then resumes ready nodes (completed I/O),
    // nodes that waited a frame, and due timers in time order.
    void run_due(double now);

    // Moves scene time to `now` without resuming anything: for a scheduler that joins a
    // frame after that frame's run of due tasks (what is due waits for the next run_due).
    void set_time(double now) { now_ = now; }

    // Forgets every waiting task without resuming it, also in a run_due that is under way
    // (its frame stays with its owner). For an owner of all of them that is going away.
    void cancel_all();

    // For "run until idle" and for tests.
    std::size_t waiting_count() const { return ready_.size() + frames_.size() + timers_.size(); }
    bool has_ready() const { return !ready_.empty() || !frames_.empty(); }
    std::optional<double> next_timer() const;

private:
    friend class WaitNode;
    void link(WaitNode& node, std::coroutine_handle<> h, WaitNode::Kind kind, double due);
    void unlink(WaitNode& node);

    double now_ = 0.0;
    std::uint64_t frame_ = 0;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, WaitNode*> ready_;
    std::map<std::uint64_t, WaitNode*> frames_;
    std::map<std::pair<double, std::uint64_t>, WaitNode*> timers_;
};

}  // namespace platform
