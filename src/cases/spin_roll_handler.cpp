/*
 * Picks a reveal row's ticking cells and plays the roll sound on contact.
 */
#include "cases/spin_roll_handler.h"

#include "shell/main_screen.h"

namespace cases {

bool SpinRollHandler::CellTicks(int n, int count) {
    // With count 9, half is 4, so cells 3, 5, 6 and 8 tick.
    const int half = count / 2;
    if (n <= half && n % 3 == 0) return true;
    if (n > half && n % 2 == 0) return true;
    return n == count - 4;
}

void SpinRollHandler::on_trigger_entered(platform::SceneObject& other) {
    if (other.name() == "pointer") shell::Main::rollAudio.Play();
}

}  // namespace cases
