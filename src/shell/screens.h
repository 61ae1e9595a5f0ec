#pragma once
// The main screen's small components: the side menu, the settings and rate modals, the
// restart button, and the quiz category selector's part that the session drives.

#include <functional>
#include <vector>

#include "platform/scene/scene.h"

namespace platform::ui { class PopupList; }

namespace shell {

// Switches the seven sections of the main screen.
class SideMenuButton;

// The side menu. Its buttons are SideMenuButtons below its object: when the layout sets
// neither list, `buttons` are their objects in hierarchy order (the menu order) and `parts`
// their sections, taken when the menu is created. A new section is a section include and a
// menu button naming it; the shell does not change.
class SideMenuNavigation : public platform::Component {
public:
    std::vector<platform::SceneObject*> parts;    // section roots, in menu order
    std::vector<platform::SceneObject*> buttons;  // menu buttons, same order

    static inline const platform::Color kRestingColor{52.f / 255, 93.f / 255, 1, 1};   // 345DFF
    static inline const platform::Color kChosenColor{1, 170.f / 255, 0, 1};            // FFAA00

    void on_created() override;
    void OpenPart(int index);
    // The part of a button of this menu (OpenPart with its index); a button the menu does
    // not list is logged and ignored.
    void Open(const SideMenuButton& button);
    // The handlers of the seven sections the game starts with, by their menu index.
    void homeClickHandler() { OpenPart(0); }
    void squadClickHandler() { OpenPart(1); }
    void inventoryClickHandler() { OpenPart(2); }
    void shopClickHandler() { OpenPart(3); }
    void rouletteClickHandler() { OpenPart(4); }
    void withdrawalsClickHandler() { OpenPart(5); }
    void promoClickHandler() { OpenPart(6); }
};

// One button of the side menu, and the section it shows. Its Button's onClick calls OnClick,
// which opens the section through the SideMenuNavigation above it.
class SideMenuButton : public platform::Component {
public:
    platform::SceneObject* section = nullptr;  // the section's root
    void OnClick();
};

// Lays the side menu's column out again shortly after the main screen started.
class ScreenFillerResize : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    void CorrectFillerSize();
    void on_first_frame() override;
};

// The image-quality list of the settings modal.
class QualitySelection : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    platform::ui::PopupList* mList = nullptr;
    void Refresh();
    void on_created() override;
    void on_first_frame() override;

private:
    bool filling_ = false;
};

// The sound switch and the volume slider of the settings modal (on its root: the children
// "SoundToggle", a button whose "Label" child says "On" or "Off", and "VolumeSlider"). The
// choice is kept in the preferences "sound_on" (1 on, 0 off) and "sound_volume" (0..100,
// in steps of ten) and given to the audio player when the menu scene starts and at every
// change; off, no sound plays at all. Nothing stored reads as on at full volume, and the
// scene's start stores nothing.
class SoundSettings : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    static constexpr const char* kSoundOnKey = "sound_on";
    static constexpr const char* kVolumeKey = "sound_volume";
    static constexpr int kVolumeSteps = 11;  // 0, 10, ..., 100

    // The stored choice, given to the audio player now.
    static void ApplyStored();
    static bool SoundOn();
    static int Volume();  // 0..100

    void ToggleSound();
    void OnVolumeChange();
    void on_created() override;

private:
    void Show();
};

class Settings : public platform::Component {
public:
    platform::SceneObject* settings_modal = nullptr;
    static constexpr platform::Vec3 kShown{0, 0, 0};
    void OnClick();
};

class SettingsClose : public platform::Component {
public:
    platform::SceneObject* settings_modal = nullptr;
    static constexpr platform::Vec3 kParked{0, -1000, 0};
    void OnClick();
};

class StarsRateHandler : public platform::Component {
public:
    std::vector<platform::SceneObject*> stars;  // left to right

    static inline const platform::Color kGrey{120.f / 255, 120.f / 255, 120.f / 255, 1};  // 787878
    static inline const platform::Color kGold{1, 190.f / 255, 0, 1};                      // FFBE00

    void OneStarsClickHandler() { ColorStars(0); }
    void TwoStarsClickHandler() { ColorStars(1); }
    void ThreeStarsClickHandler() { ColorStars(2); }
    void FourStarsClickHandler() { ColorStars(3); }
    void FiveStarsClickHandler() { ColorStars(4); }
    void ColorStars(int index);
    void CloseModal();
    void OpenRateUrl();
};

// Restarts the session by loading the main screen again.
class ReOpenApp : public platform::Component {
public:
    void OnClick();
};

// The quiz category object: the session enables it and has it show the rank and the best
// score. Starting a quiz run belongs to the quiz, which installs its step here.
class SelectCategory : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    bool enabled = false;  // taps do nothing until the settings fetch enables it

    // What starts a quiz run after the counters and the dimmer (the quiz sets it).
    static inline std::function<void(SelectCategory&)> startQuiz;

    void SetHighscoreAndRank();
    void OnClick();
    void CategorySelectionHandler();
    void on_tapped() override { OnClick(); }
};

}  // namespace shell
