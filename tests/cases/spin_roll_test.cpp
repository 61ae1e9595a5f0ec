// The tick of the reveal rows: which cells carry it, and when it sounds.

#include <algorithm>

#include "cases/spin_roll_handler.h"
#include "shell/fixture.h"

namespace cases {
namespace {

using platform::SceneObject;
using shell::testing::ShellTest;
namespace ui = platform::ui;

std::vector<int> TickingCells(int count) {
    std::vector<int> ticking;
    for (int n = 1; n <= count; ++n)
        if (SpinRollHandler::CellTicks(n, count)) ticking.push_back(n);
    return ticking;
}

TEST(SpinRollHandler, TicksEveryThirdCellThenEverySecondAndOnTheTarget) {
    struct Case {
        int count;
        std::vector<int> ticking;
    };
    const Case cases[] = {
        // The target (count - 4) is 36 and already even.
        {40, {3, 6, 9, 12, 15, 18, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
        // Half is 20: cell 21 is odd and gets none; the target 37 ticks only as the target.
        {41, {3, 6, 9, 12, 15, 18, 22, 24, 26, 28, 30, 32, 34, 36, 37, 38, 40}},
        // The roulette's wheel of 30: 26 is the target and even.
        {30, {3, 6, 9, 12, 15, 16, 18, 20, 22, 24, 26, 28, 30}},
        // The shortest row: the target is the first cell.
        {5, {1, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(TickingCells(c.count), c.ticking) << c.count << " cells";
}

class SpinRollTick : public ShellTest {
protected:
    void SetUp() override {
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
    SceneObject& Collider(const char* name, platform::Vec3 at, bool trigger) {
        SceneObject& o = harness->scene().root().create_child(name);
        o.set_local_position(at);
        auto& box = o.add_component<ui::BoxCollider>();
        box.set_size({100, 100, 0});
        box.set_trigger(trigger);
        return o;
    }
    int Rolls() const { return int(std::count(audio->played.begin(), audio->played.end(), "roll")); }
};

TEST_F(SpinRollTick, SoundsWhenThePointerPassesItsCellAndOnlyThePointer) {
    SceneObject& cell = Collider("cell", {0, 0, 0}, false);
    cell.add_component<SpinRollHandler>();
    SceneObject& pointer = Collider("pointer", {500, 0, 0}, true);
    SceneObject& other = Collider("marker", {-500, 0, 0}, true);
    Step();
    audio->played.clear();

    other.set_local_position({0, 0, 0});
    Step();
    EXPECT_EQ(Rolls(), 0) << "a trigger of another name";

    pointer.set_local_position({20, 0, 0});
    Step();
    EXPECT_EQ(Rolls(), 1);
    Step();
    EXPECT_EQ(Rolls(), 1) << "still over the same cell";

    pointer.set_local_position({500, 0, 0});
    Step();
    pointer.set_local_position({-20, 0, 0});
    Step();
    EXPECT_EQ(Rolls(), 2) << "the next pass";
}

}  // namespace
}  // namespace cases
