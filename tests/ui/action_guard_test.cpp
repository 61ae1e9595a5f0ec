// One action per tap: a control whose tap started an action takes no tap, click or
// activation until that action has ended, whichever way it ends.
#include <stdexcept>

#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// A screen component with one action: a request that completes when the test says so.
class Seller : public Component {
public:
    int started = 0;
    CompletionSource<bool> answer;
    bool throw_after = false;

    void ExtCallSell() { start_action(*this, Sell()); }
    Task<void> Sell() {
        ++started;
        bool ok = co_await answer.completion();
        if (throw_after) throw std::runtime_error("bad answer");
        (void)ok;
    }
    void Answer() {
        answer.set(true);
        answer = CompletionSource<bool>{};
    }
};

class ActionGuardTest : public UiTest {
public:
    using UiTest::runtime;
    ActionGuardTest() {
        button_obj = &make("sellButton");
        sprite(*button_obj, 200, 80);
        button_obj->add_component<BoxCollider>().set_size({200, 80, 0});
        button = &button_obj->add_component<Button>();
        seller = &make("cell").add_component<Seller>();
        button->set_action([this] { seller->ExtCallSell(); });
    }
    SceneObject* button_obj = nullptr;
    Button* button = nullptr;
    Seller* seller = nullptr;
};

TEST_F(ActionGuardTest, EveryWayOfActivatingIsIgnoredUntilTheActionEnds) {
    // The paths a tap or a key takes: a finger at a point, a tap on the object, a click.
    struct Path {
        const char* name;
        void (*activate)(ActionGuardTest&);
    };
    const Path paths[] = {
        {"finger", [](ActionGuardTest& t) { tap(*t.runtime, 0, 0); }},
        {"tap_object", [](ActionGuardTest& t) { tap_object(*t.button_obj); }},
        {"click", [](ActionGuardTest& t) { t.button->click(); }},
    };
    int expected = 0;
    for (const Path& first : paths)
        for (const Path& again : paths) {
            SCOPED_TRACE(std::string(first.name) + " then " + again.name);
            first.activate(*this);
            ++expected;
            again.activate(*this);  // a double tap: no frame between
            step(0.1);
            again.activate(*this);  // a tap while the request is in flight
            EXPECT_EQ(seller->started, expected);
            EXPECT_TRUE(busy(*button_obj));
            EXPECT_FALSE(button->click());

            seller->Answer();
            step(0.1);
            EXPECT_FALSE(busy(*button_obj));
        }
    // Answered: the next tap is a new action.
    tap(*runtime, 0, 0);
    EXPECT_EQ(seller->started, expected + 1);
}

TEST_F(ActionGuardTest, AFailedOrDroppedActionFreesTheControl) {
    seller->throw_after = true;  // the action ends with an error that the task boundary logs
    tap(*runtime, 0, 0);
    seller->Answer();
    step(0.1);
    EXPECT_FALSE(busy(*button_obj));
    tap(*runtime, 0, 0);
    EXPECT_EQ(seller->started, 2);

    // The component that ran it goes (a screen left mid-request): its task is dropped.
    seller->object().destroy();
    step(0.1);
    EXPECT_FALSE(busy(*button_obj));
}

TEST_F(ActionGuardTest, WhileAnActionRunsTheSameComponentStartsNoOtherHoweverItComes) {
    // Started outside a tap (Enter in a field that submits, a delayed call): no control is
    // held, but the component's action runs and the tap's one is the same intent.
    seller->ExtCallSell();
    EXPECT_FALSE(busy(*button_obj));
    EXPECT_EQ(tapped_control(*runtime), nullptr);
    tap(*runtime, 0, 0);
    EXPECT_FALSE(start_action(*seller, seller->Sell()));
    EXPECT_EQ(seller->started, 1);
    seller->Answer();
    step(0.1);
    tap(*runtime, 0, 0);
    EXPECT_EQ(seller->started, 2);

    // Another component's action is not held up by this one.
    Seller& other = make("other").add_component<Seller>();
    other.ExtCallSell();
    EXPECT_EQ(other.started, 1);
}

TEST_F(ActionGuardTest, AHoldMovedIntoALaterTaskKeepsTheControlBusyUntilThatEnds) {
    BusyHold kept;
    button->set_action([&] { kept = hold_tapped_control(*runtime); });
    tap(*runtime, 0, 0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.control(), button_obj);
    EXPECT_TRUE(busy(*button_obj));
    BusyHold moved = std::move(kept);
    EXPECT_FALSE(kept);
    EXPECT_TRUE(busy(*button_obj));
    moved.release();
    EXPECT_FALSE(busy(*button_obj));
}

}  // namespace
}  // namespace platform::ui::testing
