#pragma once
// A scriptable AdSdk for tests. Every call is recorded as a line of text ("connect",
// "create_placement free_case", "request_content free_case", "show_content free_case",
// "request_balance", "spend 40", "award 10 promo"). Answers come on the next poll() (or
// after `delay` seconds of the clock given).
//
//   FakeAdSdk sdk;
//   sdk.set_balance(40);
//   sdk.set_fill("quiz_continue", false);   // requests succeed with no content
//   sdk.fail_next_award("server busy");
//   ... sdk.poll() each frame ...
//   sdk.dismiss_showing();                  // the player closes the advertisement

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ads/ad_sdk.h"

namespace platform::ads {

class FakeAdSdk final : public NotifyingAdSdk {
public:
    explicit FakeAdSdk(const Clock* clock = nullptr) : NotifyingAdSdk(clock) {}

    // --- script --------------------------------------------------------------------------
    // Connected at once, without a notification (as if connected before the test began).
    void set_connected(bool connected) { connected_ = connected; }
    // When false, connect() answers on_connect_failure and stays unconnected.
    void set_connect_succeeds(bool succeeds) { connect_succeeds_ = succeeds; }
    // Whether a content request for this placement name finds content (default true).
    void set_fill(const std::string& placement, bool has_content) { fill_[placement] = has_content; }
    // When false, request-success comes but content-ready never does (content still loading).
    void set_ready_follows(const std::string& placement, bool follows) { ready_follows_[placement] = follows; }
    // Dismiss shown content by itself on the next poll (default false: the test dismisses).
    void set_auto_dismiss(bool on) { auto_dismiss_ = on; }
    void set_delay(double seconds) { delay_ = seconds; }
    void set_currency(std::string name) { currency_ = std::move(name); }
    void set_balance(int balance) { balance_ = balance; }
    int balance() const { return balance_; }
    void fail_next_balance(std::string error) { balance_failures_.push_back(std::move(error)); }
    void fail_next_spend(std::string error) { spend_failures_.push_back(std::move(error)); }
    void fail_next_award(std::string error) { award_failures_.push_back(std::move(error)); }

    // Closes the content being shown (as the player's close button would); false when none.
    bool dismiss_showing();
    PlacementPtr showing() const;

    // --- record --------------------------------------------------------------------------
    const std::vector<std::string>& calls() const { return calls_; }
    std::size_t count(const std::string& call) const;
    void clear_calls() { calls_.clear(); }

    // --- AdSdk ---------------------------------------------------------------------------
    bool is_connected() const override { return connected_; }
    void connect() override;
    PlacementPtr create_placement(const std::string& name) override;
    void request_balance() override;
    void spend(int amount) override;
    void award(int amount, const std::string& reason = {}) override;

protected:
    void placement_request(const PlacementPtr& placement) override;
    void placement_show(const PlacementPtr& placement) override;

private:
    static std::optional<std::string> take(std::deque<std::string>& failures);
    bool lookup(const std::map<std::string, bool>& table, const std::string& name) const;

    bool connected_ = false;
    bool connecting_ = false;
    bool connect_succeeds_ = true;
    bool auto_dismiss_ = false;
    double delay_ = 0.0;
    std::string currency_ = "credits";
    int balance_ = 0;
    std::map<std::string, bool> fill_;
    std::map<std::string, bool> ready_follows_;
    std::deque<std::string> balance_failures_, spend_failures_, award_failures_;
    std::weak_ptr<Placement> showing_;
    std::vector<std::string> calls_;
};

}  // namespace platform::ads
