/*
 * Fills and locks the promo section from the shared user record, and sends an entered code to the
 * server. Each activation finds both inputs by tag and keeps handles to them, which the other
 * methods resolve at every use. An accepted code replaces the record, and the new record's bonus
 * status then decides whether the welcome bonus is collected.
 */
#include "rewards/promo.h"

#include "platform/ui/ui.h"
#include "rewards/user_action.h"
#include "shell/main_screen.h"
#include "shell/notifications.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace rewards {

using shell::Main;
using shell::UserControlller;
namespace ui = platform::ui;

namespace {

// Null covers both an object that is gone and one without a text input, so callers need a single
// test.
ui::TextInput* input_of(const platform::ObjectHandle& holder) {
    platform::SceneObject* o = holder.get();
    return o ? o->get_component<ui::TextInput>() : nullptr;
}

// A tagged object without a text input is only warned about here. Its handle is still returned,
// and input_of gives null for it later.
platform::ObjectHandle tagged(platform::Scene& scene, std::string_view tag, platform::Log& log) {
    platform::SceneObject* o = scene.find_by_tag(tag);
    if (!o || !o->get_component<ui::TextInput>()) log.warn("promo: no text input tagged \"{}\"", tag);
    return o ? o->handle() : platform::ObjectHandle{};
}

}  // namespace

const platform::LayoutNeeds Promo::layout_needs = {
    platform::needs::tagged<ui::TextInput>("enter_promo_input"),
    platform::needs::tagged<ui::TextInput>("user_promo"),
};

void Promo::on_activated() {
    enterPromoInput = tagged(object().scene(), "enter_promo_input", log());
    userInput = tagged(object().scene(), "user_promo", log());
    const auto& user = UserControlller::currentUser;
    // A record without an entered code clears the field, so text from an earlier showing does not
    // stay behind.
    if (auto* entry = input_of(enterPromoInput)) entry->set_value(user.PromoEntered.value_or(""));
    if (user.PromoEntered && !user.PromoEntered->empty()) {
        DisablePromoInput();
        if (enterLabel) enterLabel->set_key("promo_entered");
    }
    if (auto* own = input_of(userInput)) own->set_value(user.Promo.value_or(""));
}

void Promo::DisablePromoInput() {
    if (auto* entry = input_of(enterPromoInput)) {
        entry->set_read_only(true);
        entry->set_hide_input(true);
    }
    if (enterButton) enterButton->set_enabled(false);
}

void Promo::ExtCallUsePromo() {
    Main::clickInAudio.Play();
    platform::ui::start_action(*this, UsePromoCoroutine());
}

platform::Task<void> Promo::UsePromoCoroutine() {
    // This pointer is used only before the wait. After it, DisablePromoInput resolves the handle
    // again, since the input may have gone meanwhile.
    auto* entry = input_of(enterPromoInput);
    if (!entry) {
        log().warn("usePromo: no promo code input");
        co_return;
    }
    shell::net::ActionForm fields{shell::net::kUID, shell::net::kCode, {"promo", entry->value()}, shell::net::kAction};
    Main::ShowLoading();
    UserAnswer answer = co_await PostUserAction("usePromo", std::move(fields));
    Main::HideLoading();
    if (answer.kind != UserAnswer::Kind::Accepted) co_return;
    UserControlller::currentUser = std::move(answer.user);
    // The status is read from the record just stored, so the store has to come first; the old
    // record would show the state before the code was used.
    if (UserControlller::currentUser.PromoBonus == UserControlller::PromoBonusStatusEnum::WELCOME_AVAILABLE) {
        UserControlller::GetPromoBonus(10);
        DisablePromoInput();
    }
}

void Promo::CopyPromoCode() {
    auto* own = input_of(userInput);
    const std::string code = own ? own->value() : std::string{};
    if (auto copied = shell::Platform::CopyToClipboard(code); !copied) {
        log().warn("promo code not copied: {}", copied.error());
        return;
    }
    shell::SuccessHandler::ShowSuccess({shell::SuccessHandler::SuccessEnum::PROMO_COPIED});
}

}  // namespace rewards
