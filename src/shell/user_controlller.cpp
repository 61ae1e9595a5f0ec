/*
 * Runs the user session from the first frame until the main screen is usable. Init picks up a
 * stored identity and fetches its record, or creates a new user; both ways then start the settings
 * fetch, which publishes the ad limit and rate, enables the quiz selector and hides the loading
 * display. Each good answer replaces the shared currentUser, whose UID and Code identify later
 * requests. Failures end in the connection-problem panel. The session and its settings loader must
 * sit on the same object, since each step finds the other there.
 */
#include "shell/user_controlller.h"

#include "platform/format/format.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/platform_access.h"
#include "shell/screens.h"

namespace shell {

namespace fmt = platform::format;
using platform::SceneObject;
using platform::http::HttpResponse;

namespace {
// Stands for a missing preference. A stored value equal to this word also counts as no identity.
constexpr std::string_view kNoIdentity = "empty";
}

UserControlller::User UserControlller::currentUser;
std::optional<GetSettings::Settings> GetSettings::settings;

// Builds the address on first use and keeps it. An API host changed afterwards has no effect until
// apiUrl is cleared, as reset_state does.
const std::string& UserControlller::ApiUrl() {
    if (apiUrl.empty()) apiUrl = Api::GenerateUrl(Api::urls.user);
    return apiUrl;
}

// The single gate for user records: success guarantees a non-empty UID and Code, so callers may
// dereference both without checking. The code is registered as a log secret before the record is
// handed out.
platform::Result<UserControlller::User> UserControlller::DecodeUser(std::string_view body) {
    auto user = platform::json::decode_lenient<User>(body);
    if (!user) return platform::make_error(user.error());
    if (!user->UID || user->UID->empty() || !user->Code || user->Code->empty())
        return platform::make_error("the user record has no UID or no Code");
    Platform::log().add_secret(*user->Code);
    return user;
}

platform::http::FormFields UserControlller::Credentials() {
    return {{"UID", currentUser.UID.value_or("")}, {"code", currentUser.Code.value_or("")}};
}

bool UserControlller::HasCredentials() {
    return currentUser.UID && !currentUser.UID->empty() && currentUser.Code && !currentUser.Code->empty();
}

// The settings loader shares the session's object.
const platform::LayoutNeeds UserControlller::layout_needs = {platform::needs::self<GetSettings>()};

void UserControlller::on_created() {
    // Recorded so that the static GetPromoBonus can find this session and run its task on it.
    go = object().handle();
    ApiUrl();
}

// Half an identity is useless: if either value is missing, a new user is created and the remaining
// one is ignored.
void UserControlller::Init() {
    std::string uid = Platform::GetString("userUID", kNoIdentity);
    std::string code = Platform::GetString("userCode", kNoIdentity);
    if (uid == kNoIdentity || code == kNoIdentity) {
        start_task(CreateUser());
        return;
    }
    // A stored code does not pass through DecodeUser at this point, so it is made a log secret
    // here, before the first request carries it.
    log().add_secret(code);
    currentUser.UID = std::move(uid);
    currentUser.Code = std::move(code);
    start_task(GetUserData());
}

// Asks for a new user, keeps it in memory, then stores its identity. The settings fetch begins
// only after a readable answer; a failure before that shows the connection panel and leaves
// currentUser as it was.
platform::Task<void> UserControlller::CreateUser() {
    platform::http::FormFields form;
    form.emplace_back("action", "create");
    auto answer = co_await net::PostForm(ApiUrl(), std::move(form));
    if (answer.failed) {
        log().warn("create: {}", answer.error);
        ShowConnectionProblem("the user could not be created");
        co_return;
    }
    auto user = DecodeUser(answer.body);
    if (!user) {
        log().warn("create answer: {}", user.error());
        ShowConnectionProblem("the new user's answer could not be read");
        co_return;
    }
    currentUser = std::move(*user);
    // Both keys in one write: one key alone would make a new user at the next start.
    platform::Status saved = platform::make_error("no preferences store");
    // Without a store, the error prepared above is the one logged. The session continues with the
    // user in memory, but the next start finds no identity and creates another.
    if (auto* prefs = Platform::prefs())
        saved = prefs->SetMany({{"userUID", *currentUser.UID}, {"userCode", *currentUser.Code}});
    if (!saved) log().error("the new user's identity was not stored: {}", saved.error());
    PublishSomeScoresToLeaderboards();
    StartSettingsFetch();
    Main::shouldResetVcBalance = true;
}

platform::Task<void> UserControlller::GetUserData() {
    // The answer may be "userNotFound" and is judged by ParseUserDataResponse.
    net::ActionForm form{net::kAction, net::kUID, net::kCode};
    // The built-in answer checks are switched off so that "userNotFound" arrives as an ordinary
    // body and can lead to a new user.
    auto result = co_await net::PostAction(ApiUrl(), "getUserData", std::move(form), net::kNoChecks);
    ParseUserDataResponse(result.answer);
    // The settings follow every completed fetch, whatever its answer: after "userNotFound"
    // the creation fetches them once more; after a failure the connection panel stays up.
    StartSettingsFetch();
}

void UserControlller::ParseUserDataResponse(const HttpResponse& answer) {
    if (answer.failed) {
        ShowConnectionProblem("the user could not be fetched");
        return;
    }
    // Searched as plain text before decoding, because such an answer need not hold a user record
    // and would otherwise end as a read failure.
    if (answer.body.find("userNotFound") != std::string::npos) {
        start_task(CreateUser());
        return;
    }
    auto user = DecodeUser(answer.body);
    if (!user) {
        log().warn("getUserData answer: {}", user.error());
        ShowConnectionProblem("the user's answer could not be read");
        return;
    }
    currentUser = std::move(*user);

    // The fields after this point are optional extras: one that is missing or unreadable is logged
    // and its step skipped, while the session carries on. Parsing ignores the device's number
    // format.
    auto bonus = fmt::parse_float_invariant(currentUser.DailyBonus.value_or(""));
    if (!bonus) log().warn("daily bonus not read: {}", bonus.error());
    if (bonus && *bonus > 0) {
        SceneObject* button_object = Main::dailyBonusButton.get();
        if (auto* button = platform::component_of<platform::ui::Button>(button_object))
            button->set_enabled(true);
    }

    if (currentUser.PromoBonus == PromoBonusStatusEnum::AVAILABLE) GetPromoBonus(5);

    auto debit = fmt::parse_int_invariant(currentUser.VcDebit.value_or(""));
    if (!debit) log().warn("credit debit not read: {}", debit.error());
    // Spends a debit of 1 or more, and only with the SDK connected. A debit of 0 is normal and
    // does nothing.
    if (debit && *debit >= 1 && Platform::SdkConnected()) Platform::SdkSpendCurrency(*debit);

    PublishSomeScoresToLeaderboards();
}

platform::Task<void> UserControlller::PublishGpgStatus() {
    // The answer is not read.
    net::ActionForm form{net::kAction, net::kUID, net::kCode};
    co_await net::PostAction(ApiUrl(), "publishGPGStatus", std::move(form), net::kNoChecks);
}

// Sends no scores: it only lifts the dimmer, which both the creation and the fetch do once the
// user is known.
void UserControlller::PublishSomeScoresToLeaderboards() { Main::FadeOutScreen(); }

// Static, so other screens can call it without holding the session. If the session's object is
// gone, RunOn logs that and no request is sent.
void UserControlller::GetPromoBonus(int amount) {
    RunOn<UserControlller>(go, "promo bonus", [&](UserControlller& session) {
        session.start_task(session.GetPromoBonusCoroutine(amount));
    });
}

platform::Task<void> UserControlller::GetPromoBonusCoroutine(int amount) {
    net::ActionForm form{net::kAction, net::kUID, net::kCode};
    auto result = co_await net::PostAction(Api::GenerateUrl(Api::urls.user), "getPromoBonus", std::move(form));
    if (!result) co_return;
    // Read the answer before awarding: an unreadable answer awards nothing.
    auto user = DecodeUser(result.body());
    if (!user) {
        log().warn("getPromoBonus answer: {}", user.error());
        co_return;
    }
    Platform::SdkAwardCurrency(amount);
    currentUser = std::move(*user);
    // The amount also selects the message: 10 shows the welcome text, any other value the referral
    // text. The fetch above passes 5 and so gets the referral one.
    SuccessHandler::ShowSuccess({amount == 10 ? SuccessHandler::SuccessEnum::PROMO_WELCOME_OBTAINED
                                              : SuccessHandler::SuccessEnum::PROMO_REF_OBTAINED});
}

void UserControlller::StartSettingsFetch() {
    auto* settings = object().get_component<GetSettings>();
    if (!settings) {
        log().warn("session object has no settings loader");
        return;
    }
    // Started on the loader and not on the session, so the task belongs to the component whose
    // members it uses.
    settings->start_task(settings->Get());
}

// Prefers the loader's panel; without a loader it at least takes the loading display away, so the
// player is not left waiting behind it.
void UserControlller::ShowConnectionProblem(std::string_view what) {
    log().warn("session stopped: {}", what);
    if (auto* settings = object().get_component<GetSettings>()) {
        settings->ShowConnectionProblem();
        return;
    }
    Main::HideLoading();
}

// --- games services ---------------------------------------------------------------------

const platform::LayoutNeeds GooglePlayServiceSetup::layout_needs = {platform::needs::self<UserControlller>()};

// Begins the session on the first frame, when on_created has already recorded the session's
// handle.
void GooglePlayServiceSetup::on_first_frame() {
    if (auto* session = object().get_component<UserControlller>())
        session->Init();
    else
        log().warn("games-services set-up: no user session on its object");
}

// --- settings -------------------------------------------------------------------------

const platform::LayoutNeeds GetSettings::layout_needs = {platform::needs::tagged<SelectCategory>("category")};

platform::Task<void> GetSettings::Get() {
    platform::Scene& scene = object().scene();
    // Keeps a handle and not a pointer, because the object may disappear while the request is
    // pending; the handle then yields null.
    if (SceneObject* dimmer = scene.find_by_tag("fade")) fade_ = dimmer->handle();
    Main::ShowLoading();
    auto answer = co_await net::GetText(Api::GenerateUrl(Api::urls.getSettings));
    if (answer.failed) {
        log().warn("settings: {}", answer.error);
        ShowConnectionProblem();
        co_return;
    }
    auto decoded = platform::json::decode_strict<Settings>(answer.body);
    if (!decoded) {
        log().warn("settings answer: {}", decoded.error());
        ShowConnectionProblem();
        co_return;
    }
    // Both numbers must parse before anything is published. With a limit of "5" and an unreadable
    // rate, neither is taken and the earlier settings stay in force.
    auto limit = fmt::parse_int_invariant(decoded->videosPerSession.value_or(""));
    auto rate = fmt::parse_float_invariant(decoded->usdRate.value_or(""));
    if (!limit || !rate) {
        log().warn("settings answer: videosPerSession {}, usdRate {}", limit ? "ok" : limit.error(),
                   rate ? "ok" : rate.error());
        ShowConnectionProblem();
        co_return;
    }
    settings = std::move(*decoded);
    Main::ad_limit = *limit;
    Main::usdRate = *rate;
    // Comes after the rate is set, so the refreshed balance can use the new value.
    Main::UpdateBalance();
    SceneObject* category = scene.find_by_tag("category");
    if (auto* selector = platform::component_of<SelectCategory>(category)) {
        // Taps are accepted only from here on, when both the user and the settings have been read
        // in the normal course.
        selector->enabled = true;
        selector->SetHighscoreAndRank();
    } else {
        log().warn("settings: no quiz category selector tagged \"category\"");
    }
    Main::HideLoading();
}

void GetSettings::ShowConnectionProblem() {
    // The recorded dimmer is empty when the user request fails before Get has run, so the tag
    // lookup steps in. The dimmer is activated before the fade, which needs a visible object to
    // act on.
    if (SceneObject* dimmer = fade_.get() ? fade_.get() : object().scene().find_by_tag("fade"))
        dimmer->set_active(true);
    Main::FadeScreen(0.7f);
    Main::HideLoading();
    if (check)
        platform::ui::tween_position(*check, kCheckShown, 0.5);
    else
        log().warn("settings: no connection-problem panel");
}

}  // namespace shell
