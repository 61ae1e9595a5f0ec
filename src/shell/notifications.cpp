/*
 * Shows error and success texts on two banner panels, each driven by its own handler component.
 * The static calls reach the handler through the handle its on_created stored; the handler then
 * finds the code in its table, writes the text to the label, slides the panel in and schedules the
 * slide out. The tables have to be filled by the two Init functions before a code can be shown. A
 * code without an entry is only logged, and the panel does not move.
 */
#include "shell/notifications.h"

#include "platform/ui/ui.h"
#include "shell/main_screen.h"
#include "shell/platform_access.h"
#include "shell/utils_common.h"

namespace shell {

namespace ui = platform::ui;
using platform::SceneObject;

namespace {

// Returns nothing to the callers, so a panel without a usable label still slides in, with whatever
// it displayed before.
void set_panel_text(SceneObject& panel, const std::string& text) {
    SceneObject* label_object = panel.find_child("Label");
    auto* label = platform::component_of<ui::Label>(label_object);
    if (label)
        label->set_text(text);
    else
        Platform::log().warn("notification {}: no child \"Label\"", panel.path());
}

}  // namespace

// --- errors -----------------------------------------------------------------------------

const platform::LayoutNeeds ErrorsHandler::layout_needs = {platform::needs::child<ui::Label>("Label")};

// The table is static and outlives the scene, while `add` only appends, so a rebuild without the
// clear would pile up duplicates.
void ErrorsHandler::InitErrorDescriptions() {
    using E = ErrorsEnum;
    errorDescriptions.clear();  // built again on every start of a main screen
    // Russian comes before English. Both are plain strings, so swapped arguments would compile and
    // show the wrong language.
    auto add = [](E key, const char* ru, const char* en) { errorDescriptions.push_back({key, ru, en}); };
    add(E::INVALID_PROMO, "Введенный промокод недействителен.", "Invalid promocode.");
    add(E::OWN_CODE_ENTERED, "Введенный промокод - ваш.", "You entered your own promo.");
    add(E::USER_NOT_FOUND, "Пользователь с таким данными не найден.", "User with these credentials not found.");
    add(E::PROMO_NON_AVAILABLE, "Вознаграждение за промо-код недоступно.", "Reward for promocode is non-available.");
    add(E::CASE_NON_AVAILABLE, "Кейс временно недоступен.", "Case is temporarily non-available.");
    add(E::INVALID_TRADE_LINK, "Введена недействительная ссылка обмена.",
        "Trade link is invalid. Please try another one.");
    add(E::DUPLICATED_TRADE_LINK, "Данная ссылка обмена уже используется в другом аккаунте.",
        "This trade link is already connected with another account.");
    add(E::BAD_STEAM_SETTINGS, "Проверьте STEAM: вероятно, есть временный трейд-бан или инвентарь скрыт",
        "Check STEAM settings: there's probably a trade freeze or your inventory is private");
    add(E::NO_REAL_CASE_WITH_STEAM_ISSUE, "До открытия кейса необходимо устранить проблемы с аккаунтом STEAM",
        "Before opening new case, you need to fix your STEAM account issue");
    add(E::ANSWER_TOO_LARGE, "Ответ сервера слишком велик, показать его не получится.",
        "The server's answer is too large to show.");
}

// This is a text search, not a parse: the marker counts wherever it stands in the answer, even
// nested. {"error":4} is an error, while {"id":1,"error":4} passes as valid because the brace does
// not directly precede the key. An empty text is valid too.
bool ErrorsHandler::ResponseIsValid(std::string_view answer) {
    if (answer.find("{\"error\":") == std::string_view::npos) return true;
    // Done before decoding, so an error answer that cannot be read still uncovers the screen.
    Main::HideLoading();
    auto error = platform::json::decode_lenient<Error>(answer);
    if (!error) {
        Platform::log().warn("error answer not read: {}", error.error());
        return false;
    }
    // For {"error":5} this raises the INVALID_TRADE_LINK text. The result is false even when the
    // code has no text, so the caller stops either way.
    ShowErrorStatic(error->error);
    return false;
}

// The lambda holds `code` by reference, so it must run before this function returns; the same goes
// for the other RunOn calls here.
void ErrorsHandler::ShowErrorStatic(ErrorsEnum code) {
    RunOn<ErrorsHandler>(errorNotification, "error " + std::to_string(static_cast<int>(code)),
                         [&](ErrorsHandler& handler) { handler.showError(code); });
}

// The text is set before the slide starts, so the panel never comes in with the previous message.
void ErrorsHandler::showError(ErrorsEnum code) {
    for (const auto& entry : errorDescriptions) {
        if (entry.key != code) continue;
        set_panel_text(object(), UtilsCommon::GetLocalizedString(entry.ru, entry.en));
        ShowErrorNotification();
        // The 3 s run from the start of the slide in. With 0.3 s spent sliding, the panel rests in
        // view for about 2.7 s and is gone at about 3.3 s. A timer that could not be scheduled is
        // logged, and the panel then has no hide of its own.
        if (auto scheduled = invoke(&ErrorsHandler::HideErrorNotification, 3.0); !scheduled)
            log().warn("error panel: {}", scheduled.error());
        return;
    }
    // An error answer without a readable key arrives here as -1.
    log().warn("error {} has no text", static_cast<int>(code));
}

// Skips the table, so it works for texts that have no code, but shares the panel and the hide step
// with the coded errors.
void ErrorsHandler::ShowTextStatic(const std::string& text, double seconds) {
    RunOn<ErrorsHandler>(errorNotification, "notice", [&](ErrorsHandler& handler) {
        set_panel_text(handler.object(), text);
        handler.ShowErrorNotification();
        if (auto scheduled = handler.invoke(&ErrorsHandler::HideErrorNotification, seconds); !scheduled)
            handler.log().warn("error panel: {}", scheduled.error());
    });
}

// Moves the handler's own object, from y 650 to 425: 225 units in 0.3 s.
void ErrorsHandler::ShowErrorNotification() { ui::tween_position(object(), kNotificationShown, 0.3); }
void ErrorsHandler::HideErrorNotification() { ui::tween_position(object(), kNotificationParked, 0.3); }
// The static calls find the panel through this handle, so the panel created last is the one they
// use.
void ErrorsHandler::on_created() { errorNotification = object().handle(); }

// --- successes ------------------------------------------------------------------------

const platform::LayoutNeeds SuccessHandler::layout_needs = {platform::needs::child<ui::Label>("Label")};

// Same construction as the error table, with the same order of languages.
void SuccessHandler::InitDescriptions() {
    using S = SuccessEnum;
    successDescriptions.clear();  // built again on every start of a main screen
    auto add = [](S key, const char* ru, const char* en) { successDescriptions.push_back({key, ru, en}); };
    add(S::PROMO_COPIED, "Промо-код скопирован в буфер обмена.", "Promocode copied to clipboard.");
    add(S::PROMO_WELCOME_OBTAINED, "Получен приветственный бонус за введение промо-кода.",
        "Welcome Bonus obtained for using promo-code.");
    add(S::PROMO_REF_OBTAINED, "Получен реферальный бонус за то, что один из игроков использовал ваш промо-код.",
        "Referal bonus obtained because one of players used your promo-code.");
    add(S::WITHDRAWAL_CREATED, "Успешно создана заявка на вывод скина с вашей ссылкой обмена.",
        "Skin withdrawal request successfully created.");
    add(S::TRADE_LINK_SAVED, "Ссылка обмена успешно сохранена.", "Your trade link was successfully saved.");
    add(S::DAILY_BONUS_GAINED, "Получена ежедневная награда.", "You've just gained daily bonus.");
}

// The string names the request for RunOn: DAILY_BONUS_GAINED gives "success 5".
void SuccessHandler::ShowSuccess(Success success) {
    RunOn<SuccessHandler>(successNotification, "success " + std::to_string(static_cast<int>(success.key)),
                          [&](SuccessHandler& handler) { handler.Show(success); });
}

// Follows showError step by step, on the success panel and its own table, so an error and a
// success can be in view together.
void SuccessHandler::Show(Success success) {
    for (const auto& entry : successDescriptions) {
        if (entry.key != success.key) continue;
        set_panel_text(object(), UtilsCommon::GetLocalizedString(entry.ru, entry.en));
        ShowNotification();
        if (auto scheduled = invoke(&SuccessHandler::HideNotification, 3.0); !scheduled)
            log().warn("success panel: {}", scheduled.error());
        return;
    }
    // Reached when the table lacks the key, which includes a call made before InitDescriptions.
    log().warn("success {} has no text", static_cast<int>(success.key));
}

void SuccessHandler::ShowNotification() { ui::tween_position(object(), kNotificationShown, 0.3); }
void SuccessHandler::HideNotification() { ui::tween_position(object(), kNotificationParked, 0.3); }
void SuccessHandler::on_created() { successNotification = object().handle(); }

}  // namespace shell
