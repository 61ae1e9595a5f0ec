/*
 * Connects the shell to a runtime and returns its process-wide state to start values. Installing
 * binds the runtime for static callers, then fills that same runtime's registry with component
 * types under string names, each with pointers to the members that layouts and buttons reach by
 * name. The reset is the counterpart for statics, which outlive a scene and would otherwise carry
 * counters, handles and user data into the next session. It also unbinds the runtime, so install
 * must run again before static operations can reach services.
 */
#include "shell/register.h"

#include "shell/api.h"
#include "shell/inventory_records.h"
#include "shell/main_screen.h"
#include "shell/notifications.h"
#include "shell/platform_access.h"
#include "shell/screens.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace shell {

// The strings are the names layouts refer to, while the member pointers follow the C++ code.
// Renaming a member in C++ therefore still works with old layouts as long as its string stays the
// same; changing a string needs the layouts changed with it.
void register_components(platform::ComponentRegistry& r) {
    r.add<Main>("Main")
        .field("openCaseAudioPublic", &Main::openCaseAudioPublic)
        .field("rollAudioPublic", &Main::rollAudioPublic)
        .field("coinAudioPublic", &Main::coinAudioPublic)
        .field("clickAudioPublic", &Main::clickAudioPublic)
        .field("clickInAudioPublic", &Main::clickInAudioPublic)
        .field("clickOutAudioPublic", &Main::clickOutAudioPublic)
        .method("ExtCloseSkinModal", &Main::ExtCloseSkinModal);
    // Neither this type nor the next exposes a field or method: they are driven by their own
    // on_created and on_first_frame hooks, and find each other on the object they share.
    r.add<UserControlller>("UserControlller");
    r.add<GooglePlayServiceSetup>("GooglePlayServiceSetup");
    r.add<GetSettings>("GetSettings").field("check", &GetSettings::check);
    r.add<ErrorsHandler>("ErrorsHandler")
        .method("ShowErrorNotification", &ErrorsHandler::ShowErrorNotification)
        .method("HideErrorNotification", &ErrorsHandler::HideErrorNotification);
    r.add<SuccessHandler>("SuccessHandler")
        .method("ShowNotification", &SuccessHandler::ShowNotification)
        .method("HideNotification", &SuccessHandler::HideNotification);
    r.add<SideMenuNavigation>("SideMenuNavigation")
        .field("parts", &SideMenuNavigation::parts)
        .field("buttons", &SideMenuNavigation::buttons)
        .method("homeClickHandler", &SideMenuNavigation::homeClickHandler)
        .method("squadClickHandler", &SideMenuNavigation::squadClickHandler)
        .method("inventoryClickHandler", &SideMenuNavigation::inventoryClickHandler)
        .method("shopClickHandler", &SideMenuNavigation::shopClickHandler)
        .method("rouletteClickHandler", &SideMenuNavigation::rouletteClickHandler)
        .method("withdrawalsClickHandler", &SideMenuNavigation::withdrawalsClickHandler)
        .method("promoClickHandler", &SideMenuNavigation::promoClickHandler);
    // The section set here is what SideMenuNavigation copies into its parts list when the layout
    // gives that menu no lists of its own.
    r.add<SideMenuButton>("SideMenuButton").field("section", &SideMenuButton::section).method("OnClick", &SideMenuButton::OnClick);
    r.add<ScreenFillerResize>("ScreenFillerResize").method("CorrectFillerSize", &ScreenFillerResize::CorrectFillerSize);
    r.add<QualitySelection>("QualitySelection").method("Refresh", &QualitySelection::Refresh);
    r.add<SoundSettings>("SoundSettings")
        .method("ToggleSound", &SoundSettings::ToggleSound)
        .method("OnVolumeChange", &SoundSettings::OnVolumeChange);
    r.add<Settings>("Settings").field("settings_modal", &Settings::settings_modal).method("OnClick", &Settings::OnClick);
    r.add<SettingsClose>("SettingsClose")
        .field("settings_modal", &SettingsClose::settings_modal)
        .method("OnClick", &SettingsClose::OnClick);
    r.add<StarsRateHandler>("StarsRateHandler")
        .field("stars", &StarsRateHandler::stars)
        .method("OneStarsClickHandler", &StarsRateHandler::OneStarsClickHandler)
        .method("TwoStarsClickHandler", &StarsRateHandler::TwoStarsClickHandler)
        .method("ThreeStarsClickHandler", &StarsRateHandler::ThreeStarsClickHandler)
        .method("FourStarsClickHandler", &StarsRateHandler::FourStarsClickHandler)
        .method("FiveStarsClickHandler", &StarsRateHandler::FiveStarsClickHandler)
        .method("CloseModal", &StarsRateHandler::CloseModal)
        .method("OpenRateUrl", &StarsRateHandler::OpenRateUrl);
    r.add<ReOpenApp>("ReOpenApp").method("OnClick", &ReOpenApp::OnClick);
    // Only the per-object members are listed. startQuiz is a static function installed from code,
    // and CategorySelectionHandler is reached through OnClick, which checks enabled first.
    r.add<SelectCategory>("SelectCategory")
        .field("enabled", &SelectCategory::enabled)
        .method("OnClick", &SelectCategory::OnClick)
        .method("SetHighscoreAndRank", &SelectCategory::SetHighscoreAndRank);
}

