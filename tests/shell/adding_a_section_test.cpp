// The worked example of docs/architecture.md ("Adding a screen"): a section added to a copy
// of the real layouts as that page says (a section file, its include under "Sections", one
// menu button naming it, its text, its folder's component class registered by an install)
// is built with the rest of the menu scene and reached from the side menu.

#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fixture.h"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The new folder's screen class: what a section's root carries.
class ExtraSection : public platform::Component {
public:
    int activations = 0;
    void on_activated() override { ++activations; }
};

Json& child_named(Json& object, const std::string& name) {
    for (Json& child : object["children"])
        if (child.value("name", "") == name) return child;
    throw std::runtime_error("no child " + name);
}

class AddingASection : public ShellTest {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("skins_extra_section_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::copy(source_dir() + "/layout", dir, fs::copy_options::recursive);

        // 1. The section file.
        std::ofstream(dir / "sections" / "Extra.json") << R"({
  "root": {
    "components": [{"type": "ExtraSection"}],
    "children": [
      {"name": "Title", "position": [0, 425], "components": [{"type": "Label", "fields": {"text": "Extra", "fontSize": 48}}]}
    ]
  }
})";
        // 2. Its include under "Sections" and 3. its menu button, in the menu scene.
        Json scene;
        std::ifstream(dir / "scenes" / "Categories.json") >> scene;
        Json* sections = nullptr;
        Json* menu = nullptr;
        for (Json& o : scene["objects"]) {
            if (o["name"] == "Sections") sections = &o;
            if (o["name"] == "SideMenu") menu = &o;
        }
        ASSERT_TRUE(sections && menu);
        (*sections)["children"].push_back(
            Json::parse(R"({"name": "Extra", "active": false, "include": "sections/Extra.json"})"));
        child_named(*menu, "Grid")["children"].push_back(Json::parse(R"(
            {"name": "ExtraButton", "template": "side_menu_button", "position": [0, -910, 0],
             "set": {"SideMenuButton.section": {"ref": "Sections/Extra"}, "Label/LocalizedLabel.key": "menu_extra"}})"));
        std::ofstream(dir / "scenes" / "Categories.json") << scene.dump(2);

        // 4. The button's text, in both languages.
        std::ofstream(dir / "localization.csv", std::ios::app) << "menu_extra,Extra,Дополнительно\n";
        // 5. The folder's install registers its class (game::install runs the real ones).
        install_more = [](platform::Runtime& rt) { rt.registry().add<ExtraSection>("ExtraSection"); };
        layout_dir = dir.string();
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
    void TearDown() override { fs::remove_all(dir); }
    platform::Color ColorOf(const char* path) const { return At(path)->get_component<ui::Widget>()->color(); }

    fs::path dir;
};

TEST_F(AddingASection, IsBuiltAndOpenedFromTheSideMenu) {
    SceneObject* extra = At("Sections/Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(extra->active_self());
    EXPECT_EQ(LabelText(At("Sections/Extra/Title")), "Extra");
    EXPECT_EQ(LabelText(At("SideMenu/Grid/ExtraButton/Label")), "Extra");
    auto* menu = At("SideMenu")->get_component<SideMenuNavigation>();
    ASSERT_EQ(menu->parts.size(), 8u);
    EXPECT_EQ(menu->parts.back(), extra);

    Tap(At("SideMenu/Grid/ExtraButton"));
    Run(0.35);
    EXPECT_TRUE(extra->active_self());
    EXPECT_EQ(extra->get_component<ExtraSection>()->activations, 1);
    EXPECT_FALSE(At("Sections/Home")->active_self());
    EXPECT_TRUE(ColorNear(ColorOf("SideMenu/Grid/ExtraButton"), SideMenuNavigation::kChosenColor));
    EXPECT_TRUE(ColorNear(ColorOf("SideMenu/Grid/HomeButton"), SideMenuNavigation::kRestingColor));
    EXPECT_EQ(audio->played, std::vector<std::string>{"click"});

    // The sections the game starts with keep their handlers and indices.
    menu->homeClickHandler();
    Run(0.35);
    EXPECT_TRUE(At("Sections/Home")->active_self());
    EXPECT_FALSE(extra->active_self());
}

}  // namespace
}  // namespace shell::testing
