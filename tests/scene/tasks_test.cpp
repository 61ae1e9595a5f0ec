// Tasks owned by components, delayed invocation, and the frame's order of steps.

#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;
using V = std::vector<std::string>;

namespace {

// Task bodies are member functions: `this` outlives the task, the frame holds `keep`.
class Worker : public Component {
public:
    static inline int resumed = 0;  // a static of a game class: survives scene switches
    static inline V journal;
    std::string id;
    std::vector<std::string> log_lines;
    SceneObject* victim = nullptr;

    Task<> Sleep(std::shared_ptr<int> keep, double seconds) {
        co_await wait_seconds(seconds);
        ++resumed;
        log_lines.push_back(id + " woke " + std::to_string(*keep));
        if (victim) victim->destroy();
    }
    Task<> SelfDestruct(std::shared_ptr<int> keep) {
        co_await next_frame();
        object().destroy();
        // Still inside this task: its frame and this component stay valid until the frame ends.
        journal.push_back("after destroy " + object().name() + " " + std::to_string(*keep));
        co_await next_frame();
        ++resumed;  // never reached
    }
    // Destroys its own object, then replaces the scene by an empty one, and goes on.
    Task<> DestroyThenSwitch(std::shared_ptr<int> keep) {
        co_await next_frame();
        object().destroy();
        runtime().load_empty_scene("Next");
        journal.push_back("switched from " + object().scene().name() + " " + std::to_string(*keep));
    }
    Task<int> Part(int v) {
        co_await wait_seconds(0.5);
        co_return v * 2;
    }
    Task<> Parent() {
        int a = co_await Part(1);
        int b = co_await Part(10);
        log_lines.push_back("parts " + std::to_string(a + b));
    }
    Task<> Throws() {
        co_await next_frame();
        throw std::runtime_error("answer was not JSON");
    }
    Task<> Await(Completion<std::string> c) {
        std::string v = co_await std::move(c);
        log_lines.push_back("got " + v + " at frame " + std::to_string(runtime().frame_count()));
    }
    Task<> OneFrame() {
        std::uint64_t started = runtime().frame_count();
        co_await next_frame();
        log_lines.push_back("waited " + std::to_string(runtime().frame_count() - started));
    }
    // Starts a one-frame wait on another component from inside a resumed task.
    Worker* other = nullptr;
    Task<> StartOther() {
        co_await wait_seconds(0.01);
        other->start_task(other->OneFrame());
    }
    Task<> Note(std::string what) {
        journal.push_back(what);
        co_await next_frame();
    }
    Task<> StartNoteOnOther() {
        co_await wait_seconds(0.01);
        other->start_task(other->Note("started on " + other->id));
    }
    void Hide() { journal.push_back(id + " Hide at " + std::to_string(runtime().time())); }
};

struct Tasks : Fixture {
    Tasks() {
        rt->registry().add<Worker>("Worker").field("id", &Worker::id).method("Hide", &Worker::Hide);
        Worker::resumed = 0;
        Worker::journal.clear();
        rt->load_empty_scene("Test");
    }
    Worker& worker(const std::string& name) {
        auto& w = scene().root().create_child(name).add_component<Worker>();
        w.id = name;
        return w;
    }
};

}  // namespace

TEST_F(Tasks, DestroyedOwnerNeverResumesAndItsFrameIsFreedAtFrameEnd) {
    auto keep = std::make_shared<int>(7);
    Worker& w = worker("w");
    w.start_task(w.Sleep(keep, 1.0));
    EXPECT_EQ(keep.use_count(), 2);
    w.object().destroy();
    frame(2.0);
    EXPECT_EQ(Worker::resumed, 0);
    EXPECT_EQ(keep.use_count(), 1);
    frame(2.0);
    EXPECT_EQ(Worker::resumed, 0);
}

TEST_F(Tasks, OwnerDestroyedByAnEarlierTaskOfTheSamePassNeverResumes) {
    // Both are due in the same frame; whichever runs first destroys the other's object.
    auto keep = std::make_shared<int>(1);
    Worker& a = worker("a");
    Worker& b = worker("b");
    a.victim = &b.object();
    b.victim = &a.object();
    a.start_task(a.Sleep(keep, 1.0));
    b.start_task(b.Sleep(keep, 1.0));
    frame(1.5);
    EXPECT_EQ(Worker::resumed, 1);
    ASSERT_EQ(scene().root().child_count(), 1u);  // the one that ran first destroyed the other
    EXPECT_EQ(scene().root().child(0)->name(), "a");
    EXPECT_EQ(keep.use_count(), 1);
}

