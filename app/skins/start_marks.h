#pragma once
// The moments of the start as a player sees them, for a benchmark watching the game from
// outside: when SKINS_START_MARKS_FD names an open file descriptor, the game writes
// "first-frame\n" to it once its first frame is on screen (the loading screen) and
// "uncovered\n" once the main screen is uncovered (the loading overlay gone, the dimmer faded
// out). Without the variable it does nothing.

#include "platform/scene/scene.h"

namespace skins::app {

// True when the loading overlay (tag "loading") is off and the dimmer (tag "fade") is off or
// has faded to nothing.
bool screen_uncovered(const platform::Scene& scene);

class StartMarks {
public:
    static StartMarks from_environment();

    void first_frame();
    // Writes "uncovered" the first time the scene is uncovered.
    void check(const platform::Scene* scene);
    bool pending() const { return fd_ >= 0 && !uncovered_; }

private:
    void write(const char* line);
    int fd_ = -1;
    bool first_ = false;
    bool uncovered_ = false;
};

}  // namespace skins::app
