/*
 * Answers the SDK's calls from scripted in-memory state and records each call as text before
 * acting on it. An outcome is decided when the call is made and told later through notify().
 * Connection and content flags change at delivery, while the balance changes at once. Scripted
 * failures are used up one per call and take precedence over the ordinary checks.
 */
#include "platform/ads/fake_ad_sdk.h"

#include <algorithm>
#include <climits>

namespace platform::ads {

std::optional<std::string> FakeAdSdk::take(std::deque<std::string>& failures) {
    if (failures.empty()) return std::nullopt;
    std::string e = std::move(failures.front());
    failures.pop_front();
    return e;
}

// A name that was never scripted counts as true, so placements fill and become ready by default.
bool FakeAdSdk::lookup(const std::map<std::string, bool>& table, const std::string& name) const {
    auto it = table.find(name);
    return it == table.end() ? true : it->second;
}

// Compares whole lines: "spend 4" doesn't count a recorded "spend 40".
std::size_t FakeAdSdk::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
}

void FakeAdSdk::connect() {
    calls_.push_back("connect");
    // The call is already recorded, so two overlapping connects count as 2 but get one answer.
    if (connecting_) return;  // one answer for overlapping connects
    connecting_ = true;
    if (!connect_succeeds_) {
        notify(delay_, [this] { connecting_ = false; }, [](AdListener& l) { l.on_connect_failure("connection refused"); });
        return;
    }
    notify(
        delay_,
        [this] {
            connecting_ = false;
            connected_ = true;
        },
        [](AdListener& l) { l.on_connect_success(); });
}

PlacementPtr FakeAdSdk::create_placement(const std::string& name) {
    calls_.push_back("create_placement " + name);
    return make_placement(name);
}

void FakeAdSdk::placement_request(const PlacementPtr& p) {
    calls_.push_back("request_content " + p->name());
    if (!connected_) {
        notify(delay_, [p](AdListener& l) { l.on_request_failure(p, "not connected"); });
        return;
    }
    bool fill = lookup(fill_, p->name());
    bool ready = fill && lookup(ready_follows_, p->name());
    p->state().requesting = true;
    // The captured p keeps the placement alive until delivery. This note must be queued before the
    // ready note, whose apply step copies the available flag set here.
    notify(
        delay_,
        [p, fill] {
            p->state().requesting = false;
            p->state().available = fill;
        },
        [p](AdListener& l) { l.on_request_success(p); });
    if (ready) notify(delay_, [p] { p->state().ready = p->state().available; }, [p](AdListener& l) { l.on_content_ready(p); });
}

void FakeAdSdk::placement_show(const PlacementPtr& p) {
    calls_.push_back("show_content " + p->name());
    // One show at a time. showing_ is weak, so a placement the game has dropped no longer blocks
    // the next show.
    if (!p->state().ready || showing_.lock()) return;
    // Shown content is used up: a new request is needed for the next show.
    p->state().ready = false;
    p->state().available = false;
    p->state().showing = true;
    showing_ = p;
    // Takes two steps: this note closes the content, and dismiss_showing() then queues the
    // dismissal, which waits for a later poll().
    if (auto_dismiss_) notify(delay_, [this] { dismiss_showing(); }, {});
}

PlacementPtr FakeAdSdk::showing() const { return showing_.lock(); }

bool FakeAdSdk::dismiss_showing() {
    PlacementPtr p = showing_.lock();
    if (!p) return false;
    // Cleared before listeners hear of it, so new content can be shown while the dismissal is
    // still queued.
    showing_.reset();
    p->state().showing = false;
    notify(delay_, [p](AdListener& l) { l.on_content_dismissed(p); });
    return true;
}

void FakeAdSdk::request_balance() {
    calls_.push_back("request_balance");
    if (auto e = take(balance_failures_)) {
        notify(delay_, [e = *e](AdListener& l) { l.on_currency_balance_failure(e); });
        return;
    }
    int now_balance = balance_;  // as it stands when asked
    notify(delay_, [this, now_balance](AdListener& l) { l.on_currency_balance(currency_, now_balance); });
}

void FakeAdSdk::spend(int amount) {
    calls_.push_back("spend " + std::to_string(amount));
    std::optional<std::string> e = take(spend_failures_);
    if (!e && amount < 0) e = "amount must not be negative";
    if (!e && amount > balance_) e = "not enough credits";
    if (e) {
        notify(delay_, [e = *e](AdListener& l) { l.on_spend_failure(e); });
        return;
    }
    // Deducted at once, so with a balance of 40 two spends of 30 in one frame give an answer of 10
    // and then a failure.
    balance_ -= amount;
    int now_balance = balance_;
    notify(delay_, [this, now_balance](AdListener& l) { l.on_spend_answer(currency_, now_balance); });
}

void FakeAdSdk::award(int amount, const std::string& reason) {
    calls_.push_back("award " + std::to_string(amount) + (reason.empty() ? "" : " " + reason));
    std::optional<std::string> e = take(award_failures_);
    if (!e && amount <= 0) e = "amount must be positive";
    // Subtracting from INT_MAX avoids overflowing in the check itself; amount is positive here
    // because the line above has already set e otherwise.
    if (!e && balance_ > INT_MAX - amount) e = "balance would overflow";
    if (e) {
        notify(delay_, [e = *e](AdListener& l) { l.on_award_failure(e); });
        return;
    }
    balance_ += amount;
    int now_balance = balance_;
    notify(delay_, [this, now_balance](AdListener& l) { l.on_award_answer(currency_, now_balance); });
}

}  // namespace platform::ads
