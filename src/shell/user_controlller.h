#pragma once
// The user session: the one shared user record, its creation or fetch at every start of the
// main screen, the client settings fetched after it, and the promo bonus collection.
//
// One object of the main screen carries UserControlller, GooglePlayServiceSetup (whose
// first frame calls Init) and GetSettings together.
//
// Start: Init -> CreateUser or GetUserData -> GetSettings::Get -> balance, rank, best score
// shown, screen uncovered. Any failure on the way hides the loading overlay and shows the
// connection-problem panel (GetSettings::check), whose button restarts the session. The
// settings follow every successful creation and every completed get-user-data request,
// whatever its answer (twice after "userNotFound": at once, and after the creation).

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"

namespace shell {

class UserControlller : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    enum class PromoBonusStatusEnum { NON_AVAILABLE = 0, AVAILABLE = 1, OBTAINED = 2, WELCOME_AVAILABLE = 3 };

    struct Rank {
        std::optional<std::string> ID;
        std::optional<std::string> Image;
        std::optional<std::string> Points;
        std::optional<std::string> RangePoints;
        std::optional<std::string> Title_en;
        std::optional<std::string> Title_ru;
    };

    // The user as the server returns it; every scalar is text.
    struct User {
        std::optional<std::string> ID;
        std::optional<std::string> UID;
        std::optional<std::string> Code;  // the access code: a credential, never logged or shown
        std::optional<std::string> Balance;
        std::optional<std::string> VcBalance;
        std::optional<std::string> VcDebit;
        std::optional<std::string> CurrentBuffer;
        std::optional<std::string> BufferMax;
        std::optional<std::string> DailyBonus;
        std::optional<std::string> Skins;
        std::optional<std::string> Exp;
        std::optional<std::string> Highscore;
        std::optional<std::string> InventoryCost;
        std::optional<UserControlller::Rank> Rank;
        std::optional<std::string> TradeLink;
        std::optional<std::string> Promo;
        PromoBonusStatusEnum PromoBonus = PromoBonusStatusEnum::NON_AVAILABLE;
        std::optional<std::string> PromoEntered;
    };

    // The user as last received; replaced whole by every decoded user answer.
    static User currentUser;
    // The user endpoint's URL, computed on first use.
    static inline std::string apiUrl;
    static const std::string& ApiUrl();
    // The object carrying this component (set at its creation).
    static inline platform::ObjectHandle go;

    // A user answer decoded by name. A record without UID or Code is refused: taking it
    // would lose the identity every later request needs. The code becomes a log secret.
    static platform::Result<User> DecodeUser(std::string_view body);
    // Form fields UID and code of currentUser, in that order.
    static platform::http::FormFields Credentials();
    // Both UID and Code are known (set by Init from the preferences, or by a user answer).
    static bool HasCredentials();

    void Init();
    platform::Task<void> CreateUser();
    platform::Task<void> GetUserData();
    void ParseUserDataResponse(const platform::http::HttpResponse& answer);
    platform::Task<void> PublishGpgStatus();
    void PublishSomeScoresToLeaderboards();

    // Collects a promo bonus (5: referral, 10: welcome) on the session object's component.
    static void GetPromoBonus(int amount);
    void CallGetPromoBonusCoroutine(int amount) { start_task(GetPromoBonusCoroutine(amount)); }
    platform::Task<void> GetPromoBonusCoroutine(int amount);

    void on_created() override;

private:
    void StartSettingsFetch();
    void ShowConnectionProblem(std::string_view what);
};

// The games-services set-up; its first frame starts the session. The publish operations
// are hooks for a games-services platform: nothing calls them and they do nothing yet.
class GooglePlayServiceSetup : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    void on_first_frame() override;

    static void PublishHighscore(int score) { (void)score; }
    static void PublishExp(int exp) { (void)exp; }
    static void PublishInventoryCost(long long cost) { (void)cost; }
    static void PublishBalance(long long cost) { (void)cost; }
    static void HandleEvent(const std::string& event_name) { (void)event_name; }
    static void PublishAchievement(bool call_after_rewarded) { (void)call_after_rewarded; }
};

class GetSettings : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    struct Settings {
        std::optional<std::string> videosPerSession;
        std::optional<std::string> usdRate;
    };
    // The last settings fetched.
    static std::optional<Settings> settings;

    // The connection-problem panel (set in the layout); it rests off-screen.
    platform::SceneObject* check = nullptr;
    static constexpr platform::Vec3 kCheckShown{0, 100, 0};

    platform::Task<void> Get();
    // The failure screen of the session: dimmer at 0.7, loading overlay hidden, the
    // connection-problem panel slid in over 0.5 s.
    void ShowConnectionProblem();

private:
    platform::ObjectHandle fade_;
};

}  // namespace shell

template <>
struct platform::json::DescribeEnum<shell::UserControlller::PromoBonusStatusEnum> {
    using E = shell::UserControlller::PromoBonusStatusEnum;
    static constexpr EnumMember<E> members[] = {{E::NON_AVAILABLE, "NON_AVAILABLE"},
                                                {E::AVAILABLE, "AVAILABLE"},
                                                {E::OBTAINED, "OBTAINED"},
                                                {E::WELCOME_AVAILABLE, "WELCOME_AVAILABLE"}};
};

template <>
struct platform::json::Describe<shell::UserControlller::Rank> {
    using R = shell::UserControlller::Rank;
    static constexpr auto fields =
        std::make_tuple(field("ID", &R::ID), field("Image", &R::Image), field("Points", &R::Points),
                        field("RangePoints", &R::RangePoints), field("Title_en", &R::Title_en),
                        field("Title_ru", &R::Title_ru));
};

template <>
struct platform::json::Describe<shell::UserControlller::User> {
    using U = shell::UserControlller::User;
    static constexpr auto fields = std::make_tuple(
        field("ID", &U::ID), field("UID", &U::UID), field("Code", &U::Code), field("Balance", &U::Balance),
        field("VcBalance", &U::VcBalance), field("VcDebit", &U::VcDebit),
        field("CurrentBuffer", &U::CurrentBuffer), field("BufferMax", &U::BufferMax),
        field("DailyBonus", &U::DailyBonus), field("Skins", &U::Skins), field("Exp", &U::Exp),
        field("Highscore", &U::Highscore), field("InventoryCost", &U::InventoryCost), field("Rank", &U::Rank),
        field("TradeLink", &U::TradeLink), field("Promo", &U::Promo), field("PromoBonus", &U::PromoBonus),
        field("PromoEntered", &U::PromoEntered));
};

template <>
struct platform::json::Describe<shell::GetSettings::Settings> {
    using S = shell::GetSettings::Settings;
    static constexpr auto fields =
        std::make_tuple(field("videosPerSession", &S::videosPerSession), field("usdRate", &S::usdRate));
};
