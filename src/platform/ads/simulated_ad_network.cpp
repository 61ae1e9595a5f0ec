/*
 * Simulates an ad network on the UI loop: calls queue notifications with set delays, and the base
 * class's poll() delivers them. A placement goes from requested to available to ready to showing,
 * and its state changes inside the queued notes up to ready, then directly when it is shown and
 * closed. Shown content is handed to the presenter, whose callbacks come back to close the show or
 * to complete an offerwall task. Credits live in the store, which spend, award and task completion
 * change at once, ahead of any answer. Failure switches are read when a call is made, so answers
 * already queued keep their outcome.
 */
#include "platform/ads/simulated_ad_network.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ads {

// The last two values of each row are repeatable and completed, so only watch_trailer can pay its
// reward more than once. The store counts completions by id, so a changed id starts again from
// zero.
std::vector<OfferwallTask> default_offerwall_tasks() {
    return {
        {"install_partner_game", "Install a partner game", "Установите игру партнёра", 50, false, false},
        {"reach_level_5", "Reach level 5 in a partner game", "Достигните 5-го уровня в игре партнёра", 120, false, false},
        {"answer_survey", "Answer a short survey", "Ответьте на короткий опрос", 25, false, false},
        {"watch_trailer", "Watch a game trailer", "Посмотрите трейлер игры", 10, true, false},
    };
}

// --- failure switches ---------------------------------------------------------------------

Status AdFailures::add(std::string_view spec) {
    // Splits at the first colon: "slow_content:quiz:5" gives op "slow_content" and rest "quiz:5",
    // while "award" has no colon and leaves rest empty. Each error returns before a switch is
    // touched, so a refused spec changes nothing.
    auto colon = spec.find(':');
    std::string_view op = spec.substr(0, colon);
    std::string_view rest = colon == std::string_view::npos ? std::string_view{} : spec.substr(colon + 1);
    if (op == "award" || op == "spend" || op == "balance") {
        if (!rest.empty()) return make_error("\"" + std::string(op) + "\" is the account's, not a placement's: no \":\" part");
        (op == "award" ? award_fails : op == "spend" ? spend_fails : balance_fails) = true;
        return ok_status();
    }
    if (op != "no_content" && op != "slow_content")
        return make_error("unknown ad failure \"" + std::string(op) +
                          "\" (award, spend, balance, no_content:PLACEMENT, slow_content:PLACEMENT[:SECONDS])");
    // Without a second colon, substr up to npos takes the whole rest as the placement name.
    auto second = rest.find(':');
    std::string placement(rest.substr(0, second));
    if (placement.empty()) return make_error("\"" + std::string(op) + "\" needs a placement: " + std::string(op) + ":NAME");
    if (op == "no_content") {
        if (second != std::string_view::npos) return make_error("no_content takes no seconds");
        no_content.insert(placement);
        return ok_status();
    }
    double seconds = kSlowContentSeconds;
    if (second != std::string_view::npos) {
        std::string text(rest.substr(second + 1));
        char* end = nullptr;
        seconds = std::strtod(text.c_str(), &end);
        // The end check refuses trailing text such as "5s". Writing !(seconds > 0) instead of
        // seconds <= 0 also refuses not-a-number, and infinity fails the upper limit.
        if (text.empty() || end != text.c_str() + text.size() || !(seconds > 0) || seconds > 3600)
            return make_error("slow_content seconds must be a number above 0, at most 3600: \"" + text + "\"");
    }
    slow_content[placement] = seconds;
    return ok_status();
}

// --- headless presenter -----------------------------------------------------------------

void HeadlessAdPresenter::show_ad(const Placement&, double seconds, std::function<void()> on_closed) {
    ++shows_;
    close_at_ = clock_->now() + seconds + extra_seconds;
    on_closed_ = std::move(on_closed);
}

void HeadlessAdPresenter::show_offerwall(const std::vector<OfferwallTask>& tasks,
                                         std::function<void(const std::string&)> on_complete,
                                         std::function<void()> on_closed) {
    ++shows_;
    // Completion is reported from inside this call, before on_closed_ is stored, so the caller
    // must be ready for it by then. A repeatable task never arrives marked completed, so
    // watch_trailer is chosen on each show once the tasks before it are done.
    if (complete_first_task) {
        auto open = std::find_if(tasks.begin(), tasks.end(), [](const OfferwallTask& t) { return !t.completed; });
        if (open != tasks.end() && on_complete) on_complete(open->id);
    }
    close_at_ = clock_->now() + offerwall_seconds;
    on_closed_ = std::move(on_closed);
}

