// The layout lint on a small scene with one fault of each kind, and the same scene mended.
#include <gtest/gtest.h>

#include "layout_lint.h"
#include "platform/layout/layout.h"
#include "platform/render/text_cache.h"
#include "platform/ui/ui.h"

namespace skins::app {
namespace {

// Builds small scenes from JSON text, runs the layout lint over them and compares its findings as
// plain strings. Button writes one object, a test joins several with commas, and Load wraps them
// into a scene, loads it into a fresh runtime and opens the fonts that the lint measures with.
// Problems then flattens each finding to "rule path: value". Load has to come first, because
// Problems dereferences both the runtime and the fonts that it sets.
class LayoutLintTest : public ::testing::Test {
protected:
    void Load(const std::string& objects) {
        services.log = &log;
        runtime = std::make_unique<platform::Runtime>(clock, services);
        platform::ui::install(*runtime);
        auto lib = std::make_shared<platform::LayoutLibrary>();
        ASSERT_TRUE(lib->add_text("a.json", R"({"scene": "A", "build_index": 0, "objects": [)" + objects + "]}"));
        runtime->set_layouts(lib);
        auto loaded = runtime->load_scene("A");
        ASSERT_TRUE(loaded) << loaded.error();
        auto opened = platform::render::FontSet::open();
        ASSERT_TRUE(opened) << opened.error();
        fonts = *opened;
    }
    std::vector<std::string> Problems() {
        std::vector<std::string> out;
        for (const LintProblem& p : lint_layout(*runtime, *fonts)) out.push_back(p.rule + " " + p.path + ": " + p.value);
        return out;
    }

    // The runtime is built on this clock and on services that point to the log, so both are
    // declared before it: members are destroyed in reverse order, and the runtime goes first.
    platform::ManualClock clock;
    platform::Log log;
    platform::Services services;
    std::unique_ptr<platform::Runtime> runtime;
    std::shared_ptr<platform::render::FontSet> fonts;
};

// The label's minFontSize equals its fontSize, so a long caption cannot be made to fit by
// shrinking. Names and texts go into the JSON unescaped and must hold no quotes or backslashes.
std::string Button(const std::string& name, int x, int y, int w, int h, const std::string& plate,
                   const std::string& text_color, const std::string& text, bool collider = true) {
    std::string out = R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) +
                      R"(], "components": [{"type": "Sprite", "fields": {"width": )" + std::to_string(w) +
                      R"(, "height": )" + std::to_string(h) + R"(, "color": ")" + plate + R"(", "depth": 2}},)" +
                      R"({"type": "Button"})";
    if (collider) out += R"(, {"type": "BoxCollider", "fields": {"size": [)" + std::to_string(w) + ", " + std::to_string(h) + "]}}";
    out += R"(], "children": [{"name": "Label", "components": [{"type": "Label", "fields": {"text": ")" + text +
           R"(", "fontSize": 30, "depth": 3, "color": ")" + text_color + R"(", "width": )" + std::to_string(w - 10) +
           R"(, "height": 44, "wrap": false, "minFontSize": 30}}]}]})";
    return out;
}

TEST_F(LayoutLintTest, EachFaultIsNamedWithItsObjectAndMeasure) {
    Load(Button("Long", -600, 0, 200, 60, "202020", "FFFFFF", "A caption far too long for its box") + "," +
         Button("Pale", 0, 300, 200, 60, "FFAA00", "FFFFFF", "Spin") + "," +
         Button("Left", 300, 0, 200, 60, "202020", "FFFFFF", "One") + "," +
         Button("Right", 400, 0, 200, 60, "202020", "FFFFFF", "Two") + "," +
         Button("Bare", 0, -300, 200, 60, "202020", "FFFFFF", "Go", false) + "," +
         Button("Edge", 900, -300, 200, 60, "202020", "FFFFFF", "Edge"));
    auto problems = Problems();
    // Matches only the beginning of a finding, so an expectation may stop before a measure it does
    // not want to fix, as "cut" does.
    auto has = [&](const std::string& start) {
        return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("text Long/Label: cut")) << ::testing::PrintToString(problems);
    // White has luminance 1 and FFAA00 about 0.50, so the ratio is 1.05 / 0.55, or 1.91.
    EXPECT_TRUE(has("contrast Pale/Label: 1.91:1 (#FFFFFF on #FFAA00)")) << ::testing::PrintToString(problems);
    // Left covers x 200 to 400 and Right 300 to 500, which share 100 units over the full height of
    // 60.
    EXPECT_TRUE(has("overlap Left: overlaps Right by 100.00 x 60.00")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(has("collider Bare: a button without an enabled collider")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(has("collider Edge: collider [800.00, -330.00, 1000.00, -270.00] runs off the canvas"))
        << ::testing::PrintToString(problems);
    // Five distinct findings are matched above, so this count rules out extras, such as the
    // overlap being told again from Right's side.
    EXPECT_EQ(problems.size(), 5u) << ::testing::PrintToString(problems);
}

// Right now starts at 420, 20 units past Left's end, and Edge ends at 900 instead of 1000.
TEST_F(LayoutLintTest, AMendedSceneHasNoProblem) {
    Load(Button("Long", -600, 0, 500, 60, "202020", "FFFFFF", "A caption that fits") + "," +
         Button("Pale", 0, 300, 200, 60, "FFAA00", "141414", "Spin") + "," +
         Button("Left", 300, 0, 200, 60, "202020", "FFFFFF", "One") + "," +
         Button("Right", 520, 0, 200, 60, "202020", "FFFFFF", "Two") + "," +
         Button("Edge", 800, -300, 200, 60, "202020", "FFFFFF", "Edge"));
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace skins::app
