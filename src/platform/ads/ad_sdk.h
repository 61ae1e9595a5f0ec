#pragma once
// The advertising SDK as the game sees it: a connection, named placements whose content is
// requested, becomes ready and is shown full-screen, and a virtual-currency account.
//
// Every answer is a notification, queued and delivered later from poll() on the UI loop to
// every listener registered at the moment of delivery; notifications are global (each
// listener hears about every placement). A listener removed before delivery hears nothing;
// removing (or adding) listeners from inside a notification is safe. Notifications queued
// while poll() delivers wait for the next poll().
//
//   struct Panel : AdListener { void on_connect_success() override { ... } };
//   sdk.add_listener(&panel);            // on activation
//   if (sdk.is_connected()) panel.on_connect_success(); else sdk.connect();
//   sdk.remove_listener(&panel);         // on deactivation (and before the listener dies)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace platform::ads {

class Placement;
using PlacementPtr = std::shared_ptr<Placement>;

// Handlers of the SDK's notifications; each has an empty default, so a listener overrides
// only what it handles. The currency name is the account's currency ("credits").
class AdListener {
public:
    virtual ~AdListener() = default;
    virtual void on_connect_success() {}
    virtual void on_connect_failure(const std::string& /*error*/) {}
    // The content request finished; the placement may or may not have content available.
    virtual void on_request_success(const PlacementPtr& /*placement*/) {}
    virtual void on_request_failure(const PlacementPtr& /*placement*/, const std::string& /*error*/) {}
    virtual void on_content_ready(const PlacementPtr& /*placement*/) {}
    // The player closed the shown content.
    virtual void on_content_dismissed(const PlacementPtr& /*placement*/) {}
    virtual void on_currency_balance(const std::string& /*currency*/, int /*balance*/) {}
    virtual void on_currency_balance_failure(const std::string& /*error*/) {}
    virtual void on_spend_answer(const std::string& /*currency*/, int /*balance*/) {}
    virtual void on_spend_failure(const std::string& /*error*/) {}
    virtual void on_award_answer(const std::string& /*currency*/, int /*balance*/) {}
    virtual void on_award_failure(const std::string& /*error*/) {}
};

// Implementations' side of a placement (internal).
class PlacementHost {
public:
    virtual ~PlacementHost() = default;
    virtual void request_content(const PlacementPtr& placement) = 0;
    virtual void show_content(const PlacementPtr& placement) = 0;
};

// One named placement. The game may keep it in a static past the SDK's life: once the SDK
// is gone, requests and shows do nothing and the queries answer false.
class Placement : public std::enable_shared_from_this<Placement> {
public:
    Placement(std::string name, std::uint64_t id, std::weak_ptr<PlacementHost> host)
        : name_(std::move(name)), id_(id), host_(std::move(host)) {}

    const std::string& name() const { return name_; }
    std::uint64_t id() const { return id_; }  // unique per placement object

    // Later: on_request_success, and on_content_ready when content is available.
    void request_content();
    // True once a request succeeded with content (until the content is shown).
    bool is_content_available() const;
    // True once content is ready to show (until it is shown).
    bool is_content_ready() const;
    // Shows the content full-screen when it is ready (otherwise nothing); on_content_dismissed
    // follows when the player closes it.
    void show_content();

    // Kept by the implementation.
    struct State {
        bool requesting = false;
        bool available = false;
        bool ready = false;
        bool showing = false;
    };
    State& state() { return state_; }
    const State& state() const { return state_; }

private:
    std::string name_;
    std::uint64_t id_;
    std::weak_ptr<PlacementHost> host_;
    State state_;
};

class AdSdk {
public:
    virtual ~AdSdk() = default;

    // True once a connect has succeeded.
    virtual bool is_connected() const = 0;
    // Later on_connect_success (or on_connect_failure).
    virtual void connect() = 0;
    virtual PlacementPtr create_placement(const std::string& name) = 0;

    // Later on_currency_balance or on_currency_balance_failure.
    virtual void request_balance() = 0;
    // Later on_spend_answer with the new balance, or on_spend_failure.
    virtual void spend(int amount) = 0;
    // Later on_award_answer with the new balance, or on_award_failure.
    virtual void award(int amount, const std::string& reason = {}) = 0;

    virtual void add_listener(AdListener* listener) = 0;
    virtual void remove_listener(AdListener* listener) = 0;

    // Delivers the notifications that are due. Once per frame on the UI loop.
    virtual void poll() = 0;
    // Notifications queued and not yet delivered (the app's idle probe).
    virtual std::size_t pending_notifications() const = 0;
};

// The listener list, the notification queue and placement bookkeeping shared by the
// implementations. Without a clock every delay is zero: a notification waits for the next
// poll() only.
class NotifyingAdSdk : public AdSdk {
public:
    explicit NotifyingAdSdk(const Clock* clock);
    ~NotifyingAdSdk() override;

    void add_listener(AdListener* listener) override;
    void remove_listener(AdListener* listener) override;
    void poll() override;
    std::size_t pending_notifications() const override { return queue_.size(); }

protected:
    double now() const { return clock_ ? clock_->now() : 0.0; }
    PlacementPtr make_placement(const std::string& name);

    // At delivery, `apply` runs first (the SDK's own state changes then, so queries made by
    // listeners agree with the notification), then `tell` for each listener.
    void notify(double delay, std::function<void()> apply, std::function<void(AdListener&)> tell);
    void notify(double delay, std::function<void(AdListener&)> tell) { notify(delay, {}, std::move(tell)); }

    // Placement operations, called through the placement.
    virtual void placement_request(const PlacementPtr& placement) = 0;
    virtual void placement_show(const PlacementPtr& placement) = 0;

    // Every placement made and still alive somewhere, oldest first.
    std::vector<PlacementPtr> live_placements() const;

private:
    class Host;
    struct Note {
        std::function<void()> apply;
        std::function<void(AdListener&)> tell;
    };
    const Clock* clock_;
    std::vector<AdListener*> listeners_;
    std::map<std::pair<double, std::uint64_t>, Note> queue_;
    std::uint64_t next_seq_ = 1;
    std::uint64_t next_placement_ = 1;
    std::shared_ptr<Host> host_;
    std::vector<std::weak_ptr<Placement>> placements_;
};

}  // namespace platform::ads