void HeadlessAdPresenter::update() {
    if (!on_closed_ || clock_->now() < close_at_) return;
    // The callback is moved out and the member emptied before the call, so showing() is already
    // false inside it, and a new show started from it is not wiped afterwards.
    auto closed = std::move(on_closed_);
    on_closed_ = nullptr;
    closed();
}

// --- network ----------------------------------------------------------------------------

Result<std::unique_ptr<SimulatedAdNetwork>> SimulatedAdNetwork::open(SimulatedAdSettings settings, const Clock& clock,
                                                                     AdPresenter& presenter, Log& log) {
    auto store = CreditStore::open(settings.credits_path, settings.currency);
    if (!store) return make_error(store.error());
    return std::unique_ptr<SimulatedAdNetwork>(
        new SimulatedAdNetwork(std::move(settings), clock, presenter, log, std::move(*store)));
}

SimulatedAdNetwork::SimulatedAdNetwork(SimulatedAdSettings settings, const Clock& clock, AdPresenter& presenter,
                                       Log& log, std::unique_ptr<CreditStore> store)
    : NotifyingAdSdk(&clock), settings_(std::move(settings)), presenter_(&presenter), log_(&log), store_(std::move(store)) {}

// Presenter callbacks test this flag before they touch the network, so a close reported after
// destruction does nothing.
SimulatedAdNetwork::~SimulatedAdNetwork() { *alive_ = false; }

void SimulatedAdNetwork::connect() {
    if (connecting_) return;  // overlapping connects get one answer
    connecting_ = true;
    // Both flags change at delivery, so is_connected() stays false until the poll that reports the
    // success. A connect() made when already connected is answered again.
    notify(
        settings_.connect_delay,
        [this] {
            connecting_ = false;
            connected_ = true;
        },
        [](AdListener& l) { l.on_connect_success(); });
}

PlacementPtr SimulatedAdNetwork::create_placement(const std::string& name) {
    ++counts_[name].created;
    return make_placement(name);
}

std::map<std::string, SimulatedAdNetwork::PlacementCounts> SimulatedAdNetwork::placement_counts() const {
    auto counts = counts_;
    // The two live flags are worked out afresh on the copy, because several placement objects can
    // share one name: one ready object is enough to set ready_now.
    for (auto& [name, c] : counts) c.ready_now = c.showing_now = false;
    for (const PlacementPtr& p : live_placements()) {
        auto& c = counts[p->name()];
        c.ready_now = c.ready_now || p->state().ready;
        c.showing_now = c.showing_now || p->state().showing;
    }
    return counts;
}

void SimulatedAdNetwork::placement_request(const PlacementPtr& p) {
    if (!connected_) {
        notify(0.0, [p](AdListener& l) { l.on_request_failure(p, "not connected"); });
        return;
    }
    // A repeated request joins the one under way: it is neither counted nor answered separately.
    if (p->state().requesting) return;
    p->state().requesting = true;
    ++counts_[p->name()].requested;
    // Fill and delay are fixed here and captured by the notes. With the default settings, a slow
    // placement's content is ready about 0.5 + 1 + 30 = 31.5 seconds after the request.
    bool fill = settings_.failures.no_content.count(p->name()) == 0;
    double ready_delay = settings_.ready_delay;
    if (auto slow = settings_.failures.slow_content.find(p->name()); slow != settings_.failures.slow_content.end())
        ready_delay += slow->second;
    notify(
        settings_.request_delay,
        [this, p, fill, ready_delay] {
            p->state().requesting = false;
            p->state().available = fill;
            // Queued during delivery, so content-ready comes in a later poll than request-success,
            // even with a zero delay.
            if (fill)
                notify(ready_delay,
                       [this, p] {
                           // Showing earlier content in the meantime clears available, and this
                           // note then leaves ready false.
                           p->state().ready = p->state().available;
                           if (p->state().ready) ++counts_[p->name()].ready;
                       },
                       [p](AdListener& l) { l.on_content_ready(p); });
        },
        [p](AdListener& l) { l.on_request_success(p); });
}

