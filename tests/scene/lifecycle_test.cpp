// Order of component callbacks, activation propagation, finds and deferred destruction.

#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;
using V = std::vector<std::string>;

namespace {

// Made so that orders can be told apart: P has two components, Off starts inactive, two objects
// are named A and two are tagged t. Moving or renaming an entry changes the expected lists of many
// tests below.
const char* kTree = R"({
  "scene": "Tree", "build_index": 0,
  "objects": [
    {"name": "P", "tag": "t", "components": [{"type": "Rec", "fields": {"id": "P1"}},
                                             {"type": "Rec", "fields": {"id": "P2"}}],
     "children": [
       {"name": "A", "components": [{"type": "Rec", "fields": {"id": "A"}}],
        "children": [{"name": "a", "tag": "deep", "components": [{"type": "Rec", "fields": {"id": "a"}}]}]},
       {"name": "Off", "active": false, "components": [{"type": "Rec", "fields": {"id": "Off"}}]},
       {"name": "B", "tag": "t", "components": [{"type": "Rec", "fields": {"id": "B"}}]}
     ]},
    {"name": "Q", "tag": "q", "children": [{"name": "A", "tag": "second"}]}
  ]})";

struct Lifecycle : Fixture {
    // The first load builds at once, so the created and activated events are already recorded when
    // a test body starts; tests that don't want them call take() first. EXPECT is used because
    // gtest's ASSERT macros return from the function, which a constructor does not allow.
    Lifecycle() {
        add_layout("Tree.json", kTree);
        auto st = rt->load_scene("Tree");
        EXPECT_TRUE(st.ok()) << st.error();
    }
};

}  // namespace

TEST_F(Lifecycle, LayoutBuildCreatesAllThenActivatesParentsFirst) {
    // Creation goes depth first and includes Off; activation follows the same order but leaves Off
    // out, since its own flag is false.
    EXPECT_EQ(take(), (V{"P1.created", "P2.created", "A.created", "a.created", "Off.created", "B.created",
                         "P1.activated", "P2.activated", "A.activated", "a.activated", "B.activated"}));
    frame();
    // Every first frame of the frame before its first update.
    EXPECT_EQ(take(), (V{"P1.first", "P2.first", "A.first", "a.first", "B.first", "P1.update", "P2.update",
                         "A.update", "a.update", "B.update"}));
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "A.update", "a.update", "B.update"}));
}

TEST_F(Lifecycle, DeactivationRunsChildrenFirstAndSkipsInactiveSubtrees) {
    take();
    at("P").set_active(false);
    // Only the depth is reversed: a comes before A, and both before P. Siblings and the components
    // of one object keep their forward order, so A precedes B and P1 precedes P2. Off was never
    // activated and gets no event.
    EXPECT_EQ(take(), (V{"a.deactivated", "A.deactivated", "B.deactivated", "P1.deactivated", "P2.deactivated"}));
    frame();
    EXPECT_TRUE(take().empty()) << "no update under an inactive parent";
    at("P/Off").set_active(true);  // own flag on, parent still off: nothing happens
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(at("P/Off").active_in_hierarchy());
    at("P").set_active(true);
    EXPECT_EQ(take(), (V{"P1.activated", "P2.activated", "A.activated", "a.activated", "Off.activated",
                         "B.activated"}));
    frame();
    // The first frame comes once, with the first active frame, "Off" included now.
    EXPECT_EQ(take(), (V{"P1.first", "P2.first", "A.first", "a.first", "Off.first", "B.first", "P1.update",
                         "P2.update", "A.update", "a.update", "Off.update", "B.update"}));
}

