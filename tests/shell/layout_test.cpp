// The menu scene as the shell finds it: every tag, name and child path it looks up, with the
// component it expects there, and the resting places of the panels that slide in.

#include "fixture.h"

namespace shell::testing {
namespace {

class MenuLayout : public ShellTest {
protected:
    void SetUp() override { Start(); }
};

template <class C>
bool Has(SceneObject* o) {
    return o && o->get_component<C>();
}

TEST_F(MenuLayout, HoldsEveryObjectTheShellLooksUp) {
    struct ByTag {
        const char* tag;
        bool (*has)(SceneObject*);
    };
    const ByTag tags[] = {
        {"balance", Has<ui::Label>},           {"qx_credit_balance", Has<ui::Label>},
        {"daily_bonus_button", Has<ui::Button>}, {"category", Has<SelectCategory>},
        {"category_best_label", Has<ui::Label>}, {"rank_slider", Has<ui::ProgressBar>},
        {"rank_name", Has<ui::Label>},         {"rank_image", Has<ui::Widget>},
        {"side_menu_grid", Has<ui::Grid>},     {"universal_skin_modal", [](SceneObject* o) { return o != nullptr; }},
        {"rate_modal", Has<StarsRateHandler>},
    };
    for (const auto& t : tags) EXPECT_TRUE(t.has(Tagged(t.tag))) << "tag " << t.tag;
    for (const char* layer : {"fade", "loading"})
        EXPECT_TRUE(Has<ui::Widget>(Tagged(layer) ? Tagged(layer)->find_child("Sprite") : nullptr)) << layer;
    EXPECT_TRUE(Has<ui::Widget>(Named("Foreground")));

    // The skin modal's parts, looked for inside the modal (sections hold objects of the same names).
    SceneObject* modal = Tagged("universal_skin_modal");
    for (const char* name : {"Container", "price", "type", "title", "quality", "panelSprite", "blurFade"})
        EXPECT_NE(modal->find_child(name), nullptr) << name;
    for (const char* label : {"price", "type", "title", "quality"})
        EXPECT_TRUE(Has<ui::Label>(modal->find_child(label))) << label;
    EXPECT_TRUE(Has<ui::Button>(modal->find_child("buttons/sellButton")));

    SceneObject* session = At("Session");
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(Has<UserControlller>(session));
    EXPECT_TRUE(Has<GooglePlayServiceSetup>(session));
    ASSERT_TRUE(Has<GetSettings>(session));
    EXPECT_EQ(session->get_component<GetSettings>()->check, At("ConnectionProblem"));
    EXPECT_TRUE(Has<ReOpenApp>(At("ConnectionProblem/RestartButton")));

    EXPECT_TRUE(Has<ErrorsHandler>(At("ErrorNotification")));
    EXPECT_TRUE(Has<SuccessHandler>(At("SuccessNotification")));
    for (const char* panel : {"ErrorNotification", "SuccessNotification"})
        EXPECT_TRUE(Has<ui::Label>(At(panel)->find_child("Label"))) << panel;

    auto* menu = At("SideMenu")->get_component<SideMenuNavigation>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parts.size(), 7u);
    EXPECT_EQ(menu->buttons.size(), 7u);
    EXPECT_EQ(At("Modals/RateModal")->get_component<StarsRateHandler>()->stars.size(), 5u);
    EXPECT_TRUE(Has<QualitySelection>(At("SettingsModal/QualityList")));
}

TEST_F(MenuLayout, PanelsRestOutOfView) {
    const std::pair<const char*, platform::Vec3> panels[] = {
        {"ErrorNotification", kNotificationParked},
        {"SuccessNotification", kNotificationParked},
        {"Modals/UniversalSkinModal", Main::kSkinModalParked},
        {"Modals/RateModal", Main::kRateModalParked},
        {"SettingsModal", SettingsClose::kParked},
    };
    for (const auto& [path, parked] : panels) EXPECT_EQ(At(path)->local_position(), parked) << path;
    EXPECT_LT(ConnectionPanel().y, -540);  // below the screen until the session fails
}

}  // namespace
}  // namespace shell::testing
