#pragma once
// The tick of a scrolling reveal row: a cell that carries SpinRollHandler plays the roll
// sound when the row's "pointer" (a trigger collider at the view's centre) passes over it.
// The case-opening row and the roulette wheel add it by code to some of their cells:
//
//   for (int n = 1; n <= count; ++n) {
//       SceneObject& cell = ...;                        // needs a collider of its own
//       if (cases::SpinRollHandler::CellTicks(n, count)) cell.add_component<cases::SpinRollHandler>();
//   }

#include "platform/scene/scene.h"

namespace cases {

class SpinRollHandler : public platform::Component {
public:
    // Whether the n-th cell (counting from 1) of a row of `count` cells ticks: every third
    // cell in the first half, every second one in the second half, where the motion slows
    // down, and always the target cell n = count - 4 (index count - 5) the row stops on.
    static bool CellTicks(int n, int count);

    void on_trigger_entered(platform::SceneObject& other) override;
};

}  // namespace cases