TEST_F(Tasks, TaskDestroyingItsOwnObjectEndsItsSiblingsDueInTheSamePass) {
    // Both tasks of one component are due at once; the first to run destroys the object.
    auto keep = std::make_shared<int>(2);
    Worker& w = worker("w");
    w.victim = &w.object();
    w.start_task(w.Sleep(keep, 1.0));
    w.start_task(w.Sleep(keep, 1.0));
    frame(1.5);
    EXPECT_EQ(Worker::resumed, 1);
    EXPECT_EQ(keep.use_count(), 1);
}

TEST_F(Tasks, TaskDestroyingItsOwnObjectRunsOnSafelyToItsNextWait) {
    auto keep = std::make_shared<int>(3);
    Worker& w = worker("self");
    w.start_task(w.SelfDestruct(keep));
    frame();
    EXPECT_EQ(Worker::journal, (V{"after destroy self 3"}));
    frame();
    EXPECT_EQ(Worker::resumed, 0);
    EXPECT_EQ(keep.use_count(), 1);
}

TEST_F(Tasks, SceneReplacedFromATaskOfADestroyedObjectFreesItAtFrameEnd) {
    auto keep = std::make_shared<int>(4);
    Worker& w = worker("w");
    w.start_task(w.DestroyThenSwitch(keep));
    frame();
    EXPECT_EQ(Worker::journal, (V{"switched from Test 4"}));
    EXPECT_EQ(scene().name(), "Next");
    EXPECT_EQ(keep.use_count(), 1);
}

TEST_F(Tasks, SubTasksRunInOrderAndReturnValues) {
    Worker& w = worker("w");
    w.start_task(w.Parent());
    frame(0.4);
    frame(0.2);  // first part done at 0.5
    EXPECT_TRUE(w.log_lines.empty());
    frame(0.5);
    EXPECT_EQ(w.log_lines, (V{"parts 22"}));
    EXPECT_EQ(w.tasks().running(), 0u);
}

TEST_F(Tasks, ExceptionEndsOnlyThatTaskAndIsLogged) {
    auto keep = std::make_shared<int>(1);
    Worker& w = worker("w");
    w.start_task(w.Throws());
    w.start_task(w.Sleep(keep, 0.1));
    frame(0.2);
    EXPECT_TRUE(sink->contains("answer was not JSON"));
    EXPECT_EQ(w.log_lines, (V{"w woke 1"}));
}

TEST_F(Tasks, CompletionSetByAPollerResumesInThatFramesTaskStep) {
    Worker& w = worker("w");
    CompletionSource<std::string> source;
    w.start_task(w.Await(source.completion()));
    bool fire = false;
    rt->add_poller([&] {
        if (fire) source.set("body");
    });
    frame();
    EXPECT_TRUE(w.log_lines.empty());
    fire = true;
    frame();
    EXPECT_EQ(w.log_lines, (V{"got body at frame 2"}));
}

TEST_F(Tasks, OneFrameWaitStartedFromAnotherComponentsTaskWaitsAWholeFrame) {
    Worker& a = worker("a");
    Worker& b = worker("b");
    // a's scheduler runs before b's in the task step; b has a wait of its own, so b's
    // scheduler would run later in the same step and must not resume the new wait then.
    a.other = &b;
    a.start_task(a.StartOther());
    b.start_task(b.Sleep(std::make_shared<int>(0), 100));
    frame(0.02);
    frame();
    EXPECT_EQ(b.log_lines, (V{"waited 1"}));
}

