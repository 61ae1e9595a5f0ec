// The menu scene as the shell finds it: the references it is given and the resting places
// of the panels that slide in.

#include "fixture.h"

namespace shell::testing {
namespace {

class MenuLayout : public ShellTest {
protected:
    void SetUp() override { Start(); }
};

// What the shell's classes look up is checked from their layout contracts (tests/game); here
// the references the layout hands them.
TEST_F(MenuLayout, GivesTheShellItsReferences) {
    EXPECT_EQ(At("Session")->get_component<GetSettings>()->check, At("ConnectionProblem"));
    EXPECT_NE(At("ConnectionProblem/RestartButton")->get_component<ReOpenApp>(), nullptr);
    auto* menu = At("SideMenu")->get_component<SideMenuNavigation>();
    ASSERT_NE(menu, nullptr);
    // The menu takes its buttons and their sections from the SideMenuButtons, in menu order.
    const char* const sections[] = {"Home", "Squad", "Inventory", "Shop", "Roulette", "Withdrawals", "Promo"};
    ASSERT_EQ(menu->parts.size(), 7u);
    ASSERT_EQ(menu->buttons.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(menu->parts[i], At(std::string("Sections/") + sections[i])) << sections[i];
        EXPECT_EQ(menu->buttons[i], At(std::string("SideMenu/Grid/") + sections[i] + "Button")) << sections[i];
    }
    EXPECT_EQ(At("Modals/RateModal")->get_component<StarsRateHandler>()->stars.size(), 5u);
    EXPECT_NE(At("SettingsModal/QualityList")->get_component<QualitySelection>(), nullptr);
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
