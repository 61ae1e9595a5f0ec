// The side menu, the settings and rate modals, and the skin modal.

#include "fixture.h"
#include "shell/api.h"

namespace shell::testing {
namespace {

// Puts every test on a main screen whose session has already finished. The stored user and the
// scripted answers must be in place before Start, because the start asks for them, and two seconds
// of frames let the answers arrive and the overlay fade. The tests then tap objects or call Main's
// static operations, run frames until a slide or colour change is over, and read the outcome from
// the scene, the preferences and the fakes for sound, ads and links. An expectation placed before
// such a run sees the state at the moment of the tap.
class Screens : public ShellTest {
protected:
    void SetUp() override {
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
    // The object must exist and carry a widget, since neither pointer is checked here.
    platform::Color ColorOf(SceneObject* o) const { return o->get_component<ui::Widget>()->color(); }
    // Builds the path from the section's name: "Shop" gives "SideMenu/Grid/ShopButton".
    SceneObject* MenuButton(const char* name) const { return At(std::string("SideMenu/Grid/") + name + "Button"); }
};

// Each name serves twice, as the object "Sections/Shop" and, through MenuButton, as "ShopButton".
// A renamed section must therefore change in both places of the scene, and the bounds 6 and 7 in
// the next test must follow the length of this list.
const char* const kSections[] = {"Home", "Squad", "Inventory", "Shop", "Roulette", "Withdrawals", "Promo"};

// Runs from the last section back to the first because Home is the one shown after the start. A
// first tap on Home would not be a switch; in this order all seven taps are, and Home comes last.
TEST_F(Screens, SideMenuShowsOneSectionAndMarksItsButton) {
    for (int chosen = 6; chosen >= 0; --chosen) {
        SCOPED_TRACE(kSections[chosen]);
        // The fakes add up their calls, so both lists are emptied each round. The count of one
        // request and the single click below then belong to this round's tap.
        ads->clear_calls();
        audio->played.clear();
        Tap(MenuButton(kSections[chosen]));
        Run(0.35);
        for (int i = 0; i < 7; ++i) {
            // Compares every section with the chosen index, so a section left open by the previous
            // round fails as well. With chosen at 3, Shop must be active and the six others not.
            EXPECT_EQ(At(std::string("Sections/") + kSections[i])->active_self(), i == chosen) << kSections[i];
            EXPECT_TRUE(ColorNear(ColorOf(MenuButton(kSections[i])),
                                  i == chosen ? SideMenuNavigation::kChosenColor : SideMenuNavigation::kRestingColor))
                << kSections[i];
        }
        EXPECT_EQ(ads->count("request_balance"), 1u);
        EXPECT_EQ(audio->played, std::vector<std::string>{"click"});
    }
}

// The first tap makes Shop the shown section and is only preparation; its request and click are
// cleared away before the second tap, which is the one under test.
TEST_F(Screens, TapOnTheShownSectionOnlyAsksForTheBalance) {
    Tap(MenuButton("Shop"));
    Run(0.35);
    ads->clear_calls();
    audio->played.clear();
    // Paint a mark on a resting button: a real switch would colour it again.
    MenuButton("Home")->get_component<ui::Widget>()->set_color(RgbColor(0x123456));
    Tap(MenuButton("Shop"));
    Run(0.35);
    EXPECT_TRUE(At("Sections/Shop")->active_self());
    // Exact equality, where the switching test uses ColorNear: nothing may touch the painted
    // button, so its colour must come back unchanged.
    EXPECT_EQ(ColorOf(MenuButton("Home")), RgbColor(0x123456));
    EXPECT_EQ(ads->count("request_balance"), 1u);
    EXPECT_EQ(audio->played, std::vector<std::string>{"click"});
}

// Both buttons made here name Shop as their section, so a handler that looked at the section alone
// would open it. Being a child of the menu is not enough either: the button has to be in the list
// the menu took.
TEST_F(Screens, AMenuButtonOutsideTheMenuOpensNothing) {
    SceneObject& stray = At("Sections")->create_child("StrayButton");
    auto& button = stray.add_component<SideMenuButton>();
    button.section = At("Sections/Shop");
    button.OnClick();
    EXPECT_FALSE(At("Sections/Shop")->active_self());
    // Home must stay open too. A refused click may not close the old section on the way, which
    // would leave the player with none.
    EXPECT_TRUE(At("Sections/Home")->active_self());
    // Below the menu but not one of its buttons (made after the menu took its list).
    SceneObject& late = At("SideMenu")->create_child("LateButton");
    late.add_component<SideMenuButton>().section = At("Sections/Shop");
    late.get_component<SideMenuButton>()->OnClick();
    EXPECT_FALSE(At("Sections/Shop")->active_self());
    // The list is not cleared in this test, so it also holds that the start itself played no
    // sound.
    EXPECT_TRUE(audio->played.empty());
}

TEST_F(Screens, SideMenuColumnIsLaidOutShortlyAfterStart) {
    // Scramble the column, then let a new main screen lay it out again.
    ASSERT_TRUE(runtime->load_scene(0));
    // A single frame, because the scramble has to come before the delayed layout. The 0.2 s
    // afterwards give the layout time to move the child at index 3 from (500, 500) back to its
    // place.
    Step();
    SceneObject* grid = Tagged("side_menu_grid");
    grid->child(3)->set_local_position({500, 500, 0});
    Run(0.2);
    EXPECT_EQ(grid->child(3)->local_position(), (platform::Vec3{0, -390, 0}));
}

// Filling the list gives it a value just as a pick does, and the two must stay apart: a fill
// stores nothing, while a pick changes Main::current_quality, the stored key and the label
// together.
TEST_F(Screens, QualityListFillsWithoutStoringAndStoresThePlayersPick) {
    auto* list = At("SettingsModal/QualityList")->get_component<ui::PopupList>();
    EXPECT_EQ(list->items(), (std::vector<std::string>{"100%", "70%", "30%"}));
    EXPECT_EQ(list->value(), "100%");
    EXPECT_FALSE(prefs->HasKey("current_quality"));
    EXPECT_EQ(Main::current_quality, "100%");
    // Index 1 of the three items is "70%".
    list->pick(1);
    EXPECT_EQ(Main::current_quality, "70%");
    EXPECT_EQ(prefs->GetString("current_quality", ""), "70%");
    EXPECT_EQ(LabelText(At("SettingsModal/QualityList/Label")), "70%");
    // Filling it again later changes its value to the stored one, and still stores nothing.
    ASSERT_TRUE(prefs->DeleteKey("current_quality"));
    // With the key deleted, Refresh falls back to "100%" for the list. Main::current_quality keeps
    // the "70%" of the pick, which shows that a fill does not pass through the code that handles
    // the player's choice.
    At("SettingsModal/QualityList")->get_component<QualitySelection>()->Refresh();
    EXPECT_EQ(list->value(), "100%");
    EXPECT_FALSE(prefs->HasKey("current_quality"));
    EXPECT_EQ(Main::current_quality, "70%");
}

// SetUp has already started a main screen without this key, so the scene is loaded again to have
// it read. "50%" then stands as the list's value although it is not among the items, and it is
// neither added to them nor replaced by "100%".
TEST_F(Screens, StoredQualityOutsideTheListIsKeptAsItIs) {
    ASSERT_TRUE(prefs->SetString("current_quality", "50%"));
    ASSERT_TRUE(runtime->load_scene(0));
    Run(0.5);
    auto* list = At("SettingsModal/QualityList")->get_component<ui::PopupList>();
    EXPECT_EQ(list->items(), (std::vector<std::string>{"100%", "70%", "30%"}));
    EXPECT_EQ(list->value(), "50%");
    EXPECT_EQ(Main::current_quality, "50%");
    EXPECT_EQ(prefs->GetString("current_quality", ""), "50%");
}

// Follows the modal both ways. It shares Main::fade with the other modals, so the alpha must reach
// 0.7 when it is in and return to 0 when it is out.
TEST_F(Screens, SettingsModalSlidesInAndItsCloseRedrawsTheBalance) {
    audio->played.clear();
    Tap(At("TopBar/SettingsButton"));
    Run(0.45);
    EXPECT_EQ(audio->played, std::vector<std::string>{"click"});
    EXPECT_EQ(At("SettingsModal")->local_position(), (platform::Vec3{0, 0, 0}));
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);
    EXPECT_EQ(LabelText(Tagged("balance")), "$ 12.50");
    // The player picks Russian in the modal; closing it shows the balance in roubles.
    ASSERT_TRUE(ui::set_language(*runtime, "Русский"));
    Tap(At("SettingsModal/CloseButton"));
    Run(0.45);
    EXPECT_EQ(At("SettingsModal")->local_position(), (platform::Vec3{0, -1000, 0}));
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
    // 12.50 dollars at a rate of 75 are 937.50 roubles, written with the decimal comma of the
    // Russian format.
    EXPECT_EQ(LabelText(Tagged("balance")), "937,50 RUB");
    EXPECT_EQ(LabelText(At("SettingsModal/CloseButton/Label")), "Закрыть");
}

// The sound switch: off is stored and silences every sound at once; on again plays the
// click that says so. Nothing is stored until the player changes something.
TEST_F(Screens, SoundSwitchStoresTheChoiceAndNoSoundPlaysWhenOff) {
    EXPECT_FALSE(prefs->HasKey(SoundSettings::kSoundOnKey));
    EXPECT_FALSE(prefs->HasKey(SoundSettings::kVolumeKey));
    EXPECT_EQ(LabelText(At("SettingsModal/SoundToggle/Label")), "On");
    audio->played.clear();
    Tap(At("SettingsModal/SoundToggle"));
    // The default of -1 tells a stored 0 from a missing key; with 0 as the default this line would
    // pass even if nothing had been stored.
    EXPECT_EQ(prefs->GetInt(SoundSettings::kSoundOnKey, -1), 0);
    EXPECT_TRUE(audio->muted());
    EXPECT_EQ(LabelText(At("SettingsModal/SoundToggle/Label")), "Off");
    Tap(At("TopBar/SettingsButton"));  // its click is not heard
    Run(0.5);
    // Covers two taps, since the list was last cleared before the switch was turned off: neither
    // that tap nor the one on the settings button may be heard.
    EXPECT_TRUE(audio->played.empty());

    Tap(At("SettingsModal/SoundToggle"));
    EXPECT_EQ(prefs->GetInt(SoundSettings::kSoundOnKey, -1), 1);
    EXPECT_FALSE(audio->muted());
    // Exactly one click: the sounds dropped while the switch was off are not played later.
    EXPECT_EQ(audio->played, std::vector<std::string>{"click"});
    SetLanguage("Русский");
    ASSERT_TRUE(ui::set_language(*runtime, "Русский"));
    // The label follows the language without another tap on the switch.
    EXPECT_EQ(LabelText(At("SettingsModal/SoundToggle/Label")), "Вкл.");
}

TEST_F(Screens, VolumeSliderStoresTheVolumeAndTheStoredChoiceHoldsAtTheNextStart) {
    auto* slider = At("SettingsModal/VolumeSlider")->get_component<ui::Slider>();
    EXPECT_FLOAT_EQ(slider->value(), 1);
    slider->set_value(0.5f);
    // The slider runs from 0 to 1, but the volume is stored as a whole percentage: 0.5 becomes 50,
    // and further down a stored 30 comes back as 0.3.
    EXPECT_EQ(prefs->GetInt(SoundSettings::kVolumeKey, -1), 50);
    EXPECT_FLOAT_EQ(audio->volume(), 0.5f);
    // Zero is as silent as off.
    slider->set_value(0);
    // The switch is still on here, so the silence of the next tap comes from the zero volume
    // alone.
    audio->played.clear();
    Tap(At("TopBar/SettingsButton"));
    EXPECT_TRUE(audio->played.empty());

    // Stored off at 30%: the next start gives the player both before any sound.
    ASSERT_TRUE(prefs->SetMany({{SoundSettings::kSoundOnKey, 0}, {SoundSettings::kVolumeKey, 30}}));
    // The audio fake outlives the scene. It is set to the opposite of the stored choice, so that
    // muted and 0.3 can only come from the new start reading the preferences.
    audio->set_muted(false);
    audio->set_volume(1);
    ASSERT_TRUE(runtime->load_scene(0));
    Run(0.5);
    EXPECT_TRUE(audio->muted());
    EXPECT_FLOAT_EQ(audio->volume(), 0.3f);
    EXPECT_FLOAT_EQ(At("SettingsModal/VolumeSlider")->get_component<ui::Slider>()->value(), 0.3f);
    EXPECT_EQ(LabelText(At("SettingsModal/SoundToggle/Label")), "Off");
    // Placing the slider at its stored position during the start must not change the stored
    // number.
    EXPECT_EQ(prefs->GetInt(SoundSettings::kVolumeKey, -1), 30);
}

// The fifth star turns all five gold, so the tap on the third has to take stars 4 and 5 back to
// grey. A handler that only added gold would leave five.
TEST_F(Screens, ThirdStarAfterTheFifthLeavesThreeGold) {
    Tap(At("Modals/RateModal/Stars/Star5"));
    Run(0.3);
    Tap(At("Modals/RateModal/Stars/Star3"));
    Run(0.3);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(ColorNear(ColorOf(At("Modals/RateModal/Stars/Star" + std::to_string(i))),
                              i <= 3 ? StarsRateHandler::kGold : StarsRateHandler::kGrey))
            << i;
}

TEST_F(Screens, RateButtonRemembersThatThePlayerWentToTheStore) {
    EXPECT_EQ(prefs->GetInt("app_rated", 0), 0);
    Tap(At("Modals/RateModal/RateButton"));
    EXPECT_EQ(prefs->GetInt("app_rated", 0), 1);
    EXPECT_EQ(urls->opened, std::vector<std::string>{StoreSettings::storeUrl});
}

// A machine without a browser: the player is shown the address to open instead of nothing.
TEST_F(Screens, AStorePageThatCannotBeOpenedShowsItsAddress) {
    // Answers every address with an error, as a system would that has no program to open it.
    struct NoBrowser final : platform::system::UrlOpener {
        platform::Status open(std::string_view) override { return platform::make_error("cannot start xdg-open"); }
    };
    for (const char* language : {"English", "Русский"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        // Replaced before the tap, so the button's handler finds the failing opener when it asks
        // for the service.
        harness->services().set<platform::system::UrlOpener>(std::make_shared<NoBrowser>());
        Tap(At("Modals/RateModal/RateButton"));
        Run(0.5);
        SceneObject* panel = ErrorsHandler::errorNotification.get();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->local_position(), kNotificationShown);
        EXPECT_EQ(LabelText(panel->find_child("Label")),
                  std::string(std::string(language) == "English" ? "Open in a browser: " : "Откройте в браузере: ") +
                      StoreSettings::storeUrl);
        // Waits out the notice's own time and its slide. The panel is then parked before the
        // second language begins, so its shown position there comes from the new tap.
        Run(Platform::kUrlNoticeSeconds + 0.5);
        EXPECT_EQ(panel->local_position(), kNotificationParked);
    }
}

// One sample skin for all modal tests; only the category varies. The price is text with a decimal
// point, "12.5", and is expected on screen as "$ 12.50".
Inventory::InventoryItemSkin Skin(Inventory::CategoryEnum category) {
    Inventory::InventoryItemSkin skin;
    skin.ID = "17";
    skin.Name_en = "AK-47 | Redline";
    skin.Name_ru = "AK-47 | Красная линия";
    skin.Price = "12.5";
    skin.Quality = "Field-Tested";
    skin.Rarity = "legendary";
    skin.Type = "AK-47";
    skin.set_Category(category);
    return skin;
}

TEST_F(Screens, SkinModalShowsTheSkin) {
    using C = Inventory::CategoryEnum;
    SetLanguage("English");
    struct Case {
        C category;
        const char* type;
    };
    // Searches below the modal itself, because the sections may hold objects of the same names.
    auto InModal = [](const char* name) { return Main::universalSkinModal.get()->find_child(name); };
    // The second skin is shown while the first is still open. Its round therefore also checks that
    // the modal replaces old content: the StatTrak type text must take the place of the plain
    // "AK-47".
    for (Case c : {Case{C::Normal, "AK-47"}, Case{C::StatTrak, "[D1740A]StatTrak [-]AK-47"}}) {
        SCOPED_TRACE(c.type);
        Main::ShowSkinModal(Skin(c.category), picture(30, 20), [] {});
        Run(0.45);
        EXPECT_EQ(LabelText(InModal("type")), c.type);
        EXPECT_EQ(LabelText(InModal("title")), "AK-47 | Redline");
        EXPECT_EQ(LabelText(InModal("quality")), "Field-Tested");
        EXPECT_EQ(LabelText(InModal("price")), "$ 12.50");
        EXPECT_TRUE(ColorNear(ColorOf(InModal("panelSprite")), RgbColor(0xD32CE6)));
        EXPECT_TRUE(ColorNear(ColorOf(InModal("blurFade")), RgbColor(0xD32CE6, 75)));
        // One child even in the second round: the picture of the skin shown before has to be gone
        // when the new one is put in.
        ASSERT_EQ(InModal("Container")->child_count(), 1u);
        EXPECT_EQ(InModal("Container")->child(0)->get_component<ui::TextureWidget>()->depth(), 12);
        EXPECT_EQ(Main::universalSkinModal.get()->local_position(), Main::kSkinModalShown);
        EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);
    }
}

// Grid cells of the sections come before the modals in the hierarchy and hold labels of the
// same names; the modal fills its own, and the cells keep theirs.
TEST_F(Screens, SkinModalFillsItsOwnPartsWhenCellsOfTheSameNamesExist) {
    SetLanguage("English");
    SceneObject& cell = At("Sections/Inventory")->create_child("skin_item");
    for (const char* name : {"price", "title", "type", "quality"})
        cell.create_child(name).add_component<ui::Label>().set_text("cell");
    for (const char* name : {"Container", "panelSprite", "blurFade"})
        cell.create_child(name).add_component<ui::Sprite>().set_color(RgbColor(0x123456));
    // Gives the cell's Container a picture of its own. If the modal emptied or filled the wrong
    // container, one of the two counts below would no longer be 1.
    cell.find_child("Container")->create_child("Texture").add_component<ui::TextureWidget>();

    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(30, 20), [] {});
    Run(0.45);
    SceneObject* modal = Main::universalSkinModal.get();
    EXPECT_EQ(LabelText(modal->find_child("price")), "$ 12.50");
    EXPECT_EQ(LabelText(modal->find_child("title")), "AK-47 | Redline");
    EXPECT_EQ(LabelText(modal->find_child("type")), "AK-47");
    EXPECT_EQ(LabelText(modal->find_child("quality")), "Field-Tested");
    EXPECT_EQ(modal->find_child("Container")->child_count(), 1u);
    EXPECT_TRUE(ColorNear(ColorOf(modal->find_child("panelSprite")), RgbColor(0xD32CE6)));
    for (const char* name : {"price", "title", "type", "quality"}) EXPECT_EQ(LabelText(cell.find_child(name)), "cell");
    EXPECT_EQ(cell.find_child("Container")->child_count(), 1u);
    EXPECT_TRUE(ColorNear(ColorOf(cell.find_child("panelSprite")), RgbColor(0x123456)));
    EXPECT_TRUE(ColorNear(ColorOf(cell.find_child("blurFade")), RgbColor(0x123456)));
}

