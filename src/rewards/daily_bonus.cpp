/*
 * A tap posts the "getDailyBonus" action, and only an answer that decodes into a user record
 * changes anything: it replaces the shared current user, disables the button and updates the
 * balance display. Any other ending leaves the record and the button as they were.
 */
#include "rewards/daily_bonus.h"

#include "platform/ui/ui.h"
#include "rewards/user_action.h"
#include "shell/main_screen.h"
#include "shell/notifications.h"
#include "shell/user_controlller.h"

namespace rewards {

using shell::Main;
using shell::UserControlller;

// The button it disables is Main's daily bonus button, the object it sits on.
const platform::LayoutNeeds GetDailyBonus::layout_needs = {
    platform::needs::self<platform::ui::Button>(),
};

void GetDailyBonus::OnClick() { platform::ui::start_action(*this, GetDailyBonusCoroutine()); }

platform::Task<void> GetDailyBonus::GetDailyBonusCoroutine() {
    Main::clickAudio.Play();
    Main::ShowLoading();
    shell::net::ActionForm form{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    UserAnswer answer = co_await PostUserAction("getDailyBonus", std::move(form));
    if (answer.kind != UserAnswer::Kind::Accepted) {
        // A refusal has hidden the overlay already.
        if (answer.kind != UserAnswer::Kind::Refused) Main::HideLoading();
        co_return;
    }
    UserControlller::currentUser = std::move(answer.user);
    // The button is looked up only after the wait, through its handle, because the object may have
    // gone while the request ran. The new record is kept even then.
    platform::SceneObject* button_object = Main::dailyBonusButton.get();
    if (auto* button = button_object ? button_object->get_component<platform::ui::Button>() : nullptr)
        button->set_enabled(false);
    Main::HideLoading();
    Main::UpdateBalance();
    Main::coinAudio.Play();
    shell::SuccessHandler::ShowSuccess({shell::SuccessHandler::SuccessEnum::DAILY_BONUS_GAINED});
}

}  // namespace rewards
