#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/ui/collider.h"
#include "platform/ui/controls.h"
#include "platform/ui/layout.h"
#include "platform/ui/tween.h"
#include "platform/ui/widget.h"

namespace platform::ui {

UiSystem& UiSystem::of(Runtime& runtime) {
    if (UiSystem* existing = runtime.services().get<UiSystem>()) return *existing;
    auto system = std::make_shared<UiSystem>(runtime);
    UiSystem* raw = system.get();
    runtime.services().set(system);
    // The runtime's services outlive its scenes and hooks, so the raw pointer stays valid
    // for every call of these.
    runtime.add_late_update([raw](double dt) { raw->late_update(dt); });
    runtime.add_trigger_check([raw] { raw->detect_contacts(); });
    runtime.add_idle_probe([raw] { return !raw->animating(); });
    return *raw;
}

std::weak_ptr<UiSystem> UiSystem::weak(Runtime& runtime) {
    of(runtime);
    auto it = runtime.services().extra.find(std::type_index(typeid(UiSystem)));
    return std::static_pointer_cast<UiSystem>(it->second);
}

void UiSystem::remove_collider(BoxCollider* c) {
    colliders_.remove(c);
    for (auto it = touching_.begin(); it != touching_.end();) {
        if (it->first == c || it->second == c)
            it = touching_.erase(it);
        else
            ++it;
    }
}

void UiSystem::hold_busy(SceneObject& control) {
    // Entries of objects that are gone are swept here: their holds can never matter again.
    std::erase_if(busy_, [](const BusyControl& b) { return b.control.get() == nullptr; });
    for (auto& b : busy_)
        if (b.control.get() == &control) {
            ++b.holds;
            return;
        }
    busy_.push_back(BusyControl{control.handle(), 1});
}

void UiSystem::release_busy(SceneObject& control) {
    for (auto it = busy_.begin(); it != busy_.end(); ++it)
        if (it->control.get() == &control) {
            if (--it->holds <= 0) busy_.erase(it);
            return;
        }
}

bool UiSystem::is_busy(const SceneObject& control) const {
    for (const auto& b : busy_)
        if (b.control.get() == &control) return true;
    return false;
}

// A tween or spring on an object inactive in the hierarchy is paused: it is not advanced and
// does not count, so nothing on screen can change because of it until the object is active
// again (a section left mid-spin goes on spinning when it is shown again).
bool UiSystem::animating() const {
    // A pressed look after a tap counts, so that a screenshot taken when idle never catches it.
    if (pressed.get() && !pointer_down && runtime_->time() - pressed_at < Button::kPressedLook) return true;
    return tweens.any([](const Tween& t) { return t.running() && t.object().active_in_hierarchy(); }) ||
           springs.any([](const SpringMove& s) { return s.enabled() && s.object().active_in_hierarchy(); });
}

void UiSystem::late_update(double dt) {
    // Sliders report their first value after every first-frame callback of the frame, so
    // the handlers they notify have found their widgets.
    pending_sliders.walk([](Slider& s) { s.fire_initial(); });
    tweens.walk([dt](Tween& t) {
        if (t.running() && t.object().active_in_hierarchy()) t.advance(dt);
    });
    springs.walk([dt](SpringMove& s) { s.advance(dt); });
    apply_rules();
    place_focus_ring();
}

void UiSystem::apply_rules() {
    rules_applied_ = 0;
    const Scene* scene = runtime_->scene();
    auto settled = [&] {
        return scene != nullptr && scene == settled_scene_ && settled_sizes_ != 0 && scene->size_epoch() == settled_sizes_ &&
               rules.changes() == settled_rules_;
    };
    if (settled()) {
        for (LayoutRule* r : unsettled_) {
            if (r->object().active_in_hierarchy()) {
                r->on_frame_apply();
                ++rules_applied_;
            }
            if (rules.changes() != settled_rules_) break;  // the list may hold a rule gone
        }
        if (settled()) return;
    }
    // Every rule, in order; the step settles when no size changed during it.
    const std::uint64_t sizes_before = scene ? scene->size_epoch() : 0;
    unsettled_.clear();
    rules.walk([this](LayoutRule& r) {
        if (r.object().active_in_hierarchy()) {
            r.on_frame_apply();
            ++rules_applied_;
        }
        if (!r.settles()) unsettled_.push_back(&r);
    });
    settled_scene_ = scene;
    settled_rules_ = rules.changes();
    settled_sizes_ = scene && scene->size_epoch() == sizes_before ? sizes_before : 0;
}

namespace {

// Rectangles must overlap by more than this to touch: cells laid side by side share an
// edge, and rounding of their positions must not make them touch and part every frame.
constexpr float kContactSlop = 0.01f;

bool in_contact(const Rect& a, const Rect& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kContactSlop &&
           std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > kContactSlop;
}

}  // namespace

void UiSystem::detect_contacts() {
    // Only pairs with a trigger can touch: without a live trigger there is nothing to measure
    // (a grid of many tap targets costs a flag each).
    if (!colliders_.any([](const BoxCollider& c) { return c.is_trigger() && c.live(); })) {
        touching_.clear();
        return;
    }
    std::vector<BoxCollider*> live;
    colliders_.walk([&live](BoxCollider& c) {
        if (c.live()) live.push_back(&c);
    });
    std::vector<Rect> rects;
    rects.reserve(live.size());
    for (BoxCollider* c : live) rects.push_back(c->bounds());

    // Only pairs with a trigger can touch: walk the triggers against everything else.
    std::set<std::pair<BoxCollider*, BoxCollider*>> now;
    std::vector<std::pair<BoxCollider*, BoxCollider*>> entered;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (!live[i]->is_trigger()) continue;
        for (std::size_t j = 0; j < live.size(); ++j) {
            if (j == i || (live[j]->is_trigger() && j < i)) continue;  // trigger pairs once
            if (&live[i]->object() == &live[j]->object()) continue;
            if (!in_contact(rects[i], rects[j])) continue;
            auto key = std::minmax(live[i], live[j]);
            if (!now.insert(key).second) continue;
            // Told in registration order: the earlier collider's object first.
            if (!touching_.count(key)) entered.emplace_back(live[std::min(i, j)], live[std::max(i, j)]);
        }
    }
    touching_ = std::move(now);

    for (auto [a, b] : entered) {
        // An earlier handler may have destroyed or switched off either side.
        if (!has_collider(a) || !has_collider(b) || !a->live() || !b->live()) continue;
        SceneObject& oa = a->object();
        SceneObject& ob = b->object();
        oa.notify_trigger_entered(ob);
        if (has_collider(b) && has_collider(a) && a->live() && b->live()) ob.notify_trigger_entered(oa);
    }
}

}  // namespace platform::ui