TEST_F(Lifecycle, DestroyDeactivatesThenDestroysChildrenFirstAndFreesAtFrameEnd) {
    take();
    SceneObject& a = at("P/A");
    ObjectHandle handle = a.handle();
    // Fetched before the destroy, because afterwards no path leads to it.
    SceneObject* child = a.child(0);
    a.destroy();
    EXPECT_EQ(take(), (V{"a.deactivated", "A.deactivated", "a.destroyed", "A.destroyed"}));
    // Detached now: finds and the parent no longer see it, handles read null...
    EXPECT_EQ(at("P").child_count(), 2u);
    EXPECT_EQ(scene().find_by_tag("deep"), nullptr);
    EXPECT_EQ(at("P").find_child("A"), nullptr);
    EXPECT_EQ(handle.get(), nullptr);
    // ... but the memory stays valid until the end of the frame (the sanitizer checks these reads).
    EXPECT_TRUE(a.destroyed());
    EXPECT_TRUE(child->destroyed());
    EXPECT_EQ(child->name(), "a");
    a.destroy();  // twice is harmless
    frame();
    // This is the first frame of the test, so the survivors get their first frame now. A and a
    // were destroyed before theirs and never get one.
    EXPECT_EQ(take(), (V{"P1.first", "P2.first", "B.first", "P1.update", "P2.update", "B.update"}));
}

TEST_F(Lifecycle, DestroyedDuringUpdateIsSkippedLaterInTheSameFrame) {
    struct Killer : Component {
        SceneObject* victim = nullptr;
        void on_update() override {
            if (victim) victim->destroy();
            // Cleared so that later updates do not touch the object, whose memory goes at the end
            // of the frame.
            victim = nullptr;
        }
    };
    // Gets the first-frame events out of the way, so the list below holds one plain update pass.
    frame();
    take();
    // Added last on P, so Killer runs after P1 and P2 but before the children. B's turn would come
    // after A and a, and it is skipped because it is already destroyed.
    at("P").add_component<Killer>().victim = &at("P/B");
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "B.deactivated", "B.destroyed", "A.update", "a.update"}));
}

TEST_F(Lifecycle, ActivationCallbacksThatToggleObjectsKeepCallbacksPaired) {
    // A's on_activated switches its own child off and B off again; every component then
    // sees activated/deactivated strictly alternating.
    struct Toggler : Component {
        void on_activated() override {
            object().child(0)->set_active(false);
            object().parent()->find_child("B")->set_active(false);
        }
    };
    take();
    // P must be inactive while Toggler is added: on an active object the component would be
    // activated, and would toggle, at once.
    at("P").set_active(false);
    at("P/A").add_component<Toggler>();
    take();
    at("P").set_active(true);
    V got = take();
    // The activation pass had not yet reached a and B when they were switched off, so they get
    // neither activated nor deactivated. Switching each on below then gives exactly one activated.
    EXPECT_EQ(got, (V{"P1.activated", "P2.activated", "A.activated"}));
    at("P/B").set_active(true);
    at("P/A/a").set_active(true);
    EXPECT_EQ(take(), (V{"B.activated", "a.activated"}));
}

TEST_F(Lifecycle, ComponentAddedByCodeIsCreatedAndActivatedAtOnce) {
    take();
    auto& r = at("P/B").add_component<Rec>();
    r.id = "late";  // set after on_created: the id is empty in the first two events
    EXPECT_EQ(take(), (V{".created", ".activated"}));
    // Off is inactive, so the component is created but not activated, and it gets no first frame
    // below either.
    auto& off = at("P/Off").add_component<Rec>();
    off.id = "off";
    EXPECT_EQ(take(), (V{".created"}));
    frame();
    auto got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "late.first"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "off.first"), got.end());

    // Frames with no first frame due skip delivering them; one added later still gets its own.
    frame();
    take();
    auto& later = at("P/A").add_component<Rec>();
    later.id = "later";
    take();
    frame();
    got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "later.first"), got.end());
}

