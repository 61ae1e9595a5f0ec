/*
 * Draws an advertisement or a list of tasks as widgets over the current scene and reports back
 * through callbacks. Both kinds of show start in begin(), which replaces the old overlay with a
 * fresh one holding a title and a close button. A set on_closed_ marks a show as running, and
 * update() has to be called regularly to move the countdown on and to notice that the overlay has
 * gone. The close button and a lost scene both end in close(), which clears the state before it
 * runs the callback. Objects are kept as handles, so one destroyed with its scene reads as null.
 */
#include "ad_overlay.h"

#include <cmath>

#include "platform/ui/ui.h"
#include "widget_builders.h"

namespace skins::app {

namespace ui = platform::ui;
using platform::Color;
using platform::format_text;
using platform::SceneObject;

namespace {

// An open task's row, and the flash a tap on a repeatable one gives it.
constexpr Color kOpenTask{0.15f, 0.2f, 0.4f, 1};
constexpr Color kAcknowledged{0.2f, 0.5f, 0.3f, 1};

// The collider gives the button its tap area, so callers pass the same size as the sprite they
// draw.
ui::Button& add_button(SceneObject& o, float w, float h) {
    auto& collider = o.add_component<ui::BoxCollider>();
    collider.set_size({w, h, 0});
    return o.add_component<ui::Button>();
}

}  // namespace

// The actions of the close button and of the task rows capture this presenter, so the overlay must
// not outlive it. on_closed_ is not called here.
WidgetAdPresenter::~WidgetAdPresenter() {
    if (SceneObject* o = overlay_.get()) o->destroy();
}

// The language is compared by its own display name, not by a code; without a localization the
// texts are English.
bool WidgetAdPresenter::russian() const {
    auto* loc = ui::localization(runtime_);
    return loc != nullptr && loc->language() == "Русский";
}

// Returns null when no scene is loaded. The callers store on_closed_ before calling this, so that
// update() can still end such a show.
SceneObject* WidgetAdPresenter::begin(const std::string& title) {
    if (SceneObject* old = overlay_.get()) old->destroy();
    platform::Scene* scene = runtime_.scene();
    if (scene == nullptr) return nullptr;
    SceneObject& overlay = scene->root().create_child("AdOverlay");
    overlay.set_tag("ad_overlay");
    add_sprite(overlay, 1920, 1080, Color{0.02f, 0.03f, 0.06f, 0.94f}, kDepth);
    // Taps on the overlay stop here instead of reaching the screen below.
    overlay.add_component<ui::BoxCollider>().set_size({1920, 1080, 0});
    SceneObject& heading = overlay.create_child("title");
    heading.set_local_position({0, 400, 0});
    add_label(heading, title, 1200, 90, 64, kDepth + 2);

    SceneObject& close = overlay.create_child("AdCloseButton");
    close.set_tag("ad_close");
    close.set_local_position({820, 470, 0});
    add_sprite(close, 220, 80, Color{0.8f, 0.2f, 0.2f, 1}, kDepth + 3, 16);
    add_label(close.create_child("Label"), russian() ? "Закрыть" : "Close", 200, 60, 32, kDepth + 4);
    add_button(close, 220, 80).set_action([this] { this->close(); });
    // Escape closes it as the close button does: not while the button waits for the countdown.
    overlay.add_component<ui::BackAction>().set_button(&close);
    overlay_ = overlay.handle();
    close_button_ = close.handle();
    return &overlay;
}

void WidgetAdPresenter::show_ad(const platform::ads::Placement& placement, double seconds,
                                std::function<void()> on_closed) {
    // An advertisement has no tasks, so a callback left from an offerwall is dropped.
    on_complete_ = nullptr;
    on_closed_ = std::move(on_closed);
    SceneObject* overlay = begin(russian() ? "Реклама" : "Advertisement");
    if (overlay == nullptr) return;  // no scene: update() closes the show
    SceneObject& banner = overlay->create_child("banner");
    add_sprite(banner, 1000, 480, Color{0.2f, 0.36f, 1, 1}, kDepth + 1, 40);
    SceneObject& text = banner.create_child("text");
    add_label(text, russian() ? "Демо-реклама: " + placement.name() : "Demo advertisement: " + placement.name(), 900,
              80, 44, kDepth + 2);
    SceneObject& countdown = overlay->create_child("countdown");
    countdown.set_local_position({0, -340, 0});
    add_label(countdown, "", 900, 60, 36, kDepth + 2, Color{0.8f, 0.8f, 0.85f, 1});
    countdown_ = countdown.handle();
    // The end is kept as a moment of the runtime's clock: 5 seconds started at time 100 give 105,
    // whatever the length of the frames between.
    close_at_ = runtime_.time() + seconds;
    // No countdown shows -1, so the update() below is sure to write the first text.
    shown_seconds_ = -1;
    // The button is hidden until the time is up; with zero or negative seconds it is there at
    // once.
    if (SceneObject* c = close_button_.get()) c->set_active(seconds <= 0);
    update();
}

void WidgetAdPresenter::show_offerwall(const std::vector<platform::ads::OfferwallTask>& tasks,
                                       std::function<void(const std::string&)> on_complete,
                                       std::function<void()> on_closed) {
    on_closed_ = std::move(on_closed);
    on_complete_ = std::move(on_complete);
    // An empty countdown makes update() stop after its check for a lost overlay, so the close
    // button stays as begin() made it.
    countdown_ = {};
    SceneObject* overlay = begin(russian() ? "Задания за кредиты" : "Tasks for credits");
    if (overlay == nullptr) return;
    float y = 260;
    for (const auto& task : tasks) {
        SceneObject& row = overlay->create_child("task_" + task.id);
        row.set_local_position({0, y, 0});
        // Rows are 90 high and 110 apart, which leaves a gap of 20: the first is at 260, the
        // second at 150. The list does not scroll.
        y -= 110;
        // A repeatable task stays open even when it has been completed before.
        bool done = task.completed && !task.repeatable;
        add_sprite(row, 1200, 90, done ? Color{0.25f, 0.25f, 0.3f, 1} : kOpenTask, kDepth + 1, 20);
        SceneObject& title = row.create_child("title");
        title.set_local_position({-150, 0, 0});
        auto& l = add_label(title, russian() ? task.title_ru : task.title_en, 850, 60, 32, kDepth + 2);
        l.set_alignment(ui::TextAlignment::Left);
        SceneObject& reward = row.create_child("reward");
        reward.set_local_position({450, 0, 0});
        std::string reward_text = "✓";
        if (!done) reward_text = format_text("+{}", task.reward);  // (not "+" + to_string: g++ 12 warns falsely at -O3)
        add_label(reward, reward_text, 250, 60, 36, kDepth + 2, Color{1, 0.67f, 0, 1});
        auto& button = add_button(row, 1200, 90);
        button.set_enabled(!done);
        // The task's fields are copied because the action runs long after the caller's list may be
        // gone. The row is held by handle, since on_complete_ may close the overlay.
        button.set_action([this, id = task.id, repeatable = task.repeatable, reward_value = task.reward,
                           handle = row.handle()] {
            if (on_complete_) on_complete_(id);
            SceneObject* r = handle.get();
            if (r == nullptr) return;
            if (repeatable) {
                // The tap is acknowledged at once: the row lights up and says it is done, then
                // offers the task again (the credits follow when the network answers).
                auto* rl = r->find_child("reward") ? r->find_child("reward")->get_component<ui::Label>() : nullptr;
                if (rl) rl->set_text(format_text("✓ +{}", reward_value));
                if (auto* s = r->get_component<ui::Sprite>()) s->set_color(kAcknowledged);
                // The colour fades back over 0.8 seconds. The row is looked up again at the end
                // because the overlay may be closed meanwhile.
                ui::tween_color(*r, kOpenTask, 0.8).on_finished([handle, reward_value] {
                    SceneObject* row = handle.get();
                    SceneObject* rw = row ? row->find_child("reward") : nullptr;
                    if (auto* label = rw ? rw->get_component<ui::Label>() : nullptr)
                        label->set_text(format_text("+{}", reward_value));
                });
                return;
            }
            // A task that cannot be repeated is locked at once, so a second tap does not report it
            // again.
            if (auto* b = r->get_component<ui::Button>()) b->set_enabled(false);
            if (auto* s = r->get_component<ui::Sprite>()) s->set_color(Color{0.25f, 0.25f, 0.3f, 1});
            if (SceneObject* rw = r->find_child("reward"))
                if (auto* rl = rw->get_component<ui::Label>()) rl->set_text("✓");
        });
    }
}

void WidgetAdPresenter::update() {
    // Without on_closed_ no show is running.
    if (!on_closed_) return;
    if (!overlay_) {
        // The scene went away under the show (or there was none): the show is over.
        close();
        return;
    }
    SceneObject* countdown = countdown_.get();
    if (countdown == nullptr) return;
    double left = close_at_ - runtime_.time();
    SceneObject* close_button = close_button_.get();
    if (left <= 0) {
        if (close_button != nullptr && !close_button->active_self()) close_button->set_active(true);
        // The text is cleared once, on the first frame after the end, not on each one that
        // follows.
        if (shown_seconds_ != 0) {
            shown_seconds_ = 0;
            if (auto* l = countdown->get_component<ui::Label>()) l->set_text("");
        }
        return;
    }
    // Rounded up, so 3.2 seconds left reads 4 and the text never shows 0 while the button is still
    // hidden.
    int seconds = static_cast<int>(std::ceil(left));
    if (seconds != shown_seconds_) {
        shown_seconds_ = seconds;
        if (auto* l = countdown->get_component<ui::Label>()) {
            l->set_text((russian() ? "Закрыть можно через " : "Close in ") + std::to_string(seconds));
        }
    }
}

void WidgetAdPresenter::close() {
    if (SceneObject* o = overlay_.get()) o->destroy();
    overlay_ = {};
    close_button_ = {};
    countdown_ = {};
    on_complete_ = nullptr;
    // Taken out first: the callback may start the next show.
    auto done = std::move(on_closed_);
    // A moved-from std::function may still hold something, so it is emptied explicitly; showing()
    // and update() read it as the sign of a running show.
    on_closed_ = nullptr;
    if (done) done();
}

}  // namespace skins::app
