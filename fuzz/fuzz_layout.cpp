// The layout loader: one scene or template file as the game reads it from layout/, and, when
// it loads, the scene built from it with the widget toolkit's classes (fields checked and
// applied, actions bound) and run for a frame.

#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_decode.h"
#include "platform/core/clock.h"
#include "platform/layout/layout.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto layouts = std::make_shared<platform::LayoutLibrary>();
    if (!layouts->add_text("fuzz.json", fuzz::as_text(data, size))) return 0;
    platform::ManualClock clock;
    platform::Log log;
    platform::Services services;
    services.log = &log;
    platform::Runtime runtime(clock, services);
    platform::ui::install(runtime);
    runtime.set_layouts(layouts);
    if (!runtime.check_layouts()) return 0;
    for (const auto& scene : layouts->scenes()) {
        if (!runtime.load_scene(scene->name)) continue;
        clock.advance(1.0 / 60);
        runtime.frame();
    }
    if (!layouts->templates().empty()) {
        platform::Scene& scene = runtime.load_empty_scene("Templates");
        platform::SceneObject& root = scene.root().create_child("root");
        for (const auto& t : layouts->templates()) (void)runtime.instantiate(t->name, root).ok();
        clock.advance(1.0 / 60);
        runtime.frame();
    }
    return 0;
}