void install(platform::Runtime& runtime) {
    Platform::Bind(runtime);
    register_components(runtime.registry());
}

// Touches memory only. Stored preferences such as "userUID", "sound_on" and "highscore" stay, so a
// later session still finds the same identity and choices.
void reset_state() {
    Platform::Unbind();  // clears Platform::runtime_
    // UserControlller::apiUrl caches an address built from this host. It is cleared further down,
    // because resetting the host alone would leave requests going to the old one.
    Api::apiHost = SKINS_API_HOST;
    StoreSettings::storeUrl = SKINS_STORE_URL;

    Main::totalSlidesAvailable = 0;
    Main::allSlidesRandom.clear();
    // Not every start value is zero: this one and slidesLeftBeforeLoadNext must match the values
    // the slide loading begins with.
    Main::loadStep = 6;
    Main::slidesLeftBeforeLoadNext = 1;
    Main::lastLoadedSlideIndex = 0;
    Main::lastLoadedNum = 0;
    Main::slidesIdString.clear();
    Main::lastParsedSlideIndex = 0;
    Main::newSlideHasBiggerNum = false;
    Main::newSlideHasEqualNum = false;
    Main::ads_already_shown = 0;
    Main::highscore = 0;
    Main::reloading_flag = false;
    Main::shouldResetVcBalance = false;
    Main::ad_limit = 0;
    Main::usdRate = 0;
    Main::allPreloadedTextures.clear();
    UtilsCommon::downloadsInFlight.clear();
    // An empty clip name makes Sound::Play do nothing, so the sounds stay silent until clips are
    // assigned again.
    for (Sound* sound : {&Main::openCaseAudio, &Main::rollAudio, &Main::coinAudio, &Main::clickAudio,
                         &Main::clickInAudio, &Main::clickOutAudio})
        *sound = Sound{};
    // These handles point at objects of the last scene. Once emptied, static operations that go
    // through RunOn log and skip until new screens record their objects.
    for (platform::ObjectHandle* handle : {&Main::fade, &Main::loading, &Main::balance, &Main::qxBalance,
                                           &Main::universalSkinModal, &Main::rateModal, &Main::dailyBonusButton,
                                           &Main::go, &UserControlller::go, &ErrorsHandler::errorNotification,
                                           &SuccessHandler::successNotification})
        *handle = platform::ObjectHandle{};
    Main::current_quality.clear();

    UserControlller::currentUser = UserControlller::User{};
    UserControlller::apiUrl.clear();  // computed again from the API host on first use
    // Back to no value at all, which differs from a settings record with empty fields.
    GetSettings::settings.reset();
    ErrorsHandler::errorDescriptions.clear();
    SuccessHandler::successDescriptions.clear();
    UtilsCommon::rarities.clear();
    UtilsCommon::raritiesWithAlpha.clear();
    UtilsCommon::withdrawalStatuses.clear();
    CommonCaseData::rateModalWillOpenSoon = false;
    CommonCaseData::caseOpening = false;
    // SelectCategory::startQuiz is wiring, set by the quiz folder's install, not state.
}

}  // namespace shell