TEST_F(Screens, SellButtonRunsOnlyTheLatestActionAndClosesTheModal) {
    int first = 0, second = 0;
    // Shown twice without a sale in between. The second action must replace the first; if actions
    // were added up, one tap would sell both skins.
    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(), [&] { ++first; });
    Run(0.35);
    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(), [&] { ++second; });
    Run(0.35);
    // Drops whatever was played up to here, so the single "clickOut" belongs to the sell button.
    audio->played.clear();
    Tap(Main::universalSkinModal.get()->find_child("buttons/sellButton"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(audio->played, std::vector<std::string>{"clickOut"});
    Run(0.35);
    EXPECT_EQ(Main::universalSkinModal.get()->local_position(), Main::kSkinModalParked);
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);
}

TEST_F(Screens, ClosingTheSkinModalOpensThePendingRateModal) {
    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(), [] {});
    Run(0.35);
    // Set while the skin modal is open, because closing it is the moment at which the flag is
    // looked at.
    CommonCaseData::rateModalWillOpenSoon = true;
    Tap(Main::universalSkinModal.get()->find_child("buttons/closeButton"));
    // The rate modal waits until the skin modal is out: never both on the way at once.
    for (int frame = 0; frame < 60; ++frame) {
        // Steps frame by frame, as a check after the whole run would miss an overlap in the
        // middle. While the skin modal is anywhere but at its parked position, the rate modal must
        // still be parked.
        Step();
        if (Main::universalSkinModal.get()->local_position() != Main::kSkinModalParked) {
            ASSERT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalParked) << "frame " << frame;
        }
    }
    Run(0.45);
    EXPECT_EQ(Main::universalSkinModal.get()->local_position(), Main::kSkinModalParked);
    EXPECT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalShown);
    // The fade has to end dark again: the skin modal's closing brightens it, and the rate modal
    // needs it at 0.7.
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0.7f);

    Tap(At("Modals/RateModal/CloseButton"));
    // Read before any further run, so the flag is cleared by the tap and not at the end of the
    // slide. Left set, it would bring the rate modal back after the next skin.
    EXPECT_FALSE(CommonCaseData::rateModalWillOpenSoon);
    Run(0.45);
    EXPECT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalParked);
    EXPECT_FLOAT_EQ(SpriteAlpha(Main::fade), 0);

    // Without the flag the skin modal closes alone.
    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(), [] {});
    Run(0.35);
    Main::CloseSkinModal();
    Run(0.45);
    EXPECT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalParked);
}

