/*
 * Keeps the trade link input and the shared user record in step. Each activation finds the input
 * again, stores its handle and fills it from the record. A save reads the text through that
 * handle, posts it and replaces the record only with an accepted answer.
 */
#include "rewards/profile.h"

#include "platform/ui/ui.h"
#include "rewards/user_action.h"
#include "shell/main_screen.h"
#include "shell/notifications.h"
#include "shell/user_controlller.h"

namespace rewards {

using shell::Main;
using shell::UserControlller;

const platform::LayoutNeeds Profile::layout_needs = {
    platform::needs::tagged<platform::ui::TextInput>("trade_link_input"),
};

void Profile::on_activated() {
    platform::SceneObject* input_object = object().scene().find_by_tag("trade_link_input");
    // An input that is not found stores an empty handle, so a later save stops with a warning
    // instead of using a handle from an earlier showing.
    tradeLinkInput = input_object ? input_object->handle() : platform::ObjectHandle{};
    auto* input = input_object ? input_object->get_component<platform::ui::TextInput>() : nullptr;
    if (!input) {
        log().warn("profile: no text input tagged \"trade_link_input\"");
        return;
    }
    const auto& link = UserControlller::currentUser.TradeLink;
    // No link at all clears the input; an empty one leaves what the player may have typed.
    if (!link)
        input->set_value("");
    else if (!link->empty())
        input->set_value(*link);
}

void Profile::ExtCallSaveProfile() {
    Main::clickInAudio.Play();
    platform::ui::start_action(*this, SaveProfileCoroutine());
}

platform::Task<void> Profile::SaveProfileCoroutine() {
    // The input is resolved before the overlay goes up, so the early return has no overlay to take
    // down. Its text is copied into the form before the wait, and typing during the request does
    // not change what is sent.
    platform::SceneObject* input_object = tradeLinkInput.get();
    auto* input = input_object ? input_object->get_component<platform::ui::TextInput>() : nullptr;
    if (!input) {
        log().warn("saveProfile: no trade link input");
        co_return;
    }
    shell::net::ActionForm fields{shell::net::kUID, shell::net::kCode, {"tradeLink", input->value()}, shell::net::kAction};
    Main::ShowLoading();
    UserAnswer answer = co_await PostUserAction("saveProfile", std::move(fields));
    // A refusal has hidden the overlay already; every other ending hides it here.
    if (answer.kind != UserAnswer::Kind::Refused) Main::HideLoading();
    if (answer.kind != UserAnswer::Kind::Accepted) co_return;
    shell::SuccessHandler::ShowSuccess({shell::SuccessHandler::SuccessEnum::TRADE_LINK_SAVED});
    UserControlller::currentUser = std::move(answer.user);
}

}  // namespace rewards
