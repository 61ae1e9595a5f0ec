/*
 * Handles the taps and stored choices of the main screen's small components: menu sections, image
 * quality, sound, the settings and rate modals, restart and the quiz selector. Handlers usually
 * play a click, change the scene through tweens or activation, and leave the dimmer and balance to
 * Main. Quality and sound live in the preferences; the sound code reads them back after each
 * write, so the player and the button follow the store and not a second copy. Missing objects are
 * skipped or logged, so an incomplete layout loses a feature without stopping the rest.
 */
#include "shell/screens.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_player.h"
#include "platform/format/format.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace shell {

namespace ui = platform::ui;
using platform::SceneObject;

// --- side menu --------------------------------------------------------------------------

void SideMenuNavigation::on_created() {
    // One filled list is enough to skip the search, so a layout that lists its own menu has to
    // supply both lists in matching order.
    if (!parts.empty() || !buttons.empty()) return;  // the layout lists them itself
    for (SideMenuButton* button : object().get_components_in_children<SideMenuButton>()) {
        // Button and section are added together, even when the section is null. Skipping a null
        // would shift later sections against their buttons; OpenPart checks for null instead.
        buttons.push_back(&button->object());
        parts.push_back(button->section);
        if (!button->section) log().warn("side menu: the button \"{}\" names no section", button->object().path());
    }
}

// Turns a button into its menu index by comparing object addresses, so two buttons with the same
// name are still told apart. The third listed button gives index 2 and opens parts[2].
void SideMenuNavigation::Open(const SideMenuButton& button) {
    auto it = std::find(buttons.begin(), buttons.end(), &button.object());
    if (it == buttons.end()) {
        log().warn("side menu: \"{}\" is not one of its buttons", button.object().path());
        return;
    }
    OpenPart(static_cast<int>(it - buttons.begin()));
}

// Climbs from the parent towards the root and stops at the nearest menu, so a button may sit at
// any depth below it.
void SideMenuButton::OnClick() {
    for (SceneObject* o = object().parent(); o; o = o->parent())
        if (auto* menu = o->get_component<SideMenuNavigation>()) {
            menu->Open(*this);
            return;
        }
    log().warn("side menu: the button \"{}\" is not below a side menu", object().path());
}

// Every call plays the click and asks for the balance, even for an unknown index or a section that
// is already open. Only the switch itself depends on the index being valid, the section being
// non-null and not yet active.
void SideMenuNavigation::OpenPart(int index) {
    Main::clickAudio.Play();
    const bool known = index >= 0 && std::size_t(index) < parts.size();
    if (!known) log().warn("side menu: no section {}", index);
    if (known && parts[index] && !parts[index]->active_self()) {
        // Hiding all the sections before showing the chosen one leaves a single listed section
        // active, whichever was open before.
        for (SceneObject* part : parts)
            if (part) part->set_active(false);
        parts[index]->set_active(true);
        for (SceneObject* button : buttons)
            if (button) {
                ui::tween_color(*button, kRestingColor, 0.3);
                UtilsCommon::ColorTextFor(button->find_child("Label"), kRestingColor);
            }
        // Replaces the resting-colour tween just started on the chosen button; its text
        // turns dark to read on the light chosen colour.
        if (std::size_t(index) < buttons.size() && buttons[index]) {
            ui::tween_color(*buttons[index], kChosenColor, 0.3);
            UtilsCommon::ColorTextFor(buttons[index]->find_child("Label"), kChosenColor);
        }
    }
    Platform::SdkRequestBalance();
}

const platform::LayoutNeeds ScreenFillerResize::layout_needs = {platform::needs::tagged<ui::Grid>("side_menu_grid")};

// The layout pass is delayed a little and not run at once. If it cannot be scheduled, the column
// keeps the arrangement it has.
void ScreenFillerResize::on_first_frame() {
    if (auto scheduled = invoke(&ScreenFillerResize::CorrectFillerSize, 0.1); !scheduled) log().warn("side menu: {}", scheduled.error());
}

// Runs only in scene 0, the one ReOpenApp loads as the main screen; elsewhere it returns silently,
// since no menu grid is expected there.
void ScreenFillerResize::CorrectFillerSize() {
    platform::Scene& scene = object().scene();
    if (scene.build_index() != 0) return;
    SceneObject* grid_object = scene.find_by_tag("side_menu_grid");
    if (auto* grid = platform::component_of<ui::Grid>(grid_object))
        grid->reposition();
    else
        log().warn("side menu: no grid tagged \"side_menu_grid\"");
}

