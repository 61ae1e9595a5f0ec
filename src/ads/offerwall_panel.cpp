/*
 * Ties the offerwall button and the player's credit balance to the ad SDK's callbacks. While
 * active, the panel is registered as an SDK listener: a successful connect requests the balance,
 * and content-ready for its own placement enables the button. Balances the SDK reports go to
 * Main::UpdateQxBalance, except one that is spent at once for a new user. A successful spend also
 * starts a server request whose answer replaces the current user.
 */
#include "ads/offerwall_panel.h"

#include "platform/ui/ui.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace ads {

using platform::SceneObject;
using platform::ads::PlacementPtr;
using shell::Main;
using shell::UserControlller;

namespace {

// Null when the handle yields no object or the object has no Button, so callers test the result.
platform::ui::Button* button_of(const platform::ObjectHandle& holder) {
    SceneObject* o = holder.get();
    return o ? o->get_component<platform::ui::Button>() : nullptr;
}

}  // namespace

const platform::LayoutNeeds OfferwallPanel::layout_needs = {
    platform::needs::tagged<platform::ui::Button>("offerwall_button"),
};

platform::ads::AdSdk* OfferwallPanel::sdk() const { return services().get<platform::ads::AdSdk>(); }

void OfferwallPanel::on_created() {
    SceneObject* button_object = object().scene().find_by_tag("offerwall_button");
    if (!button_object) log().warn("offerwall: no object tagged \"offerwall_button\"");
    // Without a tagged object the handle stays empty and button_of gives null; the balance
    // handling does not depend on it.
    qxButton = button_object ? button_object->handle() : platform::ObjectHandle{};
    // Stays disabled until HandlePlacementContentReady sees this panel's own placement.
    if (auto* button = button_of(qxButton)) button->set_enabled(false);
}

void OfferwallPanel::on_activated() {
    auto* ad_sdk = sdk();
    if (!ad_sdk) {
        log().warn("offerwall: no ad SDK");
        return;
    }
    ad_sdk->add_listener(this);
    // Kept so that StopListening removes the panel from the very SDK it was added to, without a
    // second service lookup.
    listening_to_ = ad_sdk;
    offerwall_.Activate(services());
}

void OfferwallPanel::on_deactivated() { StopListening(); }

// A panel destroyed while active (a scene switch) must not stay on the SDK's listener list.
void OfferwallPanel::on_destroyed() { StopListening(); }

// Can run twice, on deactivation and again on destruction: the cleared pointer makes the second
// pass skip remove_listener.
void OfferwallPanel::StopListening() {
    offerwall_.Deactivate();
    if (listening_to_) listening_to_->remove_listener(this);
    listening_to_ = nullptr;
}

// --- placement ----------------------------------------------------------------------------

void OfferwallPanel::HandleConnectSuccess() {
    if (auto* ad_sdk = sdk()) ad_sdk->request_balance();
}

void OfferwallPanel::HandlePlacementRequestSuccess(const PlacementPtr& placement) {
    // Asked as the SDK expects after a request; the button waits for content-ready.
    if (placement) (void)placement->is_content_available();
}

void OfferwallPanel::HandlePlacementContentReady(const PlacementPtr& placement) {
    // Content-ready for a placement that offerwall_ does not own must not enable this button.
    if (!offerwall_.Own(placement)) return;
    if (auto* button = button_of(qxButton)) button->set_enabled(true);
}

void OfferwallPanel::HandleContentDismiss(const PlacementPtr&) {}

void OfferwallPanel::ShowOfferwallPlacement() { offerwall_.Show(); }

// --- currency -----------------------------------------------------------------------------

void OfferwallPanel::HandleGetCurrencyBalanceResponse(const std::string&, int balance) {
    if (Main::shouldResetVcBalance) {
        // A new user: the credits the SDK account holds are not theirs to keep.
        Main::shouldResetVcBalance = false;
        // With a reported balance of 120, this spends 120 and returns without showing it; the
        // spend's own answer then updates the balance. The flag is already cleared, so the next
        // balance answer is shown normally.
        if (auto* ad_sdk = sdk()) ad_sdk->spend(balance);
        return;
    }
    Main::UpdateQxBalance(balance);
}

void OfferwallPanel::HandleAwardCurrencyResponse(const std::string&, int balance) { Main::UpdateQxBalance(balance); }

void OfferwallPanel::HandleSpendCurrencyResponse(const std::string&, int balance) {
    Main::UpdateQxBalance(balance);
    start_task(ResetVcDebitCoroutine());
}

void OfferwallPanel::HandleGetCurrencyBalanceResponseFailure(const std::string& error) {
    log().warn("credit balance: {}", error);
}

void OfferwallPanel::HandleSpendCurrencyResponseFailure(const std::string& error) {
    log().warn("credit spend: {}; the server keeps the debit for the next start", error);
}

void OfferwallPanel::HandleAwardCurrencyResponseFailure(const std::string& error) {
    log().warn("credit award: {}", error);
}

platform::Task<void> OfferwallPanel::ResetVcDebitCoroutine() {
    // Before the user is known the server would answer USER_NOT_FOUND, a false error banner.
    if (!UserControlller::HasCredentials()) {
        log().info("resetVcDebit: skipped, the user is not known yet");
        co_return;
    }
    shell::net::ActionForm form{shell::net::kAction, shell::net::kUID, shell::net::kCode};
    auto result = co_await shell::net::PostAction(UserControlller::ApiUrl(), "resetVcDebit", std::move(form));
    if (!result) co_return;
    auto user = UserControlller::DecodeUser(result.body());
    if (!user) {
        log().warn("resetVcDebit answer: {}", user.error());
        co_return;
    }
    // Reached only with a decoded answer; a failed request or decode leaves the previous user in
    // place.
    UserControlller::currentUser = std::move(*user);
}

}  // namespace ads
