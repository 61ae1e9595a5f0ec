#pragma once
// OfferwallPanel: the credit account as the menu screen sees it. It connects to the ad SDK,
// offers the offerwall behind the top bar's offerwall button, and receives every currency
// answer of the SDK: balances are shown in the credit label and mirrored to the server
// (Main::UpdateQxBalance), spends are followed by clearing the server's debit
// ("resetVcDebit").
//
// The panel sits on the top bar, active for the whole menu scene: the SDK's notifications
// are handled only while it is active (listening starts on activation and ends on
// deactivation), so a section switch never drops a currency answer.
//
// Only the offerwall placement's content-ready enables the button: the free case and the
// quiz continue request their own placements, and their content says nothing about the
// offerwall's. A dismissal of any placement still refreshes the balance and requests a new
// offerwall placement.
//
// The placement's life (connect, create, request, renew after a dismissal) is the shared
// RewardedPlacement's; the panel listens to the SDK itself for the currency answers.

#include <memory>
#include <string>

#include "ads/rewarded_placement.h"
#include "platform/ads/ad_sdk.h"
#include "platform/core/task.h"
#include "platform/scene/scene.h"

namespace ads {

class OfferwallPanel : public platform::Component, public platform::ads::AdListener {
public:
    static constexpr const char* kPlacementName = "offerwall_placement";

    // The SDK placement "offerwall_placement"; replaced at each connect-success.
    static inline platform::ads::PlacementPtr offerwallPlacement;
    // The object tagged "offerwall_button"; its button is enabled once offerwall content is ready.
    static inline platform::ObjectHandle qxButton;

    // --- the nine SDK handlers --------------------------------------------------------------
    // At each connect success, at activation while connected and after every dismissal: asks
    // for the credit balance; the shared placement then creates "offerwall_placement" and
    // requests its content.
    void HandleConnectSuccess();
    void HandlePlacementRequestSuccess(const platform::ads::PlacementPtr& placement);
    void HandlePlacementContentReady(const platform::ads::PlacementPtr& placement);
    // Any placement's dismissal; the renewal that follows runs HandleConnectSuccess.
    void HandleContentDismiss(const platform::ads::PlacementPtr& placement);
    void HandleGetCurrencyBalanceResponse(const std::string& currency, int balance);
    void HandleAwardCurrencyResponse(const std::string& currency, int balance);
    void HandleSpendCurrencyResponse(const std::string& currency, int balance);
    // The account kept the credits: the server's debit is not cleared, so the next start
    // spends it again.
    void HandleSpendCurrencyResponseFailure(const std::string& error);
    void HandleGetCurrencyBalanceResponseFailure(const std::string& error);
    void HandleAwardCurrencyResponseFailure(const std::string& error);

    // The offerwall button: shows the offerwall when its content is ready, else nothing.
    void ShowOfferwallPlacement();
    // "resetVcDebit": the server forgets the credits it charged once the SDK has spent them.
    platform::Task<void> ResetVcDebitCoroutine();

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene

    // AdListener: the currency answers go to their handlers above.
    void on_currency_balance(const std::string& c, int b) override { HandleGetCurrencyBalanceResponse(c, b); }
    void on_award_answer(const std::string& c, int b) override { HandleAwardCurrencyResponse(c, b); }
    void on_spend_answer(const std::string& c, int b) override { HandleSpendCurrencyResponse(c, b); }
    void on_spend_failure(const std::string& e) override { HandleSpendCurrencyResponseFailure(e); }
    void on_currency_balance_failure(const std::string& e) override { HandleGetCurrencyBalanceResponseFailure(e); }
    void on_award_failure(const std::string& e) override { HandleAwardCurrencyResponseFailure(e); }

private:
    platform::ads::AdSdk* sdk() const;
    void StopListening();
    platform::ads::AdSdk* listening_to_ = nullptr;
    RewardedPlacement offerwall_{kPlacementName, offerwallPlacement,
                                 {.connected = [this] { HandleConnectSuccess(); },
                                  .request_succeeded = [this](const auto& p) { HandlePlacementRequestSuccess(p); },
                                  .ready = [this](const auto& p) { HandlePlacementContentReady(p); },
                                  .dismissed = [this](const auto& p) { HandleContentDismiss(p); }}};
};

}  // namespace ads
