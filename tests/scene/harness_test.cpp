// The headless harness: scenes from layout folders, frames and time, taps, finds.

#include <gtest/gtest.h>

#include "platform/harness/harness.h"
#include "scene_fixture.h"

using namespace scene_test;
using platform::testing::Harness;

namespace {

std::string data_dir() {
    const char* s = std::getenv("SKINS_SOURCE_DIR");
    return std::string(s ? s : SKINS_SOURCE_DIR) + "/tests/scene/data";
}

// A panel that slides in when shown and is hidden by name 3 s after each showing.
class Notice : public Component {
public:
    int shown = 0;
    void Show() {
        ++shown;
        object().set_local_position({0, 425, 0});
        auto st = invoke("Hide", 3.0);
        if (!st) log().error("{}", st.error());
    }
    void Hide() { object().set_local_position({0, 650, 0}); }
};

struct HarnessTest : ::testing::Test {
    Harness h{data_dir()};
    HarnessTest() {
        register_clicker(h.registry());
        h.registry().add<Notice>("Notice").method("Show", &Notice::Show).method("Hide", &Notice::Hide);
    }
    float panel_y() { return h.get("error_panel").local_position().y; }
};

}  // namespace

TEST_F(HarnessTest, TapRunsBoundActionsAndAdvanceReachesDelayedInvocationsExactly) {
    ASSERT_TRUE(h.load_scene(0).ok());
    EXPECT_EQ(h.scene().name(), "Menu");
    ASSERT_TRUE(h.tap("buttons/showButton").ok());
    EXPECT_EQ(panel_y(), 425);
    h.advance(2.0);
    ASSERT_TRUE(h.tap("showButton").ok());  // by name; the second hide timer starts now
    h.advance(0.99);
    EXPECT_EQ(panel_y(), 425);
    h.advance(0.01);  // 3 s after the first showing: the first timer hides the panel
    EXPECT_EQ(panel_y(), 650);
    EXPECT_EQ(h.component<Notice>("error_panel")->shown, 2);
    h.advance(1.0);
    ASSERT_TRUE(h.tap("buttons/showButton").ok());
    EXPECT_EQ(panel_y(), 425);
    h.advance(1.0);  // the second timer fires at 5 s and hides the panel shown at 4 s
    EXPECT_EQ(panel_y(), 650);
    EXPECT_DOUBLE_EQ(h.runtime().time(), 5.0);
}

TEST_F(HarnessTest, FindRulesAndTapErrors) {
    ASSERT_TRUE(h.load_scene("Menu").ok());
    EXPECT_EQ(h.find("error_panel"), h.find_path("Notifications/ErrorPanel"));  // tag
    EXPECT_EQ(h.find("ErrorPanel"), h.find_path("Notifications/ErrorPanel"));   // name, no such tag
    EXPECT_EQ(h.find("Notifications/ErrorPanel/Label"), h.find_name("Label"));
    EXPECT_EQ(h.find("nothing"), nullptr);
    EXPECT_THROW(h.get("nothing"), std::runtime_error);
    auto missing = h.tap("nothing");
    EXPECT_FALSE(missing.ok());
    auto hidden = h.tap("hiddenButton");
    ASSERT_FALSE(hidden.ok());
    EXPECT_NE(hidden.error().find("buttons/hiddenButton\" is not active"), std::string::npos) << hidden.error();
}

TEST_F(HarnessTest, SwitchesScenesAndReportsBuildErrorsWithFileAndObject) {
    ASSERT_TRUE(h.load_scene("Menu").ok());
    ASSERT_TRUE(h.load_scene(1).ok());
    EXPECT_EQ(h.scene().name(), "Other");
    auto broken = h.load_scene("Broken");
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("Broken.json: object \"holder/x\": unknown component \"NotRegistered\""),
              std::string::npos)
        << broken.error();
    EXPECT_EQ(h.scene().name(), "Other");
    EXPECT_FALSE(h.check_layouts().ok());
    EXPECT_FALSE(h.load_scene("Nowhere").ok());
}

TEST_F(HarnessTest, TemplatesAndIdleWaiting) {
    ASSERT_TRUE(h.load_scene("Menu").ok());
    SceneObject& list = h.get("list");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.runtime().instantiate("entry", list).ok());
    EXPECT_EQ(list.child_count(), 3u);
    EXPECT_EQ(list.child(2)->find_child("Label")->name(), "Label");
    EXPECT_TRUE(h.run_until_idle());
    ASSERT_TRUE(h.tap("showButton").ok());
    EXPECT_FALSE(h.runtime().idle(5.0));
    EXPECT_TRUE(h.run_until_idle(1.0));  // the hide is 3 s away: beyond the default horizon
    EXPECT_EQ(panel_y(), 425);
    EXPECT_TRUE(h.run_until_idle(10.0, 5.0, 0.25));  // idle once the hide has run
    EXPECT_EQ(panel_y(), 650);
}

TEST(HarnessOnTheGameLayouts, DefaultFolderIsTheSourceLayoutFolder) {
    Harness h;
    EXPECT_EQ(h.layout_dir(), std::string(std::getenv("SKINS_SOURCE_DIR") ? std::getenv("SKINS_SOURCE_DIR")
                                                                           : SKINS_SOURCE_DIR) +
                                  "/layout");
    auto st = h.load_layouts();
    EXPECT_TRUE(st.ok()) << st.error();
}
