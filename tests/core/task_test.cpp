/*
 * Runs coroutine tasks against a clock that the tests move by hand, and checks when they resume,
 * how they end and when their frames are freed. A body started in a TaskSet runs at once up to its
 * first wait; after that it moves only when frame() advances the time and calls run_due on the
 * fixture's scheduler. Some tests close the set's scope early to see what remains of a waiting
 * task.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/task.h"

using namespace platform;

namespace {

struct Fixture : ::testing::Test {
    Scheduler scheduler;
    double now = 0;
    void frame(double dt = 1.0 / 60) {
        now += dt;
        scheduler.run_due(now);
    }
};

Task<int> answer_after(double s) {
    co_await wait_seconds(s);
    co_return 42;
}

}  // namespace

TEST_F(Fixture, TaskRunsToFirstWaitThenResumesAfterSeconds) {
    TaskSet set(scheduler);
    std::vector<std::string> steps;
    // The lambda is a named local because the coroutine reads its captures through the lambda
    // object, which must outlive the waits.
    auto body = [&]() -> Task<> {
        steps.push_back("start");
        int v = co_await answer_after(1.0);
        steps.push_back("got " + std::to_string(v));
    };
    set.start(body());
    EXPECT_EQ(steps, std::vector<std::string>{"start"});
    frame(0.5);
    EXPECT_EQ(steps.size(), 1u);
    frame(0.6);
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "got 42"}));
    EXPECT_EQ(set.running(), 0u);
}

TEST_F(Fixture, WaitOfNoNumberResumesOnTheNextFrameAndKeepsOtherTimersInOrder) {
    // A wait computed from a bad value (0/0) must not spoil the order of the timers.
    std::vector<std::string> woke;
    auto body = [&](std::string name, double s) -> Task<> {
        co_await wait_seconds(s);
        woke.push_back(name);
    };
    {
        TaskSet set(scheduler);
        set.start(body("late", 3.0));
        set.start(body("nan", std::nan("")));
        set.start(body("early", 1.0));
        set.start(body("never", 50.0));
        // The clock goes 0.1, 1.1, 3.1: the NaN wait ends in the first frame, "early" (1.0) in the
        // second, "late" (3.0) in the third.
        frame(0.1);
        EXPECT_EQ(woke, std::vector<std::string>{"nan"});
        frame(1.0);
        frame(2.0);
        EXPECT_EQ(woke, (std::vector<std::string>{"nan", "early", "late"}));
    }
    // "never" was still due at 50 when the set went; its timer must go too.
    EXPECT_EQ(scheduler.waiting_count(), 0u);
}

TEST_F(Fixture, DestroyedOwnerNeverResumesAndFreesFrame) {
    auto alive = std::make_shared<int>(1);
    bool resumed = false;
    {
        // A coroutine's arguments live in its frame; a lambda's captures do not.
        auto body = [&](std::shared_ptr<int> keep) -> Task<> {
            co_await wait_seconds(1.0);
            resumed = *keep == 1;
        };
        TaskSet set(scheduler);
        set.start(body(alive));
        EXPECT_EQ(alive.use_count(), 2);
    }
    EXPECT_EQ(alive.use_count(), 1);  // the frame and its captures are gone
    EXPECT_EQ(scheduler.waiting_count(), 0u);
    frame(2.0);
    EXPECT_FALSE(resumed);
}

TEST_F(Fixture, ExceptionEndsOnlyThatTask) {
    MemorySink* sink_raw = nullptr;
    Log log;
    auto sink = std::make_shared<MemorySink>();
    sink_raw = sink.get();
    log.add_sink(sink);
    TaskSet set(scheduler, log);
    bool other_ran = false;
    // This lambda captures nothing, so it may be a temporary that is gone before the task resumes.
    set.start([]() -> Task<> {
        co_await next_frame();
        throw std::runtime_error("bad answer");
    }());
    // Waits one frame longer than the failing task, so it is still suspended when the exception is
    // thrown.
    auto other = [&]() -> Task<> {
        co_await next_frame();
        co_await next_frame();
        other_ran = true;
    };
    set.start(other());
    frame();
    frame();
    EXPECT_TRUE(other_ran);
    EXPECT_TRUE(sink_raw->contains("bad answer"));
    EXPECT_EQ(set.running(), 0u);
}

TEST_F(Fixture, CompletionSourceResumesOnNextFrameAndTellsWhenItsTaskIsGone) {
    CompletionSource<std::string> source;
    std::string got;
    {
        auto body = [&]() -> Task<> { got = co_await source.completion(); };
        TaskSet set(scheduler);
        set.start(body());
        // The waiting body resumes in the next run_due, not inside this call.
        source.set("body");
        EXPECT_EQ(got, "");
        frame();
        EXPECT_EQ(got, "body");
    }
    CompletionSource<std::string> second;
    EXPECT_TRUE(second.abandoned());  // nobody waits yet
    {
        auto body = [&]() -> Task<> { got = co_await second.completion(); };
        TaskSet set(scheduler);
        set.start(body());
        EXPECT_FALSE(second.abandoned());
    }
    EXPECT_TRUE(second.abandoned());  // the awaiting task went with its owner
    second.set("late");
    frame();
    EXPECT_EQ(got, "body");
}
