#pragma once
// Coroutine tasks.
//
//   Task<T>              a lazily started coroutine; co_await it from another task to run it
//                        as a sub-task (the caller resumes when it ends and gets its value).
//   TaskSet              the owner of top-level tasks (a component holds one). start() runs
//                        the task at once up to its first wait. Destroying the set destroys
//                        every frame it owns: those tasks never resume.
//   next_frame()         resume on the next frame.
//   wait_seconds(s)      resume once s seconds of scene time have passed.
//   CompletionSource<T>  the producer side of a one-shot result (HTTP, image loads);
//                        co_await source.completion() in a task; abandoned() tells the
//                        producer that the awaiting side is gone.
//
// An exception that escapes a top-level task is caught at its boundary, written to the
// owner's log, and ends only that task. In a sub-task it passes to the awaiting task.

#include <coroutine>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/scheduler.h"

namespace platform {

class TaskSet;

namespace detail {

struct PromiseBase {
    Scheduler* scheduler = nullptr;
    std::coroutine_handle<> continuation;
    TaskSet* owner = nullptr;                     // set for top-level tasks only
    std::list<std::coroutine_handle<>>::iterator slot;  // the owner's entry for this frame
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

void finish_top_level(PromiseBase& p, std::coroutine_handle<> h) noexcept;

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        PromiseBase& p = h.promise();
        if (p.continuation) return p.continuation;
        if (p.owner) finish_top_level(p, h);  // destroys this frame
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
    void return_void() noexcept {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return h_ && h_.done(); }

    // Awaiting a task runs it as a sub-task of the awaiting one.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        h_.promise().scheduler = parent.promise().scheduler;
        h_.promise().continuation = parent;
        return h_;
    }
    T await_resume() {
        if (!h_) throw std::logic_error("awaited an empty task");
        auto& p = h_.promise();
        if (p.error) std::rethrow_exception(p.error);
        if constexpr (!std::is_void_v<T>) {
            if (!p.value) throw std::logic_error("task ended without a value");
            return std::move(*p.value);
        }
    }

    // For TaskSet: hand over the frame.
    Handle release() { return std::exchange(h_, {}); }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

class TaskSet {
public:
    explicit TaskSet(Scheduler& scheduler, Log& log = null_log()) : scheduler_(&scheduler), log_(&log) {}
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;
    ~TaskSet() { clear(); }

    // Runs the task now until its first wait; the set owns it from then on.
    void start(Task<void> task);
    // Destroys every running task of this set; none of them resumes. Not from inside one of
    // the set's own tasks: that frame would be freed while it runs.
    void clear();
    std::size_t running() const { return frames_.size(); }
    Scheduler& scheduler() const { return *scheduler_; }
    Log& log() const { return *log_; }

private:
    friend void detail::finish_top_level(detail::PromiseBase&, std::coroutine_handle<>) noexcept;
    Scheduler* scheduler_;
    Log* log_;
    std::list<std::coroutine_handle<>> frames_;
    bool clearing_ = false;
};

// --- awaitables -------------------------------------------------------------------------

struct NextFrame {
    WaitNode node;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().scheduler->wait_frame(node, h);
    }
    void await_resume() const noexcept {}
};
inline NextFrame next_frame() { return {}; }

struct WaitSeconds {
    double seconds;
    WaitNode node;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Scheduler* s = h.promise().scheduler;
        s->wait_until(node, h, s->now() + seconds);
    }
    void await_resume() const noexcept {}
};
inline WaitSeconds wait_seconds(double seconds) { return WaitSeconds{seconds, {}}; }

template <class T>
class CompletionSource;

// The awaitable side of a CompletionSource. One task awaits it.
template <class T>
class Completion {
public:
    struct State {
        std::optional<T> value;
        WaitNode* waiter = nullptr;
        Scheduler* scheduler = nullptr;
        std::coroutine_handle<> handle;
        int completions = 0;  // Completion objects alive
    };

    explicit Completion(std::shared_ptr<State> s) : state_(std::move(s)) {
        if (state_) ++state_->completions;
    }
    Completion(Completion&& o) noexcept : state_(std::move(o.state_)) {}
    Completion(const Completion&) = delete;
    ~Completion() {
        if (!state_) return;
        if (state_->waiter == &node_) state_->waiter = nullptr;
        --state_->completions;
    }

    bool ready() const { return state_ && state_->value.has_value(); }

    bool await_ready() const noexcept { return state_ && state_->value.has_value(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        state_->waiter = &node_;
        state_->scheduler = h.promise().scheduler;
        state_->handle = h;
    }
    T await_resume() { return std::move(*state_->value); }

private:
    std::shared_ptr<State> state_;
    WaitNode node_;
};

template <class T>
class CompletionSource {
public:
    using State = typename Completion<T>::State;
    CompletionSource() : state_(std::make_shared<State>()) {}

    Completion<T> completion() const { return Completion<T>(state_); }
    bool done() const { return state_->value.has_value(); }
    // True while no Completion of this source exists: none was handed out yet, or the one
    // handed out has gone with its task. Work that nobody waits for any more can stop.
    bool abandoned() const { return state_->completions == 0; }

    // Stores the result; the awaiting task resumes on the next frame's run of due tasks.
    // A second call is ignored: a result is given once.
    void set(T value) {
        if (state_->value) return;
        state_->value.emplace(std::move(value));
        if (state_->waiter && state_->scheduler)
            state_->scheduler->make_ready(*state_->waiter, state_->handle);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
