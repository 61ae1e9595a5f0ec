#pragma once
// Main: the shell of the main screen. Its static fields are the game's global state (they
// live for the whole run and survive scene switches; the scene references are found again
// each time the main screen is created and read nullptr while another scene is shown).
// Its static operations are the shared screen behaviour every feature calls: the dimming
// fade layer, the loading overlay, the balance and rank displays, the skin and rate modals,
// the credit label.
//
//   Main::ShowLoading();
//   ... request ...
//   Main::HideLoading();
//   Main::UpdateBalance();
//   start_task(Main::UpdateRank(true));

#include <functional>
#include <string>
#include <vector>

#include "platform/core/task.h"
#include "platform/core/texture.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"
#include "shell/platform_access.h"
#include "shell/utils_common.h"

namespace shell {

class Main : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The action of the skin modal's sell button.
    using SellDelegate = std::function<void()>;

    // --- quiz counters -----------------------------------------------------------------
    static inline int totalSlidesAvailable = 0;
    static inline std::vector<int> allSlidesRandom;
    static inline int loadStep = 6;
    static inline int slidesLeftBeforeLoadNext = 1;
    static inline int lastLoadedSlideIndex = 0;
    static inline float lastLoadedNum = 0;
    static inline std::string slidesIdString;
    static inline int lastParsedSlideIndex = 0;
    static inline bool newSlideHasBiggerNum = false;
    static inline bool newSlideHasEqualNum = false;
    static inline int ads_already_shown = 0;
    static inline int highscore = 0;
    static inline bool reloading_flag = false;

    // --- session and settings ----------------------------------------------------------
    // Set when a user has been created: the next SDK balance answer empties the SDK account.
    static inline bool shouldResetVcBalance = false;
    static inline int ad_limit = 0;
    static inline float usdRate = 0;

    // The picture cache, oldest entry first.
    static inline std::vector<UtilsCommon::PreloadedTexture> allPreloadedTextures;

    // --- sounds (copied from the layout fields at creation) ----------------------------
    static inline Sound openCaseAudio, rollAudio, coinAudio, clickAudio, clickInAudio, clickOutAudio;

    // --- scene references --------------------------------------------------------------
    static inline platform::ObjectHandle fade;                // tag "fade"; child "Sprite" is faded
    static inline platform::ObjectHandle loading;             // tag "loading"; child "Sprite" is faded
    static inline platform::ObjectHandle balance;             // tag "balance"
    static inline platform::ObjectHandle qxBalance;           // tag "qx_credit_balance"
    static inline platform::ObjectHandle universalSkinModal;  // tag "universal_skin_modal"
    static inline platform::ObjectHandle rateModal;           // tag "rate_modal"
    static inline platform::ObjectHandle dailyBonusButton;    // tag "daily_bonus_button"
    static inline platform::ObjectHandle go;                  // the object carrying Main

    // --- image quality -----------------------------------------------------------------
    static inline const std::vector<std::string> qualities{"100%", "70%", "30%"};
    static inline const std::vector<std::string> qualities_urls{"/228fx171fdpx2x", "/180fx135fdpx2x",
                                                                "/120fx90fdpx2x"};
    static inline std::string current_quality;

    // --- layout fields: clip names -----------------------------------------------------
    std::string openCaseAudioPublic, rollAudioPublic, coinAudioPublic, clickAudioPublic, clickInAudioPublic,
        clickOutAudioPublic;

    // --- the fade layer and the loading overlay -----------------------------------------
    // Activates the fade layer and fades its "Sprite" to alpha over 0.4 s. The layer's
    // full-screen collider (depth 9: panels at 10 and up stay tappable) takes taps from then on.
    static void FadeScreen(float alpha);
    // Fades the layer's "Sprite" to 0 over 0.3 s; the layer stays active. Its collider lets
    // taps through at once.
    static void FadeOutScreen();
    // Activates the overlay and fades its "Sprite" to 0.7 over 0.4 s. Replaces a running
    // HideLoading fade and with it the deactivation at its end.
    static void ShowLoading();
    // Fades the overlay's "Sprite" to 0 over 0.3 s, then deactivates the overlay.
    static void HideLoading();

    // --- balance and rank ----------------------------------------------------------------
    // Shows currentUser.Balance in the player's money (short form) with a pulse.
    static void UpdateBalance();
    static void ScaleDownBalance();
    // Sets the rank bar from currentUser; with rankChanged also the rank picture and title.
    // Run it as a task of the component that asks for it.
    static platform::Task<void> UpdateRank(bool rankChanged);
    static void GetPreviousColor(platform::SceneObject& sliderForeground);

    // --- skin modal and rate modal -------------------------------------------------------
    static void ShowSkinModal(const Inventory::InventoryItemSkin& skin, platform::TexturePtr skinTexture,
                              SellDelegate sell);
    static void CloseSkinModal();
    void ExtCloseSkinModal() { CloseSkinModal(); }
    static void ShowRateModal();
    static void HideRateModal();

    // --- credits -------------------------------------------------------------------------
    // Shows a changed SDK balance in the credit label and mirrors it to the server.
    static void UpdateQxBalance(int newValue);
    static void UpdateVcBalance(int newBalance);
    static platform::Task<void> UpdateVcBalanceCoroutine(int newBalance);
    void CallUpdateVcBalanceCoroutine(int newBalance) { start_task(UpdateVcBalanceCoroutine(newBalance)); }

    void on_created() override;
    void on_first_frame() override;

    // Positions the modals slide to.
    static constexpr platform::Vec3 kSkinModalShown{-200, 0, 0};
    static constexpr platform::Vec3 kSkinModalParked{-200, 1300, 0};
    static constexpr platform::Vec3 kRateModalShown{-200, 0, 0};
    static constexpr platform::Vec3 kRateModalParked{-200, 1100, 0};

private:
    // The current scene; nullptr before the first one loads.
    static platform::Scene* CurrentScene();
};

// The loading overlay of one screen's request whose last steps (a door's slide, a wheel) run
// only while the screen is shown: a screen left while its request runs must not leave the
// overlay over the rest of the game. The owner calls, in this order:
//
//   cover_.Show();                   // Main::ShowLoading, with the request
//   cover_.AnswerIn(object());       // the request ended: hidden at once if the screen is not shown
//   cover_.Hide();                   // the screen's own step that uncovers it
//   on_deactivated: cover_.Left();   // the screen left after the answer: hidden now
//
// Hide and Left hide only an overlay this cover showed, so a late step of a screen that was
// left never uncovers another screen's request.
class LoadingCover {
public:
    void Show();
    void AnswerIn(const platform::SceneObject& screen);
    void Hide();
    void Left();
    bool shown() const { return state_ != State::Hidden; }

private:
    enum class State { Hidden, Waiting, Answered };
    State state_ = State::Hidden;
};

}  // namespace shell
