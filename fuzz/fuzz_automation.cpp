// The automation driver's command reader: one input is a session of command lines against a
// small scene of every widget it can drive. Time is bounded: "advance" and "idle" stop after
// a thousand frames, as they do when the process is asked to stop.

#include <cstdint>
#include <memory>
#include <string_view>

#include "automation.h"
#include "fuzz_decode.h"
#include "platform/layout/layout.h"
#include "platform/ui/ui.h"

namespace {

// The name "Menu" must match the load_scene call below, and BackAction finds its button by the
// path "Canvas/go", so renaming either object means changing both places.
constexpr const char* kScene = R"({
  "scene": "Menu", "build_index": 0,
  "objects": [{"name": "Canvas", "components": [{"type": "BackAction", "fields": {"button": {"ref": "Canvas/go"}}}], "children": [
    {"name": "balance", "tag": "balance", "components": [{"type": "Label", "fields": {"text": "[FFAA00]$[-] 100"}}]},
    {"name": "go", "position": [0, 200, 0], "components": [
      {"type": "Sprite", "fields": {"width": 180, "height": 90}},
      {"type": "BoxCollider", "fields": {"size": [180, 90, 0]}}, {"type": "Button"}]},
    {"name": "promo", "components": [{"type": "TextInput", "fields": {"characterLimit": 8}}]},
    {"name": "quality", "components": [{"type": "PopupList", "fields": {"items": ["100%", "70%"], "value": "100%"}}]},
    {"name": "volume", "components": [{"type": "Slider", "fields": {"numberOfSteps": 5}}]},
    {"name": "hidden", "active": false, "children": [{"name": "inner"}]}
  ]}]
})";

}  // namespace

// Clock, runtime, scene and driver are built anew for each input, so a session starts from the
// same scene whatever ran before it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ManualClock clock;
    platform::Log log;
    platform::Services services;
    services.log = &log;
    platform::Runtime runtime(clock, services);
    platform::ui::install(runtime);
    auto layouts = std::make_shared<platform::LayoutLibrary>();
    // The scene is fixed text, so a failure here comes from the harness and not from the input.
    if (!layouts->add_text("menu.json", kScene)) std::abort();
    runtime.set_layouts(layouts);
    if (!runtime.load_scene("Menu")) std::abort();

    // Counts frames over the whole session and is not reset between lines: from the 1001st frame
    // on, stop_requested stays true for every later command.
    int frames = 0;
    skins::app::AutomationHooks hooks;
    hooks.frame = [&] {
        ++frames;
        runtime.frame();
    };
    hooks.stop_requested = [&] { return frames > 1000; };
    skins::app::AutomationDriver driver(runtime, clock, hooks);

    std::string_view input = fuzz::as_text(data, size);
    while (!input.empty() && !driver.quit_requested()) {
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        // Without a final newline the rest is the last line and the input becomes empty; "a\n\nb"
        // gives "a", "" and "b".
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        auto answer = driver.handle_line(line);
        // A line may go unanswered; an answer need only parse as JSON, whatever it reports.
        if (answer) fuzz::require(nlohmann::json::accept(*answer), "an answer that is not JSON");
    }
    return 0;
}
