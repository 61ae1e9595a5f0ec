#pragma once
// A local stand-in for an ad network, for the demo: it connects after a short delay, has
// content ready a little after each request, shows an advertisement (or, for the offerwall
// placement, a list of tasks that earn credits) through a presenter, and keeps the player's
// credit account in its own SQLite file.
//
// The full-screen pictures are the app's: it implements AdPresenter with widgets. The
// headless presenter below stands in where there is no screen (tests, headless runs).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "platform/ads/ad_sdk.h"
#include "platform/ads/credit_store.h"
#include "platform/core/log.h"
#include "platform/core/result.h"

namespace platform::ads {

struct OfferwallTask {
    std::string id;
    std::string title_en;
    std::string title_ru;
    int reward = 0;
    bool repeatable = false;
    bool completed = false;  // filled when shown: done before and not repeatable
};

// The offerwall of the demo.
std::vector<OfferwallTask> default_offerwall_tasks();

// Draws shown content and reports the player's actions. Exactly one of the callbacks that
// end a show (on_closed) must be called once per show; on_complete may be called for tasks
// before that. Callbacks may outlive the network: they then do nothing.
class AdPresenter {
public:
    virtual ~AdPresenter() = default;
    // A full-screen advertisement; the close button appears after `seconds`.
    virtual void show_ad(const Placement& placement, double seconds, std::function<void()> on_closed) = 0;
    virtual void show_offerwall(const std::vector<OfferwallTask>& tasks,
                                std::function<void(const std::string& task_id)> on_complete,
                                std::function<void()> on_closed) = 0;
    // Once per frame, from the network's poll().
    virtual void update() {}
};

// Closes an advertisement once its seconds (plus `extra_seconds`) have passed on the clock;
// on the offerwall it completes the first open task and closes after `offerwall_seconds`.
class HeadlessAdPresenter final : public AdPresenter {
public:
    explicit HeadlessAdPresenter(const Clock& clock) : clock_(&clock) {}
    double extra_seconds = 0.0;
    double offerwall_seconds = 2.0;
    bool complete_first_task = true;

    void show_ad(const Placement& placement, double seconds, std::function<void()> on_closed) override;
    void show_offerwall(const std::vector<OfferwallTask>& tasks, std::function<void(const std::string&)> on_complete,
                        std::function<void()> on_closed) override;
    void update() override;
    bool showing() const { return static_cast<bool>(on_closed_); }
    std::size_t shows() const { return shows_; }

private:
    const Clock* clock_;
    double close_at_ = 0.0;
    std::function<void()> on_closed_;
    std::size_t shows_ = 0;
};

// Ways the simulated network fails, so that the game's handling of each can be reached from
// outside (skins --ad-failure, the automation command "ad_failure"). The currency operations
// act on the one account; the content switches are per placement. Switched at any time, they
// apply to what is asked from then on.
struct AdFailures {
    static constexpr double kSlowContentSeconds = 30.0;  // the default delay of slow content
    bool award_fails = false;    // award answers fail; the account is not changed
    bool spend_fails = false;    // spend answers fail; the account is not changed
    bool balance_fails = false;  // balance answers fail
    std::set<std::string> no_content;            // requests of these placements find no content
    std::map<std::string, double> slow_content;  // seconds more before these placements' content is ready

    // One switch in the command line's form: "award", "spend", "balance",
    // "no_content:PLACEMENT", "slow_content:PLACEMENT" or "slow_content:PLACEMENT:SECONDS".
    Status add(std::string_view spec);
};

struct SimulatedAdSettings {
    std::string credits_path;                 // the account's SQLite file
    std::string currency = "credits";
    double connect_delay = 1.0;
    double request_delay = 0.5;               // request to request-success
    double ready_delay = 1.0;                 // request-success to content-ready
    double currency_delay = 0.2;              // balance, spend and award answers
    double ad_seconds = 5.0;                  // before the close button shows
    std::set<std::string> offerwall_placements = {"offerwall_placement"};
    AdFailures failures;                      // none by default
    std::vector<OfferwallTask> tasks = default_offerwall_tasks();
};

class SimulatedAdNetwork final : public NotifyingAdSdk {
public:
    // Fails when the account file cannot be opened.
    static Result<std::unique_ptr<SimulatedAdNetwork>> open(SimulatedAdSettings settings, const Clock& clock,
                                                            AdPresenter& presenter, Log& log = null_log());
    ~SimulatedAdNetwork() override;

    bool is_connected() const override { return connected_; }
    void connect() override;
    PlacementPtr create_placement(const std::string& name) override;
    void request_balance() override;
    void spend(int amount) override;
    void award(int amount, const std::string& reason = {}) override;
    void poll() override;

    // The offerwall as it would be shown now (completed flags filled).
    std::vector<OfferwallTask> offerwall() const;

    // What happened to the placements of one name so far (for QA's observation).
    struct PlacementCounts {
        int created = 0;
        int requested = 0;   // requests taken (not the ones refused while unconnected)
        int ready = 0;       // content-ready notifications
        int shown = 0;
        int dismissed = 0;
        bool ready_now = false;  // a live placement of the name has content ready
        bool showing_now = false;
    };
    // By placement name.
    std::map<std::string, PlacementCounts> placement_counts() const;
    // The account's balance as it stands, read directly (no notification).
    Result<int> current_balance() { return store_->balance(); }
    // The failure switches in force; set_failures replaces them.
    const AdFailures& failures() const { return settings_.failures; }
    void set_failures(AdFailures failures) { settings_.failures = std::move(failures); }
    // Credits put into the account from outside the game (a QA lever): no notification
    // follows; the game's next balance request sees them. The new balance.
    Result<int> grant(int amount) { return store_->award(amount, "granted outside the game"); }

protected:
    void placement_request(const PlacementPtr& placement) override;
    void placement_show(const PlacementPtr& placement) override;

private:
    SimulatedAdNetwork(SimulatedAdSettings settings, const Clock& clock, AdPresenter& presenter, Log& log,
                       std::unique_ptr<CreditStore> store);
    void complete_task(const std::string& task_id);
    void closed(const PlacementPtr& placement);

    SimulatedAdSettings settings_;
    AdPresenter* presenter_;
    Log* log_;
    std::unique_ptr<CreditStore> store_;
    bool connected_ = false;
    bool connecting_ = false;
    PlacementPtr showing_;
    std::map<std::string, PlacementCounts> counts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // guards presenter callbacks
};

}  // namespace platform::ads
