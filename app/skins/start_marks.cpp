/*
 * Reports two start-up moments through a descriptor taken from the environment; each mark is tried
 * at most once, and without a usable descriptor the scene is never searched.
 */
#include "start_marks.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/ui/ui.h"

namespace skins::app {

bool screen_uncovered(const platform::Scene& scene) {
    const platform::SceneObject* loading = scene.find_by_tag("loading");
    if (loading != nullptr && loading->active_in_hierarchy()) return false;
    const platform::SceneObject* fade = scene.find_by_tag("fade");
    if (fade == nullptr || !fade->active_in_hierarchy()) return true;
    const platform::SceneObject* sprite = fade->find_child("Sprite");
    if (sprite == nullptr || !sprite->active_in_hierarchy()) return true;
    // An alpha of 0.001 gives 0.255 and counts as uncovered, while 0.002 gives 0.51 and still
    // covers; the negated comparison also lets a NaN alpha count as uncovered.
    const auto* widget = sprite->get_component<platform::ui::Widget>();
    // Faded to nothing: the dimmer no longer changes a pixel (drawn alpha rounds to 0).
    return widget == nullptr || !(widget->final_alpha() * 255 >= 0.5f);
}

StartMarks StartMarks::from_environment() {
    StartMarks m;
    const char* fd = std::getenv("SKINS_START_MARKS_FD");
    if (fd == nullptr || *fd == '\0') return m;
    char* end = nullptr;
    long n = std::strtol(fd, &end, 10);
    // The whole string must be a number, so "7x" is refused, and 0 to 2 are excluded to keep marks
    // out of the standard streams.
    if (*end == '\0' && n > 2 && n < 1024) m.fd_ = static_cast<int>(n);
    return m;
}

void StartMarks::write(const char* line) {
    if (fd_ < 0) return;
    // A reader that went away ends the marks, not the game.
    if (::write(fd_, line, std::strlen(line)) < 0) fd_ = -1;
}

void StartMarks::first_frame() {
    if (first_) return;
    first_ = true;
    write("first-frame\n");
}

void StartMarks::check(const platform::Scene* scene) {
    if (!pending() || scene == nullptr || !screen_uncovered(*scene)) return;
    uncovered_ = true;
    write("uncovered\n");
}

}  // namespace skins::app