void SimulatedAdNetwork::placement_show(const PlacementPtr& p) {
    // One show at a time across all placements; a show refused here leaves the placement's content
    // ready for later.
    if (!p->state().ready || showing_) return;
    p->state().ready = false;
    p->state().available = false;
    p->state().showing = true;
    // Set before the presenter is called, because closed() ignores a placement that is not the one
    // in showing_, and a presenter may close at once.
    showing_ = p;
    ++counts_[p->name()].shown;
    std::weak_ptr<bool> alive = alive_;
    auto on_closed = [this, alive, p] {
        if (auto a = alive.lock(); a && *a) closed(p);
    };
    if (settings_.offerwall_placements.count(p->name())) {
        auto on_complete = [this, alive](const std::string& task_id) {
            if (auto a = alive.lock(); a && *a) complete_task(task_id);
        };
        // The task list is a temporary that ends with this call, so a presenter must copy what it
        // wants to keep.
        presenter_->show_offerwall(offerwall(), on_complete, on_closed);
    } else {
        presenter_->show_ad(*p, settings_.ad_seconds, on_closed);
    }
}

void SimulatedAdNetwork::closed(const PlacementPtr& p) {
    if (showing_ != p) return;  // a second close of the same show
    // The slot is freed before the dismissal is delivered, so a listener can show other content
    // from on_content_dismissed.
    showing_.reset();
    p->state().showing = false;
    ++counts_[p->name()].dismissed;
    notify(0.0, [p](AdListener& l) { l.on_content_dismissed(p); });
}

std::vector<OfferwallTask> SimulatedAdNetwork::offerwall() const {
    std::vector<OfferwallTask> tasks = settings_.tasks;
    for (auto& t : tasks) {
        auto done = store_->task_completions(t.id);
        // When the store cannot be read, the task is listed as open; complete_task() reads the
        // count again before paying.
        t.completed = !t.repeatable && done && *done > 0;
    }
    return tasks;
}

void SimulatedAdNetwork::complete_task(const std::string& task_id) {
    auto it = std::find_if(settings_.tasks.begin(), settings_.tasks.end(),
                           [&](const OfferwallTask& t) { return t.id == task_id; });
    if (it == settings_.tasks.end()) {
        log_->warn("offerwall: no task \"{}\"", task_id);
        return;
    }
    // Counted again because the presenter's list dates from when the show began, and the same task
    // may be reported twice in one show. No notification follows a completion; the game sees the
    // credits at its next balance request.
    auto done = store_->task_completions(task_id);
    if (!done) {
        log_->warn("offerwall: {}", done.error());
        return;
    }
    if (!it->repeatable && *done > 0) return;  // once only
    auto balance = store_->complete_task(task_id, it->reward);
    if (!balance)
        log_->warn("offerwall: {}", balance.error());
    else
        log_->info("offerwall: task {} done, +{} {}", task_id, it->reward, settings_.currency);
}

// Currency answers report the balance as it stands when they are delivered.
void SimulatedAdNetwork::request_balance() {
    if (settings_.failures.balance_fails) {
        notify(settings_.currency_delay, [](AdListener& l) { l.on_currency_balance_failure("balance refused (simulated failure)"); });
        return;
    }
    // Read at delivery: with 100 credits, a spend of 40 made during the delay makes this answer
    // 60.
    notify(settings_.currency_delay, [this](AdListener& l) {
        auto b = store_->balance();
        if (b)
            l.on_currency_balance(settings_.currency, *b);
        else
            l.on_currency_balance_failure(b.error());
    });
}

void SimulatedAdNetwork::spend(int amount) {
    // The account changes now, once; every listener then hears the same outcome.
    auto after = settings_.failures.spend_fails ? Result<int>(make_error("spend refused (simulated failure)"))
                                                : store_->spend(amount, "spend");
    // The captured result is the balance right after this spend: from 100, spends of 30 and then
    // 20 answer 70 and 50, even if both are delivered later.
    notify(settings_.currency_delay, [this, after](AdListener& l) {
        if (after)
            l.on_spend_answer(settings_.currency, *after);
        else
            l.on_spend_failure(after.error());
    });
}

void SimulatedAdNetwork::award(int amount, const std::string& reason) {
    // Only the chosen branch runs, so a simulated failure never reaches the store. A reason
    // "promo" is stored as "award promo".
    auto after = settings_.failures.award_fails
                     ? Result<int>(make_error("award refused (simulated failure)"))
                     : store_->award(amount, reason.empty() ? "award" : "award " + reason);
    notify(settings_.currency_delay, [this, after](AdListener& l) {
        if (after)
            l.on_award_answer(settings_.currency, *after);
        else
            l.on_award_failure(after.error());
    });
}

void SimulatedAdNetwork::poll() {
    // The presenter goes first so that a dismissal it causes is already queued when delivery
    // starts, instead of waiting for another frame.
    presenter_->update();
    NotifyingAdSdk::poll();
}

}  // namespace platform::ads