// Escape closes the topmost modal: the skin modal, then the rate modal it opened, then the
// settings; with every modal parked off screen it does nothing.
TEST_F(Screens, EscapeClosesTheTopmostModalOneAtATime) {
    Main::ShowSkinModal(Skin(Inventory::CategoryEnum::Normal), picture(), [] {});
    Run(0.35);
    CommonCaseData::rateModalWillOpenSoon = true;
    // The result tells whether a modal took the key: true here, false on the last line, where all
    // three are parked.
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(0.7);  // the skin modal's slide out, then the rate modal's in
    EXPECT_EQ(Main::universalSkinModal.get()->local_position(), Main::kSkinModalParked);
    EXPECT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalShown);
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(0.45);
    EXPECT_EQ(Main::rateModal.get()->local_position(), Main::kRateModalParked);
    // Escape has to clear the flag just as the close button does.
    EXPECT_FALSE(CommonCaseData::rateModalWillOpenSoon);

    Tap(At("TopBar/SettingsButton"));
    Run(0.45);
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(0.45);
    EXPECT_EQ(At("SettingsModal")->local_position(), (platform::Vec3{0, -1000, 0}));
    EXPECT_FALSE(ui::press_key(*runtime, ui::Key::Escape));
}

}  // namespace
}  // namespace shell::testing
