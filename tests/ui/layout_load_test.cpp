// The toolkit's classes as layout files name them, built by the runtime.

#include <cstdlib>

#include "platform/layout/layout.h"
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// Both the button's onClick and the slider's onChange in the scene call Hit on the same instance,
// so hits is their combined count.
class Receiver : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
};

// Each object carries a value that proves some part of the load. The row's children start at (55,
// 55), which the grid must overwrite. The button and the panel's widgets take their settings from
// fields alone, and the button refers to "handler", which is declared after it, so references must
// resolve regardless of order. The misspelling test edits copies of this text, so the first
// "cellHeight" and the first "Hit" have to stay where a typo matters.
constexpr const char* kScene = R"({
  "scene": "Roulette",
  "build_index": 0,
  "objects": [
    {"name": "panel", "position": [0, 300, 0],
     "components": [
       {"type": "Panel", "fields": {"clipping": true, "clipSize": {"x": 1000, "y": 200}}},
       {"type": "ScrollView", "fields": {"movement": "Horizontal"}},
       {"type": "SpringMove", "fields": {"target": {"x": 0, "y": 300}}}],
     "children": [
       {"name": "row", "position": [-400, 0, 0],
        "components": [
          {"type": "Grid", "fields": {"cellWidth": 200, "cellHeight": 200, "maxPerLine": 0}},
          {"type": "CenterOnChild", "fields": {"enabled": false, "springStrength": 8}}],
        "children": [
          {"name": "a", "position": [55, 55], "components": [{"type": "Sprite", "fields": {"width": 200, "height": 200, "color": "FF0000"}}]},
          {"name": "b", "position": [55, 55], "components": [{"type": "Sprite", "fields": {"width": 200, "height": 200}}]}]}]},
    {"name": "spin", "position": [0, -300],
     "components": [
       {"type": "BoxCollider", "fields": {"size": {"x": 200, "y": 80}}},
       {"type": "Button", "fields": {"onClick": [{"target": {"ref": "handler"}, "component": "Receiver", "method": "Hit"}]}}]},
    {"name": "handler", "components": [{"type": "Receiver"}]},
    {"name": "sliderBackground", "position": [0, -450],
     "components": [
       {"type": "Sprite", "fields": {"width": 800, "height": 40}},
       {"type": "Slider", "fields": {"numberOfSteps": 9, "value": 0.5, "foreground": {"ref": "sliderBackground/Foreground"},
                                     "onChange": [{"target": {"ref": "handler"}, "component": "Receiver", "method": "Hit"}]}}],
     "children": [{"name": "Foreground", "components": [{"type": "Sprite", "fields": {"width": 800, "height": 40}}]}]},
    {"name": "caption", "components": [
       {"type": "Label", "fields": {"text": "", "overflowEllipsis": true}},
       {"type": "LocalizedLabel", "fields": {"key": "menu_home"}}]}
  ]
})";

class LayoutLoadTest : public UiTest {
protected:
    // Checking and building the scene both need this class and its method, so it is registered
    // before any test body runs.
    LayoutLoadTest() { runtime->registry().add<Receiver>("Receiver").method("Hit", &Receiver::Hit); }
    // Runs parsing, checking and the scene request in that order and returns the first error.
    // Success means the switch was accepted; the scene is there to inspect only after the runtime
    // has been stepped.
    Status load(const std::string& text) {
        auto lib = std::make_shared<LayoutLibrary>();
        if (auto s = lib->add_text("roulette.json", text); !s) return s;
        runtime->set_layouts(lib);
        if (auto s = runtime->check_layouts(); !s) return s;
        return runtime->load_scene("Roulette");
    }
};

TEST_F(LayoutLoadTest, BuiltSceneLaysOutTapsAndNotifies) {
    auto loc = localization(*runtime);
    ASSERT_NE(loc, nullptr);
    // Loaded ahead of the scene so that the caption's key has a translation when its label is
    // filled in.
    ASSERT_TRUE(loc->load_csv("KEY,English,Русский\nmenu_home,Home,Главная\n").ok());
    ASSERT_TRUE(load(kScene).ok());
    step(1.0 / 60, 2);  // the switch, then the first frame
    Scene& s = *runtime->scene();
    ASSERT_EQ(s.name(), "Roulette");

    SceneObject* row = s.find_by_name("row");
    ASSERT_NE(row, nullptr);
    // maxPerLine 0 keeps a single row, so the second child sits one 200-wide cell along and its
    // (55, 55) is gone.
    EXPECT_EQ(row->child(1)->local_position(), (Vec3{200, 0, 0}));
    EXPECT_EQ(row->child(0)->get_component<Sprite>()->color(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(s.find_by_name("panel")->get_component<Panel>()->width(), 1000);

    auto* receiver = s.find_by_name("handler")->get_component<Receiver>();
    EXPECT_EQ(receiver->hits, 1);  // the slider's initial value
    // The button's collider covers x -100 to 100 and y -340 to -260, so this point is inside it.
    tap(*runtime, 10, -300);
    EXPECT_EQ(receiver->hits, 2);

    auto* fill = s.find_by_name("Foreground")->get_component<Sprite>();
    // 0.5 is exactly step 4 of 8, so snapping leaves it alone and the fill shows half its width.
    EXPECT_EQ(fill->draw_region().right, 0.5f);
    EXPECT_EQ(s.find_by_name("caption")->get_component<Label>()->text(), "Home");
}

TEST_F(LayoutLoadTest, MisspelledFieldOrMethodFailsTheCheck) {
    std::string bad_field = kScene;
    // Both spellings are ten characters long, so only the name changes and the JSON stays well
    // formed.
    bad_field.replace(bad_field.find("cellHeight"), 10, "cellHieght");
    auto s = load(bad_field);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("cellHieght"), std::string::npos);

    std::string bad_method = kScene;
    // Alters only the first match, the button's onClick. The slider's binding stays valid, so one
    // bad method is enough to fail the load.
    bad_method.replace(bad_method.find("\"Hit\""), 5, "\"Hat\"");
    EXPECT_FALSE(load(bad_method).ok());
}

TEST(ProjectLocalizationTable, LoadsWithBothLanguages) {
    // The table is read from the source tree, so this test fails unless the variable is set in the
    // environment.
    const char* root = std::getenv("SKINS_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    Localization loc(std::make_shared<MemoryLanguageStore>());
    auto s = loc.load_file(std::string(root) + "/layout/localization.csv");
    ASSERT_TRUE(s.ok()) << s.error();
    // Guards the two index reads below.
    ASSERT_GE(loc.languages().size(), 2u);
    EXPECT_EQ(loc.languages()[0], "English");
    EXPECT_EQ(loc.languages()[1], "Русский");
}

}  // namespace
}  // namespace platform::ui::testing
