#pragma once
// Internal to the toolkit: the per-runtime state behind tweens, springs, layout rules,
// colliders, sliders' first notifications and input. One lives in each runtime's services
// (created on first use, or by install()); components register with it and unregister when
// destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/scene/scene.h"

namespace platform::ui {

class Tween;
class SpringMove;
class BoxCollider;
class Slider;
class PopupList;
class TextInput;
class LayoutRule;

// A list that tolerates removal and addition while it is walked: removed entries become
// null and are swept after the walk; entries added during a walk wait for the next one.
// Walks keep the order of addition. Adding, removing and asking are O(1) (an index by
// entry); outside a walk the nulls are swept once they are half the list, so taking many
// entries down one by one costs linear time in all.
template <class T>
class LiveList {
public:
    // An entry already in the list stays where it is (it is walked once).
    void add(T* item) {
        if (!item || !index_.emplace(item, items_.size()).second) return;
        items_.push_back(item);
        ++changes_;
    }
    void remove(T* item) {
        auto it = index_.find(item);
        if (it == index_.end()) return;
        items_[it->second] = nullptr;
        index_.erase(it);
        ++dead_;
        ++changes_;
        if (walking_ == 0 && dead_ * 2 > items_.size()) sweep();
    }
    bool contains(const T* item) const { return index_.count(const_cast<T*>(item)) != 0; }
    // How many times an item was added or removed so far.
    std::uint64_t changes() const { return changes_; }
    template <class Fn>
    void walk(Fn&& fn) {
        ++walking_;
        struct Done {
            LiveList& list;
            ~Done() {
                if (--list.walking_ == 0 && list.dead_ != 0) list.sweep();
            }
        } done{*this};
        std::size_t n = items_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (T* p = items_[i]) fn(*p);
    }
    bool any(bool (*pred)(const T&)) const {
        for (T* p : items_)
            if (p && pred(*p)) return true;
        return false;
    }

private:
    std::vector<T*> items_;
    std::unordered_map<T*, std::size_t> index_;  // entry -> its place in items_
    std::size_t dead_ = 0;                       // nulls in items_
    int walking_ = 0;
    std::uint64_t changes_ = 0;
    void sweep() {
        std::size_t out = 0;
        for (T* p : items_) {
            if (!p) continue;
            index_[p] = out;
            items_[out++] = p;
        }
        items_.resize(out);
        dead_ = 0;
    }
};

// Runs a control's change handlers with the control as the sender they can ask for
// (Slider::sender, PopupList::sender); the outer sender is back afterwards, also when a
// handler throws. Handlers run from a copy: one may change the list.
template <class T>
void notify_as_sender(T*& sender, T& self, const std::vector<std::function<void(T&)>>& handlers) {
    struct Restore {
        T*& slot;
        T* outer;
        ~Restore() { slot = outer; }
    } restore{sender, std::exchange(sender, &self)};
    auto copy = handlers;
    for (const auto& h : copy)
        if (h) h(self);
}

// The depth a tap sees on an object: its own widget's, else the lowest widget's below it
// (0 without widgets). input.cpp.
int tap_depth(const SceneObject& o);

class UiSystem {
public:
    explicit UiSystem(Runtime& runtime) : runtime_(&runtime) {}
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The runtime's system, created and hooked into its frame on first use.
    static UiSystem& of(Runtime& runtime);
    static std::weak_ptr<UiSystem> weak(Runtime& runtime);

    Runtime& runtime() const { return *runtime_; }

    LiveList<Tween> tweens;
    LiveList<SpringMove> springs;
    LiveList<LayoutRule> rules;
    LiveList<Slider> pending_sliders;

    void add_collider(BoxCollider* c) { colliders_.add(c); }
    void remove_collider(BoxCollider* c);
    bool has_collider(const BoxCollider* c) const { return colliders_.contains(c); }

    // Notification senders (nullptr outside a notification).
    Slider* slider_sender = nullptr;
    PopupList* popup_sender = nullptr;

    // The selected text input (nullptr when none).
    TextInput* selected_input = nullptr;
    // Text inputs' carets blink (off: steady, for screenshots).
    bool caret_blinks = true;

    // The keyboard focus and its ring (keyboard.cpp).
    ObjectHandle focus;
    ObjectHandle focus_ring;
    bool focus_ring_shown = false;
    void place_focus_ring();

    // Buttons' looks: the object under the pointer (a window's mouse) and the one pressed,
    // held while the pointer is down, or for Button::kPressedLook seconds after a tap that
    // came without a press (automation, tests).
    ObjectHandle hovered;
    ObjectHandle pressed;
    bool pointer_down = false;
    double pressed_at = -1;

    // One action per tap (action_guard.h): the control whose tap is being delivered, and the
    // controls held busy with their count of holds.
    ObjectHandle tapping;
    void hold_busy(SceneObject& control);
    void release_busy(SceneObject& control);
    bool is_busy(const SceneObject& control) const;
    // The components whose action (start_action) is running; compared, never dereferenced.
    std::vector<const Component*> running_actions;

    // Pointer gesture state.
    Vec3 pointer{};
    enum class Gesture { None, Slider, Scroll };
    Gesture gesture = Gesture::None;
    ObjectHandle gesture_object;

    bool animating() const;
    // The frame hook: first slider notifications, tweens, springs, stretch and anchor rules.
    void late_update(double dt);
    // How many layout rules the last frame's layout step called (for tests and benchmarks).
    std::size_t rules_applied() const { return rules_applied_; }
    // The trigger-contact check, run by the runtime after the late updates.
    void detect_contacts();

private:
    Runtime* runtime_;
    LiveList<BoxCollider> colliders_;  // in registration order, for a stable walk
    std::set<std::pair<BoxCollider*, BoxCollider*>> touching_;
    struct BusyControl {
        ObjectHandle control;
        int holds = 0;
    };
    std::vector<BusyControl> busy_;
    // After a layout step in which no size changed, the next steps call only the rules that
    // do not settle (anchors, a stretch measuring children), in their order, until a size
    // changes or a rule comes or goes.
    std::vector<LayoutRule*> unsettled_;
    void apply_rules();
    const Scene* settled_scene_ = nullptr;
    std::uint64_t settled_sizes_ = 0;  // the size epoch they settled at; 0: not settled
    std::uint64_t settled_rules_ = 0;  // rules.changes() then
    std::size_t rules_applied_ = 0;
};

}  // namespace platform::ui
