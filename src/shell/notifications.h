#pragma once
// The two banners that slide down over the main screen for three seconds: server errors
// (ErrorsHandler) and successes (SuccessHandler). Each handler sits on its panel; the
// panel's child "Label" shows the text of a numbered code in the player's language.
//
//   if (!ErrorsHandler::ResponseIsValid(answer.body)) co_return;   // already shown
//   SuccessHandler::ShowSuccess({SuccessHandler::SuccessEnum::DAILY_BONUS_GAINED});
//
// The panels rest at y 650 (out of view), slide in to y 425 over 0.3 s, and slide out again
// 3 s after being raised. A newer text replaces the shown one at once; an earlier hide timer
// is not cancelled by a newer notification.

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/scene/scene.h"

namespace shell {

inline constexpr platform::Vec3 kNotificationShown{0, 425, 0};
inline constexpr platform::Vec3 kNotificationParked{0, 650, 0};

class ErrorsHandler : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    enum class ErrorsEnum {
        INVALID_PROMO = 0,
        OWN_CODE_ENTERED = 1,
        USER_NOT_FOUND = 2,
        PROMO_NON_AVAILABLE = 3,
        CASE_NON_AVAILABLE = 4,
        INVALID_TRADE_LINK = 5,
        DUPLICATED_TRADE_LINK = 6,
        BAD_STEAM_SETTINGS = 7,
        NO_REAL_CASE_WITH_STEAM_ISSUE = 8,
        // The client's own, never the server's: an answer refused for its size.
        ANSWER_TOO_LARGE = 1000,
    };
    struct ErrorDescription {
        ErrorsEnum key;
        std::string ru;
        std::string en;
    };
    // The server's error answer {"error": <code>}. A missing key leaves a code that no
    // table entry has, so nothing is shown for it.
    struct Error {
        ErrorsEnum error = static_cast<ErrorsEnum>(-1);
    };

    static inline std::vector<ErrorDescription> errorDescriptions;
    static inline platform::ObjectHandle errorNotification;

    static void InitErrorDescriptions();
    // False for an error answer (a text containing {"error": with no blanks inside), which
    // hides the loading overlay and shows the error; true for anything else.
    static bool ResponseIsValid(std::string_view answer);
    static void ShowErrorStatic(ErrorsEnum code);
    // A text of the game's own on the error panel for `seconds` (a web page that did not open).
    static void ShowTextStatic(const std::string& text, double seconds);

    void showError(ErrorsEnum code);
    void ShowErrorNotification();
    void HideErrorNotification();

    void on_created() override;
};

class SuccessHandler : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    enum class SuccessEnum {
        PROMO_COPIED = 0,
        PROMO_WELCOME_OBTAINED = 1,
        PROMO_REF_OBTAINED = 2,
        WITHDRAWAL_CREATED = 3,
        TRADE_LINK_SAVED = 4,
        DAILY_BONUS_GAINED = 5,
    };
    struct SuccessDescription {
        SuccessEnum key;
        std::string ru;
        std::string en;
    };
    struct Success {
        SuccessEnum key;
    };

    static inline std::vector<SuccessDescription> successDescriptions;
    static inline platform::ObjectHandle successNotification;

    static void InitDescriptions();
    static void ShowSuccess(Success success);

    void Show(Success success);
    void ShowNotification();
    void HideNotification();

    void on_created() override;
};

}  // namespace shell

template <>
struct platform::json::DescribeEnum<shell::ErrorsHandler::ErrorsEnum> {
    using E = shell::ErrorsHandler::ErrorsEnum;
    static constexpr EnumMember<E> members[] = {
        {E::INVALID_PROMO, "INVALID_PROMO"},
        {E::OWN_CODE_ENTERED, "OWN_CODE_ENTERED"},
        {E::USER_NOT_FOUND, "USER_NOT_FOUND"},
        {E::PROMO_NON_AVAILABLE, "PROMO_NON_AVAILABLE"},
        {E::CASE_NON_AVAILABLE, "CASE_NON_AVAILABLE"},
        {E::INVALID_TRADE_LINK, "INVALID_TRADE_LINK"},
        {E::DUPLICATED_TRADE_LINK, "DUPLICATED_TRADE_LINK"},
        {E::BAD_STEAM_SETTINGS, "BAD_STEAM_SETTINGS"},
        {E::NO_REAL_CASE_WITH_STEAM_ISSUE, "NO_REAL_CASE_WITH_STEAM_ISSUE"}};
};

template <>
struct platform::json::Describe<shell::ErrorsHandler::Error> {
    static constexpr auto fields = std::make_tuple(field("error", &shell::ErrorsHandler::Error::error));
};