// --- settings modal -------------------------------------------------------------------

namespace {
// The list's own "Label" child, when the layout gives it one, shows the chosen entry.
void show_choice(ui::PopupList& list) {
    SceneObject* label_object = list.object().find_child("Label");
    if (auto* label = platform::component_of<ui::Label>(label_object)) label->set_text(list.value());
}
}  // namespace

const platform::LayoutNeeds QualitySelection::layout_needs = {platform::needs::self<ui::PopupList>()};

void QualitySelection::on_created() {
    mList = object().get_component<ui::PopupList>();
    Refresh();
}

// Rebuilds the entries from Main::qualities and selects the stored one, or "100%" when nothing is
// stored. With no list or no qualities it leaves everything untouched, so it can be called again
// once the qualities are known.
void QualitySelection::Refresh() {
    if (!mList || Main::qualities.empty()) return;
    // Filling the list stores nothing, also when it runs again after the first frame has
    // added the change action.
    filling_ = true;
    mList->clear_items();
    for (const auto& quality : Main::qualities) mList->add_item(quality);
    mList->set_value(Platform::GetString("current_quality", "100%"));
    filling_ = false;
    show_choice(*mList);
}

// The change action is added after on_created has filled the list, so the first fill cannot reach
// it. Later fills are held off by filling_.
void QualitySelection::on_first_frame() {
    if (!mList) return;
    // The list is on this component's object: the action never outlives the component.
    mList->on_change.push_back([this](ui::PopupList& list) {
        if (filling_) return;
        show_choice(list);
        // The quality in memory changes before the write, so the choice holds for this session
        // even when storing it fails.
        Main::current_quality = list.value();
        if (auto saved = Platform::SetString("current_quality", list.value()); !saved)
            Platform::log().warn("quality not stored: {}", saved.error());
    });
}

// --- sound settings ---------------------------------------------------------------------

const platform::LayoutNeeds SoundSettings::layout_needs = {
    platform::needs::child<ui::Button>("SoundToggle"),
    platform::needs::child<ui::LocalizedLabel>("SoundToggle/Label"),
    platform::needs::child<ui::Slider>("VolumeSlider"),
};

bool SoundSettings::SoundOn() { return Platform::GetInt(kSoundOnKey, 1) != 0; }

// Clamping guards against a stored value outside the range: 250 reads as 100 and -5 as 0.
int SoundSettings::Volume() { return std::clamp(Platform::GetInt(kVolumeKey, 100), 0, 100); }

// Reads only the preferences, never the slider or the button, so a change must be stored before
// this is called. Volume 70 reaches the player as 0.7. Mute and volume are set separately, so
// switching sound off keeps the chosen volume.
void SoundSettings::ApplyStored() {
    platform::Runtime* runtime = Platform::runtime();
    auto* audio = runtime ? runtime->services().get<platform::audio::AudioPlayer>() : nullptr;
    if (!audio) return;
    audio->set_muted(!SoundOn());
    audio->set_volume(float(Volume()) / 100.0f);
}

// The player gets the stored choice first, so it takes effect even when the modal's layout has no
// slider. The slider is then given its steps and set to the same volume.
void SoundSettings::on_created() {
    ApplyStored();
    if (SceneObject* o = object().find_child("VolumeSlider"))
        if (auto* slider = o->get_component<ui::Slider>()) {
            slider->set_number_of_steps(kVolumeSteps);
            slider->set_value(float(Volume()) / 100.0f);
        }
    Show();
}

// The label receives a localization key and not finished text. Each part is optional except the
// toggle itself, without which there is nothing to show.
void SoundSettings::Show() {
    SceneObject* toggle = object().find_child("SoundToggle");
    if (!toggle) return;
    const bool on = SoundOn();
    if (SceneObject* label = toggle->find_child("Label"))
        if (auto* text = label->get_component<ui::LocalizedLabel>()) text->set_key(on ? "sound_on" : "sound_off");
    // On: green; off: the plain grey of the close button.
    if (auto* plate = toggle->get_component<ui::Sprite>())
        plate->set_color(on ? platform::Color{0.12f, 0.48f, 0.2f, 1} : platform::Color{0.29f, 0.33f, 0.44f, 1});
}