TEST_F(Tasks, CompletionSetDuringUpdatesResumesInTheNextFramesTaskStepNotInsideACallback) {
    // "a" gives the answer in its update; "b" starts another task in its update right after.
    // b's waiting task must not run inside that start_task call, but in the next task step.
    struct Starter : Worker {
        CompletionSource<std::string>* source = nullptr;
        bool go = false;
        void on_update() override {
            if (!go) return;
            if (source) source->set("body");
            else start_task(OneFrame());
            log_lines.push_back(id + " update done");
        }
    };
    rt->registry().add<Starter>("Starter");
    auto& a = scene().root().create_child("a").add_component<Starter>();
    auto& b = scene().root().create_child("b").add_component<Starter>();
    a.id = "a";
    b.id = "b";
    CompletionSource<std::string> source;
    a.source = &source;
    b.start_task(b.Await(source.completion()));
    frame();
    a.go = b.go = true;
    frame();
    EXPECT_EQ(b.log_lines, (V{"b update done"}));
    a.go = b.go = false;
    frame();
    EXPECT_EQ(b.log_lines, (V{"b update done", "got body at frame 3", "waited 1"}));
}

TEST_F(Tasks, TaskStartedOnAComponentWhoseDueTaskDestroysItIsDropped) {
    // Starting a task on b runs b's own due task first, in the same task step; that one
    // destroys b, so the new task must not start.
    Worker& a = worker("a");
    Worker& b = worker("b");
    a.other = &b;
    b.victim = &b.object();
    a.start_task(a.StartNoteOnOther());
    b.start_task(b.Sleep(std::make_shared<int>(0), 0.01));
    frame(0.02);
    EXPECT_EQ(Worker::resumed, 1);
    EXPECT_TRUE(Worker::journal.empty());
}

TEST_F(Tasks, WaitsCountSceneTimeFromTheClockEvenBeforeTheFirstFrame) {
    ManualClock late_clock(100.0);
    Services services;
    services.log = &log;
    Runtime late(late_clock, services);
    late.registry().add<Worker>("Worker");
    auto& w = late.load_empty_scene("S").root().create_child("w").add_component<Worker>();
    w.start_task(w.Sleep(std::make_shared<int>(0), 3.0));
    late_clock.advance(1.0);
    late.frame();
    EXPECT_EQ(Worker::resumed, 0);
    late_clock.advance(2.5);
    late.frame();
    EXPECT_EQ(Worker::resumed, 1);
}

TEST_F(Tasks, TaskStartedOnADestroyedComponentIsDropped) {
    auto keep = std::make_shared<int>(1);
    Worker& w = worker("w");
    w.object().destroy();
    w.start_task(w.Sleep(keep, 0));
    EXPECT_EQ(keep.use_count(), 1);
    frame();
    EXPECT_EQ(Worker::resumed, 0);
}

TEST_F(Tasks, DelayedInvocationsStaySideBySideAndRunAtTheirOwnTimes) {
    Worker& w = worker("w");
    ASSERT_TRUE(w.invoke("Hide", 3.0).ok());
    frame(2.0);
    ASSERT_TRUE(w.invoke("Hide", 3.0).ok());  // does not cancel the first
    frame(0.5);
    EXPECT_TRUE(Worker::journal.empty());
    frame(0.5);  // t = 3
    EXPECT_EQ(Worker::journal, (V{"w Hide at 3.000000"}));
    frame(1.5);
    EXPECT_EQ(Worker::journal.size(), 1u);
    frame(0.5);  // t = 5
    EXPECT_EQ(Worker::journal, (V{"w Hide at 3.000000", "w Hide at 5.000000"}));
}

TEST_F(Tasks, DelayedInvocationIsCancelledWithItsComponentAndUnknownNamesAreErrors) {
    Worker& w = worker("w");
    Worker& other = worker("other");
    ASSERT_TRUE(w.invoke("Hide", 1.0).ok());
    ASSERT_TRUE(other.invoke("Hide", 1.0).ok());
    auto bad = w.invoke("Hid", 1.0);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("no method \"Hid\""), std::string::npos) << bad.error();
    w.object().destroy();
    EXPECT_FALSE(w.invoke("Hide", 1.0).ok());
    frame(2.0);
    EXPECT_EQ(Worker::journal, (V{"other Hide at 2.000000"}));
    EXPECT_TRUE(rt->idle());
}

