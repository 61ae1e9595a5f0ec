// When the start counts the main screen as uncovered: the loading overlay off and the dimmer
// off or faded out.
#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "start_marks.h"

namespace skins::app {
namespace {

using namespace platform;

TEST(StartMarks, UncoveredOnceTheOverlayIsOffAndTheDimmerHasFaded) {
    struct Case {
        const char* what;
        bool loading_active;
        bool fade_active;
        float fade_alpha;
        bool uncovered;
    };
    const Case cases[] = {
        {"the loading overlay shows", true, true, 0, false},
        {"the dimmer still covers the screen", false, true, 0.7f, false},
        {"the dimmer has faded out", false, true, 0.0f, true},
        {"the dimmer is almost out, still darkening pixels", false, true, 0.04f, false},
        {"the dimmer's last step rounds to nothing", false, true, 0.001f, true},
        {"the dimmer is off", false, false, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so no object carries over. The clock comes first because the
        // runtime is constructed with it.
        ManualClock clock;
        Services services;
        services.log = &null_log();
        Runtime runtime(clock, std::move(services));
        ui::install(runtime);
        Scene& scene = runtime.load_empty_scene("Categories");
        SceneObject& loading = scene.root().create_child("Loading");
        loading.set_tag("loading");
        loading.set_active(c.loading_active);
        SceneObject& fade = scene.root().create_child("Fade");
        fade.set_tag("fade");
        // The alpha sits on a child's sprite, not on the tagged object itself.
        auto& sprite = fade.create_child("Sprite").add_component<ui::Sprite>();
        sprite.set_alpha(c.fade_alpha);
        fade.set_active(c.fade_active);
        EXPECT_EQ(screen_uncovered(scene), c.uncovered);
    }
}

}  // namespace
}  // namespace skins::app