// Flips the stored value, writes it, then lets ApplyStored and Show read it again. If the write
// fails, sound and button follow whatever the store still returns.
void SoundSettings::ToggleSound() {
    const bool on = !SoundOn();
    if (auto saved = Platform::SetInt(kSoundOnKey, on ? 1 : 0); !saved)
        Platform::log().warn("sound switch not stored: {}", saved.error());
    ApplyStored();
    Show();
    // Heard only when it was just switched on: the player hears that it works.
    Main::clickAudio.Play();
}

void SoundSettings::OnVolumeChange() {
    SceneObject* o = object().find_child("VolumeSlider");
    auto* slider = o ? o->get_component<ui::Slider>() : nullptr;
    if (!slider) return;
    // Rounds instead of truncating, because a float product can land just below a whole number:
    // 69.99999 must become 70, not 69.
    int volume = std::clamp(int(std::lround(slider->value() * 100)), 0, 100);
    // The slider's first notification reports the stored value: nothing to store then.
    if (volume == Volume()) return;
    if (auto saved = Platform::SetInt(kVolumeKey, volume); !saved)
        Platform::log().warn("volume not stored: {}", saved.error());
    ApplyStored();
    Main::clickAudio.Play();
}

// Dims the screen and slides the modal to the centre. SettingsClose undoes both, and also
// refreshes the balance; it moves the modal out of view without deactivating it.
void Settings::OnClick() {
    Main::clickAudio.Play();
    Main::FadeScreen(0.7f);
    if (settings_modal) ui::tween_position(*settings_modal, kShown, 0.3);
}

void SettingsClose::OnClick() {
    Main::clickOutAudio.Play();
    Main::UpdateBalance();
    Main::FadeOutScreen();
    if (settings_modal) ui::tween_position(*settings_modal, kParked, 0.3);
}

// --- rate modal -------------------------------------------------------------------------

void StarsRateHandler::ColorStars(int index) {
    // Greys every star first, so choosing fewer stars than before clears the extra ones. Index 2
    // then turns stars 0, 1 and 2 gold; the size check stops the loop when the layout lists fewer
    // than five.
    for (SceneObject* star : stars)
        if (star) ui::tween_color(*star, kGrey, 0.1);
    for (int i = 0; i <= index && std::size_t(i) < stars.size(); ++i)
        if (stars[i]) ui::tween_color(*stars[i], kGold, 0.2);
}

void StarsRateHandler::CloseModal() { Main::HideRateModal(); }

void StarsRateHandler::OpenRateUrl() {
    // The flag is stored before the page opens, and a failed write is only logged: the player
    // still gets to the page.
    if (auto saved = Platform::SetInt("app_rated", 1); !saved) log().warn("app_rated not stored: {}", saved.error());
    Platform::OpenUrl(StoreSettings::storeUrl);
}

void ReOpenApp::OnClick() {
    if (auto loaded = runtime().load_scene(0); !loaded) log().error("restart: {}", loaded.error());
}

// --- quiz category selector ---------------------------------------------------------------

const platform::LayoutNeeds SelectCategory::layout_needs = {platform::needs::tagged<ui::Label>("category_best_label")};

// Starts the rank update without waiting for it, then takes the best score from the user record. A
// missing or unreadable score keeps the previous Main::highscore, which the label then shows.
// Needs currentUser filled, which is why the settings fetch calls it after the user is known.
void SelectCategory::SetHighscoreAndRank() {
    start_task(Main::UpdateRank(true));
    auto best = platform::format::parse_int_invariant(UserControlller::currentUser.Highscore.value_or(""));
    if (best) {
        Main::highscore = *best;
        if (auto saved = Platform::SetInt("highscore", *best); !saved)
            log().warn("highscore not stored: {}", saved.error());
    } else {
        log().warn("best score not read: {}", best.error());
    }
    SceneObject* label_object = object().scene().find_by_tag("category_best_label");
    if (auto* label = platform::component_of<ui::Label>(label_object))
        label->set_text(std::to_string(Main::highscore));
    else
        log().warn("quiz category: no label tagged \"category_best_label\"");
}

void SelectCategory::OnClick() {
    if (!enabled) return;
    Main::clickAudio.Play();
    CategorySelectionHandler();
}

void SelectCategory::CategorySelectionHandler() {
    // Without the quiz nothing would lift the opaque dimmer again, so nothing starts.
    if (!startQuiz) {
        log().warn("quiz category: no quiz to start");
        return;
    }
    // The ad counter and the dimmer are set before the quiz starts, so its first step already
    // finds a new run's counter and a covered screen.
    Main::ads_already_shown = 0;
    Main::FadeScreen(1);
    startQuiz(*this);
}

}  // namespace shell