TEST_F(Tasks, TypedDelayedInvocationRunsOnTimeEndsWithItsComponentAndNeedsNoRegistration) {
    struct Plain : Component {
        V* out = nullptr;
        void Later() { out->push_back(object().name() + " later"); }
    };
    V calls;
    auto& a = scene().root().create_child("a").add_component<Plain>();
    auto& b = scene().root().create_child("b").add_component<Plain>();
    a.out = b.out = &calls;
    ASSERT_TRUE(a.invoke(&Plain::Later, 1.0).ok());
    ASSERT_TRUE(b.invoke(&Plain::Later, 1.0).ok());
    // A method of another class is refused rather than called on the wrong object.
    EXPECT_FALSE(worker("w").invoke(&Plain::Later, 1.0).ok());
    frame(0.5);
    EXPECT_TRUE(calls.empty());
    b.object().destroy();
    frame(0.5);
    EXPECT_EQ(calls, (V{"a later"}));
    EXPECT_TRUE(rt->idle());
}

TEST_F(Tasks, CallRunsARegisteredMethodNowAndRejectsUnregisteredClasses) {
    Worker& w = worker("w");
    ASSERT_TRUE(w.call("Hide").ok());
    EXPECT_EQ(Worker::journal.size(), 1u);
    struct Plain : Component {};
    auto& plain = scene().root().add_component<Plain>();
    EXPECT_FALSE(plain.call("Hide").ok());
    EXPECT_FALSE(plain.invoke("Hide", 1).ok());
}

TEST_F(Tasks, FrameRunsPollersTasksInvocationsUpdatesLateHooksTriggerChecksInOrder) {
    struct Step : Component {
        V* out = nullptr;
        void on_update() override { out->push_back("update"); }
        void Invoked() { out->push_back("invocation"); }
        Task<> Wait() {
            co_await next_frame();
            out->push_back("task");
        }
    };
    rt->registry().add<Step>("Step").method("Invoked", &Step::Invoked);
    V order;
    auto& s = scene().root().create_child("s").add_component<Step>();
    s.out = &order;
    s.start_task(s.Wait());
    ASSERT_TRUE(s.invoke("Invoked", 0).ok());
    rt->add_poller([&] { order.push_back("poll"); });
    rt->add_late_update([&](double dt) { order.push_back(dt > 0 ? "late" : "late without dt"); });
    rt->add_trigger_check([&] { order.push_back("contacts"); });
    frame();
    EXPECT_EQ(order, (V{"poll", "task", "invocation", "update", "late", "contacts"}));
}

TEST_F(Tasks, HooksMayRemoveThemselvesAndAddOthersWhileRunning) {
    int a = 0, b = 0, added = 0;
    Runtime::HookId id_a = 0;
    id_a = rt->add_late_update([&](double) {
        ++a;
        rt->remove_late_update(id_a);
        rt->add_late_update([&](double) { ++added; });
    });
    rt->add_late_update([&](double) { ++b; });
    frame();
    frame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(added, 1);  // added during the first walk: runs from the next frame
}

TEST_F(Tasks, TriggerCheckMayDestroyWhatItTellsAbout) {
    // A contact handler destroys the other object; the check's later call on it is skipped.
    struct Breaker : Component {
        void on_trigger_entered(SceneObject& other) override { other.destroy(); }
    };
    SceneObject& pointer = scene().root().create_child("pointer");
    SceneObject& cell = scene().root().create_child("cell");
    pointer.add_component<Breaker>();
    auto& rec = cell.add_component<Rec>();
    rec.id = "cell";
    rt->add_trigger_check([&] {
        pointer.notify_trigger_entered(cell);
        cell.notify_trigger_entered(pointer);
    });
    take();
    frame();
    EXPECT_EQ(take(), (V{"cell.first", "cell.update", "cell.deactivated", "cell.destroyed"}));
    EXPECT_EQ(scene().find_by_name("cell"), nullptr);
}

TEST_F(Tasks, IdleLooksAtTasksInvocationsAndProbes) {
    Worker& w = worker("w");
    EXPECT_TRUE(rt->idle());
    w.start_task(w.Sleep(std::make_shared<int>(0), 10));
    EXPECT_TRUE(rt->idle(1.0));
    EXPECT_FALSE(rt->idle(20.0));
    ASSERT_TRUE(w.invoke("Hide", 0.5).ok());
    EXPECT_FALSE(rt->idle(1.0));
    frame(0.6);
    EXPECT_TRUE(rt->idle(1.0));
    bool requests_in_flight = true;
    rt->add_idle_probe([&] { return !requests_in_flight; });
    EXPECT_FALSE(rt->idle(1.0));
    requests_in_flight = false;
    EXPECT_TRUE(rt->idle(1.0));
}
