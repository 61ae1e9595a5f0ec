/*
 * Checks which collider pairs report contact, when, and to whom. TriggerTest slides a row of cells
 * across a fixed pointer, and Recorders on both sides note names in order of arrival. Contacts are
 * found as frames advance, so a position set by hand counts only after the next step. A pair needs
 * at least one trigger, enabled colliders on active objects and a real overlap.
 */
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// Notes every object that entered its object's collider.
class Recorder : public Component {
public:
    std::vector<std::string> entered;
    void on_trigger_entered(SceneObject& other) override { entered.push_back(other.name()); }
};

class TriggerTest : public UiTest {
protected:
    // A fixed "pointer" trigger at the centre and a row of cells 200 apart, each with a
    // collider, starting to the right of the pointer.
    void build(int cells, bool cells_are_triggers) {
        SceneObject& pointer = make("pointer");
        auto& pc = pointer.add_component<BoxCollider>();
        pc.set_size({10, 300, 0});
        pc.set_trigger(true);
        pointer_log = &pointer.add_component<Recorder>();
        row = &make_at("row", {300, 0, 0});
        // Cell 0 starts centred at 300, so its left edge at 200 is well clear of the pointer's
        // right edge at 5.
        for (int i = 0; i < cells; ++i) {
            SceneObject& cell = make_at("cell" + std::to_string(i), {200.0f * float(i), 0, 0}, row);
            auto& c = cell.add_component<BoxCollider>();
            c.set_size({200, 200, 0});
            c.set_trigger(cells_are_triggers);
            logs.push_back(&cell.add_component<Recorder>());
        }
    }
    SceneObject* row = nullptr;
    Recorder* pointer_log = nullptr;
    // Indexed like the row's children at build time; the recorders belong to the cells.
    std::vector<Recorder*> logs;
};

TEST_F(TriggerTest, EachCellPassingThePointerEntersOnceAndBothSidesAreTold) {
    build(5, /*cells_are_triggers=*/true);
    // The row moves 1600 to the left and takes cell 4 from 1100 to -500, so even the last cell
    // passes right through the pointer.
    tween_position(*row, {-1300, 0, 0}, 2.0);
    run_for(2.5);
    for (Recorder* r : logs) EXPECT_EQ(r->entered, std::vector<std::string>{"pointer"});
    // Neighbouring cells only touch along an edge: no contact between them.
    EXPECT_EQ(pointer_log->entered, (std::vector<std::string>{"cell0", "cell1", "cell2", "cell3", "cell4"}));
}

TEST_F(TriggerTest, OverlapAtTheStartCountsAndLeavingLetsItEnterAgain) {
    build(1, false);
    row->set_local_position({0, 0, 0});  // cell0 already on the pointer
    step(1.0 / 60);
    // Only the pointer is a trigger here, yet the plain cell is told as well.
    EXPECT_EQ(logs[0]->entered.size(), 1u);
    step(1.0 / 60, 5);
    EXPECT_EQ(logs[0]->entered.size(), 1u);  // staying on it is not entering
    row->set_local_position({500, 0, 0});
    step(1.0 / 60);
    row->set_local_position({0, 0, 0});
    step(1.0 / 60);
    EXPECT_EQ(logs[0]->entered.size(), 2u);
}

TEST_F(TriggerTest, DisabledOrInactiveCollidersMakeNoContact) {
    build(2, false);
    // Cell 0 stays active with its collider off; cell 1 has its collider on but is inactive.
    // Either is enough to prevent contact.
    row->child(0)->get_component<BoxCollider>()->set_enabled(false);
    row->child(1)->set_active(false);
    tween_position(*row, {-1300, 0, 0}, 1.0);
    run_for(1.5);
    EXPECT_TRUE(logs[0]->entered.empty());
    EXPECT_TRUE(logs[1]->entered.empty());
    EXPECT_TRUE(pointer_log->entered.empty());
}

TEST_F(TriggerTest, TwoPlainCollidersNeverTrigger) {
    build(1, false);
    pointer_log->object().get_component<BoxCollider>()->set_trigger(false);
    row->set_local_position({0, 0, 0});
    step(1.0 / 60, 3);
    EXPECT_TRUE(logs[0]->entered.empty());
}

TEST_F(TriggerTest, HandlerMayDestroyTheOtherSide) {
    build(3, false);
    struct Destroyer : Component {
        void on_trigger_entered(SceneObject& other) override { other.destroy(); }
    };
    // Shares the pointer with the Recorder, which copies names as strings, so its record survives
    // the destroyed cells.
    pointer_log->object().add_component<Destroyer>();
    tween_position(*row, {-1300, 0, 0}, 1.0);
    run_for(1.5);
    EXPECT_EQ(row->child_count(), 0u);
    EXPECT_EQ(pointer_log->entered, (std::vector<std::string>{"cell0", "cell1", "cell2"}));
}

}  // namespace
}  // namespace platform::ui::testing
