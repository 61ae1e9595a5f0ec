#pragma once
// The quiz scene "Game": the couple of slides with the two guess buttons under it, the reveal
// of the hidden price, the score and best-score labels, the events sent to the server, the
// lose menu with its timed continue offer, the win menu, and the buttons that leave.
//
// States: Forming (slides filled, buttons growing) -> Waiting (buttons at size 1) ->
// Revealing (buttons at 0, price counting up) -> Right (point, mark, next couple: Forming) or
// Wrong (mark) -> Lost (lose menu; a granted continue goes back to Forming). Won: the win
// menu, when no full batch is left.
//
// The statics of MainInGame refer to the loaded quiz scene through handles: they read
// nullptr once the scene is gone, and every static operation then does nothing.

#include <string>

#include "platform/core/task.h"
#include "platform/core/texture.h"
#include "platform/scene/scene.h"
#include "shell/platform_access.h"

namespace platform::ui { class Label; }

namespace quiz {

class FillSlideWithData;

class MainInGame : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The controller of the loaded quiz scene; nullptr while none is.
    static inline MainInGame* instance = nullptr;
    static inline int current_score = 0;
    // Set when the player leaves the run (a back button, Esc): from then on a guess, a
    // reveal's end or a batch that arrives late changes nothing.
    static inline bool leaving = false;
    static inline int best_score = 0;
    static inline shell::Sound guessed_true_audio, guessed_false_audio, click_audio;
    static inline platform::ObjectHandle currentScoreLabel, bestScoreLabel, loseMenuTitle, win_menu, fade,
        lose_menu, progress_bar, gainedExpLabel, gainedMoneyLabel;
    // The picture of the last down slide and the address it came from. The next top slide
    // shows it only when its own address is the same.
    static inline platform::TexturePtr guessed_slide_reusable_texture;
    static inline std::string guessed_slide_reusable_url;

    // Layout fields.
    std::string guessed_true_audio_public, guessed_false_audio_public, click_audio_public;
    FillSlideWithData* topSlide = nullptr;
    FillSlideWithData* downSlide = nullptr;
    platform::ui::Label* topSlideHintLabel = nullptr;
    platform::ui::Label* downSlideHintLabel = nullptr;

    // Where the menus rest off-screen and where they come to.
    static constexpr platform::Vec3 kLoseMenuParked{0, 1100, 0};
    static constexpr platform::Vec3 kMenuShown{0, 0, 0};
    static constexpr float kBarWidth = 500, kBarHeight = 125;

    void on_created() override;
    void on_activated() override;
    void on_destroyed() override;

    // First-couple forming: the top slide from position 0, the down slide from 1, then the
    // guess buttons grow.
    platform::Task<void> LoadSlidesSync();

    static void IncreaseScore();
    static void ShowLoseMenu(platform::SceneObject& mark);
    static void ShowWinMenu();
    // Activates the quiz dimmer and fades it to opaque over 0.8 s.
    static void FadeScreen();
    static void DecreaseProgressBar();
    static void RestoreProgressBar();
    // Enables the rewarded-ad button only while the lose menu's offer runs.
    static void EnableRewardedAdButton();
    static void DisableRewardedAdButton();
    // Whether the rewarded-ad button is enabled (false without one).
    static bool RewardedAdButtonEnabled();

    // The continue offer of the lose menu: Running from the lose menu's arrival while the
    // bar shrinks (the only time the rewarded-ad button is enabled), Showing from the tap
    // that showed the advertisement to its dismissal (the only dismissal that grants the
    // continue), None otherwise.
    enum class ContinueOffer { None, Running, Showing };
    static inline ContinueOffer continue_offer = ContinueOffer::None;
    // The tap on the continue showed the advertisement: the offer stops, the button is off.
    static void ContinueOfferTaken();
    // The win or the lose menu is up: the guess buttons stay at size 0 and take no tap.
    static inline bool end_menu_shown = false;

    platform::Task<void> ShowCurrentScoreAnimated();

private:
    bool opened_ = false;
};

// On each guess button ("button_more" and "button_less"; which one is read from the tag).
class GuessClick : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    static constexpr double animation_duration = 0.6;
    // How long the next couple waits for a batch still being fetched.
    static constexpr double kPrefetchWaitSeconds = 10;

    platform::ObjectHandle button_more, button_less, bottom_num, true_symbol, false_symbol;

    // Layout fields.
    platform::SceneObject* current_score = nullptr;
    FillSlideWithData* topSlide = nullptr;
    FillSlideWithData* downSlide = nullptr;

    void on_activated() override;
    void OnClick();
    void on_tapped() override { OnClick(); }

    // After the rewarded placement was dismissed: the lose menu leaves and the run goes on.
    void ContinueGame();
    void ScaleUpButtons();

    // Next-couple forming: shifts the couple by one slide; prefetches the next batch when
    // the current one is used up.
    platform::Task<void> LoadSlidesSync();

    // The guess event; the guess (from its tap, through the reveal) ends with its answer.
    static platform::Task<void> PublishGuessEvent(bool guessed);
    static platform::Task<void> PublishContinueEvent();

private:
    bool opened_ = false;
    platform::Task<void> ShowHiddenNum();
    void GuessedTrue();
    void GuessedFalse();
    void ScaleDownCurrentScore();
    void CreateNewCouple();
    void InitCoupleForming();
    void DisableFadeAfterVideo();
    void SetButtonsScale(float scale, double duration);
};

// The back buttons of the end menus: dim, then the menu scene 0.4 s later.
class BackToMenu : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    platform::ObjectHandle fade;
    void on_activated() override;
    void OnClick();
    void LoadMenu();
};

// The play-again buttons: the menu scene starts a new run at once.
class ReloadLevel : public platform::Component {
public:
    void OnClick();
};

}  // namespace quiz