TEST_F(Lifecycle, FindsFollowHierarchyOrderAndSkipDestroyed) {
    struct Case {
        const char* what;
        SceneObject* got;
        std::string expected_path;  // empty: not found
    };
    // The lookups run while this array is filled, so the pointers show the tree before P is
    // destroyed further down.
    Case cases[] = {
        {"tag t: first in hierarchy order", scene().find_by_tag("t"), "P"},
        {"name A: depth first, children in order", scene().find_by_name("A"), "P/A"},
        {"name a: found below", scene().find_by_name("a"), "P/A/a"},
        {"inactive found", scene().find_by_name("Off"), "P/Off"},
        {"tag second", scene().find_by_tag("second"), "Q/A"},
        {"missing tag", scene().find_by_tag("none"), ""},
        {"empty tag: untagged objects are not found", scene().find_by_tag(""), ""},
        {"path", scene().root().find_child("P/A/a"), "P/A/a"},
        {"path with a missing step", scene().root().find_child("P/X/a"), ""},
        {"empty path", scene().root().find_child(""), ""},
        {"path with an empty step", scene().root().find_child("P//A"), ""},
    };
    for (const auto& c : cases) {
        if (c.expected_path.empty()) {
            EXPECT_EQ(c.got, nullptr) << c.what;
        } else {
            ASSERT_NE(c.got, nullptr) << c.what;
            EXPECT_EQ(c.got->path(), c.expected_path) << c.what;
        }
    }
    EXPECT_EQ(scene().find_all_by_tag("t").size(), 2u);
    // Takes the whole subtree along: B, the other object tagged t, goes too, and the next A in
    // hierarchy order is the one under Q.
    at("P").destroy();
    EXPECT_EQ(scene().find_by_tag("t"), nullptr);
    ASSERT_NE(scene().find_by_name("A"), nullptr);
    EXPECT_EQ(scene().find_by_name("A")->path(), "Q/A");
}

TEST_F(Lifecycle, ExceptionInACallbackIsLoggedAndOthersStillRun) {
    struct Thrower : Component {
        void on_update() override { throw std::runtime_error("broken update"); }
    };
    // Sits on P behind P1 and P2, so A, a and B have their updates after the throw and show that
    // the pass goes on.
    at("P").add_component<Thrower>();
    frame();
    take();
    // A second frame, since the component throws on each update: one failure must not stop later
    // frames.
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "A.update", "a.update", "B.update"}));
    EXPECT_TRUE(sink->contains("broken update"));
}

// The update step walks only where a component updates or waits for its first frame: among
// many objects whose components never update, an updating one deep down still gets every
// update, in hierarchy order, wherever it is moved, and none once it is gone; components
// without an update of their own still get their first frame.
TEST_F(Lifecycle, UpdatesReachUpdatingComponentsAmongManyThatNeverUpdate) {
    struct Quiet : Component {
        bool first = false;
        void on_first_frame() override { first = true; }
    };
    frame();
    take();
    SceneObject& grid = scene().root().create_child("Grid");
    std::vector<Quiet*> quiet;
    for (int i = 0; i < 200; ++i) quiet.push_back(&grid.create_child("cell").add_component<Quiet>());
    SceneObject& deep = grid.child(150)->create_child("deep");
    deep.add_component<Rec>().id = "deep";
    take();  // its created and activated, before its id was set
    frame();
    for (Quiet* q : quiet) EXPECT_TRUE(q->first);
    EXPECT_EQ(take(), (V{"deep.first", "P1.update", "P2.update", "A.update", "a.update", "B.update", "deep.update"}));
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "A.update", "a.update", "B.update", "deep.update"}));

    deep.set_parent(at("P/A"));  // now between a and B
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "A.update", "a.update", "deep.update", "B.update"}));
    grid.destroy_children();
    frame();
    EXPECT_EQ(take(), (V{"P1.update", "P2.update", "A.update", "a.update", "deep.update", "B.update"}));
    deep.destroy();
    frame();
    EXPECT_EQ(take(), (V{"deep.deactivated", "deep.destroyed", "P1.update", "P2.update", "A.update", "a.update", "B.update"}));
    at("P").destroy();
    frame();
    take();
    frame();
    EXPECT_EQ(take(), V{});
}
