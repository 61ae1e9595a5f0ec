/*
 * Drives the game from JSON commands, one per line, and answers each with one JSON object.
 * handle_line() parses the text, handle() picks the method by "cmd", and that method reads its
 * fields with the small helpers, finds its object through target() and acts on the ui layer. Game
 * time moves only in step_frame(), which advance and idle call in a loop, so an input command
 * takes effect without a frame being run by it. Input commands also tell the recorder, when there
 * is one, what they did. Failures come back as "ok": false with an "error" text, exceptions
 * included.
 */
#include "automation.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "recorder.h"

namespace skins::app {

using nlohmann::json;
using platform::Result;
using platform::SceneObject;
namespace ui = platform::ui;

namespace {

// Every refusal starts from this shape; some callers add fields such as "reason" or "frames" to
// it.
json error_answer(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

json ok_answer() { return json{{"ok", true}}; }

// A number field: `fallback` when absent, an error when present but not a finite number.
Result<double> number_field(const json& c, const char* key, std::optional<double> fallback = std::nullopt) {
    // A null value counts as absent, so {"step": null} takes the fallback. Without a fallback it
    // is reported as missing.
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) {
        if (fallback) return *fallback;
        return platform::make_error(std::string("\"") + key + "\" is missing");
    }
    if (!it->is_number()) return platform::make_error(std::string("\"") + key + "\" must be a number");
    double v = it->get<double>();
    // Range checks in the callers rely on this: NaN would slip through comparisons such as v < 0
    // || v > max.
    if (!std::isfinite(v)) return platform::make_error(std::string("\"") + key + "\" must be finite");
    return v;
}

// Unlike number_field(), a null here is reported as a wrong type, not as missing. An empty string
// is accepted, and callers that mind check for it.
Result<std::string> text_field(const json& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end()) return platform::make_error(std::string("\"") + key + "\" is missing");
    if (!it->is_string()) return platform::make_error(std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

// A value of the wrong type is not an error: "force": 1 gives the fallback, just as if the field
// were absent.
bool bool_field(const json& c, const char* key, bool fallback) {
    auto it = c.find(key);
    return it != c.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Whether a value nests no deeper than `limit` arrays and objects (walked without recursion:
// the value may be nested far deeper than the stack would take).
bool nested_within(const json& value, int limit) {
    std::vector<std::pair<const json*, int>> todo{{&value, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        // The outermost value is at depth 0, so with a limit of 1 [5] passes and [[5]] does not.
        // Plain values are skipped before this test and never count as a level.
        if (depth >= limit) return false;
        for (const json& child : *v) todo.emplace_back(&child, depth + 1);
    }
    return true;
}

json vec(platform::Vec3 v) { return json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

std::string hex(platform::Color c) {
    auto byte = [](float v) {
        // Written as a negated comparison so that NaN gives 0 too, instead of reaching lround.
        // Values of 1 and above are cut to 255, which keeps each channel at two digits; 0.5
        // becomes 127.5, rounds to 128 and prints as 80.
        if (!(v > 0)) return 0L;
        if (v >= 1) return 255L;
        return std::lround(v * 255);
    };
    // Four channels of two digits and the closing zero.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02lX%02lX%02lX%02lX", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}

json color(platform::Color c) { return json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}, {"hex", hex(c)}}; }

// Tries the class the component itself carries, then the one registered for its C++ type, and last
// the C++ type name, demangled when that works. So a component gets a name even if it was never
// registered.
std::string class_name(platform::Runtime& runtime, const platform::Component& c) {
    if (c.component_class() != nullptr) return c.component_class()->name;
    if (const auto* cls = runtime.registry().find(std::type_index(typeid(c)))) return cls->name;
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name != nullptr ? name : typeid(c).name();
    // The demangled name is allocated with malloc and belongs to the caller. It is null when
    // demangling failed, which free accepts.
    std::free(name);
    return out;
}

// Every object of that name, in hierarchy order (active or not).
std::vector<SceneObject*> objects_named(platform::Scene& scene, const std::string& name) {
    std::vector<SceneObject*> found;
    scene.visit([&](SceneObject& o) {
        if (o.name() == name) found.push_back(&o);
    });
    return found;
}

// Lets a command name the control's container: the component on the object itself wins over one
// among its children.
template <class C>
C* component_here_or_below(SceneObject& o) {
    if (C* c = o.get_component<C>()) return c;
    return o.get_component_in_children<C>();
}

}  // namespace

// Builds the path from the object upwards and stops before the root, which has no parent. An
// object "title" under "AdOverlay" gives "AdOverlay/title", and the root itself gives an empty
// path. named_object() looks paths up from the root in the same form.
std::string object_path(const SceneObject& object) {
    std::string path;
    for (const SceneObject* o = &object; o != nullptr && o->parent() != nullptr; o = o->parent()) {
        path = path.empty() ? o->name() : o->name() + "/" + path;
    }
    return path;
}

AutomationDriver::AutomationDriver(platform::Runtime& runtime, platform::ManualClock& clock, AutomationHooks hooks)
    : runtime_(runtime), clock_(clock), hooks_(std::move(hooks)) {}

std::optional<std::string> AutomationDriver::handle_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Blank lines and lines starting with # get no answer at all, so whoever counts answers
    // against lines must leave them out.
    if (line.empty() || line.front() == '#') return std::nullopt;
    // Parsed without exceptions: bad text comes back as a discarded value, which is tested next.
    json command = json::parse(line, nullptr, false);
    json answer;
    if (command.is_discarded()) {
        answer = error_answer("malformed command: not JSON");
    } else {
        answer = handle(command);
    }
    // Invalid UTF-8 (a label holding broken text) is replaced, never thrown.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Runs one command and turns whatever happens into an answer. The id is checked first, and a
// refusal for its nesting does not carry it back.
json AutomationDriver::handle(const json& command) {
    // The id is copied into the answer and written out, both by recursion: one nested
    // thousands deep would overflow the stack, so such a command is refused.
    auto id = command.is_object() ? command.find("id") : command.end();
    if (id != command.end() && !nested_within(*id, kMaxIdNesting)) {
        return error_answer("malformed command: \"id\" nests deeper than " + std::to_string(kMaxIdNesting) + " levels");
    }
    json answer;
    try {
        if (!command.is_object()) {
            answer = error_answer("malformed command: expected a JSON object");
        } else if (auto cmd = text_field(command, "cmd"); !cmd) {
            answer = error_answer("malformed command: " + cmd.error());
        } else {
            const std::string& name = *cmd;
            if (name == "advance") answer = advance(command);
            else if (name == "idle") answer = idle(command);
            else if (name == "tap") answer = tap(command);
            else if (name == "type") answer = type(command);
            else if (name == "pick") answer = pick(command);
            else if (name == "slider") answer = slider(command);
            else if (name == "drag") answer = drag(command);
            else if (name == "release") answer = release(command);
            else if (name == "wheel") answer = wheel(command);
            else if (name == "key") answer = key(command);
            else if (name == "state") answer = state(command);
            else if (name == "tree") answer = tree(command);
            else if (name == "find") answer = find(command);
            else if (name == "screenshot") answer = screenshot(command);
            else if (name == "scene") answer = scene(command);
            else if (name == "quit") {
                // Only sets the flag; the command is still answered like the others.
                quit_ = true;
                // Looked up after the built-in names, so a hook under a name such as "tap" would
                // not be reached.
                answer = ok_answer();
            } else if (auto extra = hooks_.commands.find(name); extra != hooks_.commands.end()) {
                answer = extra->second(command);
            } else {
                answer = error_answer("unknown command \"" + name + "\"");
            }
        }
    } catch (const std::exception& e) {
        // An exception ends only this command. The id is added after the catch, so a failed
        // command can still be matched to its answer.
        answer = error_answer(std::string("command failed: ") + e.what());
    }
    if (id != command.end()) answer["id"] = *id;
    return answer;
}

// One frame of the game. While requests are in flight, wait_io gets its chance before the clock
// moves, so that game time does not run ahead of the answers. The clock has to be advanced before
// frame(), which then sees the new time.
void AutomationDriver::step_frame(double dt) {
    if (hooks_.io_busy && hooks_.wait_io && hooks_.io_busy()) hooks_.wait_io(dt);
    clock_.advance(dt);
    hooks_.frame();
}

// Used when the game begins to stop in the middle of a run of frames: it is an error, but it tells
// how many frames were done and at what time.
json AutomationDriver::stopped_answer(int frames) const {
    json answer = error_answer("the game is stopping");
    answer["frames"] = frames;
    answer["time"] = runtime_.time();
    return answer;
}

// Runs frames until the given game time has passed. With "requests_done" it goes on, within a
// bound, until no request is in flight.
json AutomationDriver::advance(const json& c) {
    auto seconds = number_field(c, "seconds");
    if (!seconds) return error_answer(seconds.error());
    if (*seconds < 0 || *seconds > kMaxSeconds) return error_answer("\"seconds\" must be within 0.." + std::to_string(int(kMaxSeconds)));
    // Without "step" the driver's own step is used.
    auto step = number_field(c, "step", step_);
    if (!step) return error_answer(step.error());
    if (!(*step >= kMinStep && *step <= 1)) return error_answer("\"step\" must be within 0.001..1");
    double left = *seconds;
    int frames = 0;
    // The small threshold swallows rounding: 1 second in steps of 0.1 leaves about 1e-16 after ten
    // frames, which would otherwise cost an eleventh.
    while (left > 1e-9) {
        if (stopping()) return stopped_answer(frames);
        // The last frame is shortened to fit: 1 second at a step of 0.3 runs three frames of 0.3
        // and one of about 0.1.
        double dt = std::min(*step, left);
        step_frame(dt);
        left -= dt;
        ++frames;
    }
    json answer{{"ok", true}, {"frames", frames}, {"time", runtime_.time()}};
    if (bool_field(c, "requests_done", false)) {
        double waited = 0;
        frames += frames_until_requests_done(*step, kRequestsDoneBound, &waited);
        // The extra frames may have met the stop as well, so it is checked again before a success
        // is answered.
        if (stopping()) return stopped_answer(frames);
        answer["frames"] = frames;
        answer["time"] = runtime_.time();
        answer["waited"] = waited;
    }
    return answer;
}

// Returns the frames run and puts the game time they took into *seconds. Reaching the bound is not
// reported as such: the caller sees it only in the time. Without an io_busy hook it runs no frame.
int AutomationDriver::frames_until_requests_done(double step, double bound, double* seconds) {
    int frames = 0;
    *seconds = 0;
    while (hooks_.io_busy && hooks_.io_busy() && *seconds < bound && !stopping()) {
        step_frame(step);
        *seconds += step;
        ++frames;
    }
    return frames;
}

// Runs frames until the runtime says it is idle for the given horizon, or until the bound is
// reached. Reaching the bound still answers "ok": true, so the caller has to read "idle".
json AutomationDriver::idle(const json& c) {
    auto bound = number_field(c, "max_seconds", kDefaultIdleBound);
    if (!bound) return error_answer(bound.error());
    if (*bound < 0 || *bound > kMaxSeconds) return error_answer("\"max_seconds\" must be within 0.." + std::to_string(int(kMaxSeconds)));
    auto horizon = number_field(c, "horizon", 1.0);
    if (!horizon) return error_answer(horizon.error());
    if (*horizon < 0 || *horizon > 60) return error_answer("\"horizon\" must be within 0..60");
    double elapsed = 0;
    int frames = 0;
    // At least one frame, so that work started by the previous command (a tap) gets going.
    do {
        if (stopping()) return stopped_answer(frames);
        step_frame(step_);
        elapsed += step_;
        // The bound is tested after the frame, so "max_seconds": 0 still runs one.
        ++frames;
    } while (!runtime_.idle(*horizon) && elapsed < *bound);
    return json{{"ok", true}, {"idle", runtime_.idle(*horizon)}, {"seconds", elapsed}, {"frames", frames},
                {"time", runtime_.time()}};
}

// Finds the object a command means. "child" then picks one of its direct children by position,
// counted from 0, which reaches children whose names are alike.
Result<SceneObject*> AutomationDriver::target(const json& c) const {
    auto found = named_object(c);
    if (!found || !c.contains("child")) return found;
    auto index = number_field(c, "child");
    if (!index) return platform::make_error(index.error());
    SceneObject& parent = **found;
    // The index must be a whole number inside the list, so 1.5 and -1 are refused before the cast.
    // With no children every index is refused.
    if (*index < 0 || std::floor(*index) != *index || *index >= static_cast<double>(parent.child_count())) {
        return platform::make_error("\"" + object_path(parent) + "\" has no child " + json(*index).dump() + " (it has " +
                                    std::to_string(parent.child_count()) + ")");
    }
    return parent.child(static_cast<std::size_t>(*index));
}

// The first key present decides, in the order path, target, tag, name; a lookup that fails does
// not go on to the next key.
Result<SceneObject*> AutomationDriver::named_object(const json& c) const {
    platform::Scene* scene = runtime_.scene();
    if (scene == nullptr) return platform::make_error("no scene is loaded");
    // Of several matches the first active one is taken. If none is active the first match is
    // returned, so that commands such as state can look at inactive objects.
    auto first_active = [](const std::vector<SceneObject*>& found) -> SceneObject* {
        for (SceneObject* o : found)
            if (o->active_in_hierarchy()) return o;
        return found.empty() ? nullptr : found.front();
    };
    // "target" is another word for "path", but only when it holds a string.
    if (c.contains("path") || (c.contains("target") && c["target"].is_string())) {
        auto path = text_field(c, c.contains("path") ? "path" : "target");
        if (!path) return platform::make_error(path.error());
        std::string_view p = *path;
        while (!p.empty() && p.front() == '/') p.remove_prefix(1);
        // Leading slashes are dropped, so "/A/B" and "A/B" are the same. An empty path finds
        // nothing, not the root.
        SceneObject* o = p.empty() ? nullptr : scene->root().find_child(p);
        if (o == nullptr) return platform::make_error("no object at path \"" + *path + "\"");
        return o;
    }
    if (c.contains("tag")) {
        auto tag = text_field(c, "tag");
        if (!tag) return platform::make_error(tag.error());
        SceneObject* o = first_active(scene->find_all_by_tag(*tag));
        if (o == nullptr) return platform::make_error("no object tagged \"" + *tag + "\"");
        return o;
    }
    if (c.contains("name")) {
        auto name = text_field(c, "name");
        if (!name) return platform::make_error(name.error());
        SceneObject* o = first_active(objects_named(*scene, *name));
        if (o == nullptr) return platform::make_error("no object named \"" + *name + "\"");
        return o;
    }
    return platform::make_error("give the object by \"path\", \"tag\" or \"name\"");
}

namespace {

std::string point_text(platform::Vec3 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

json path_or_null(const SceneObject* o) { return o != nullptr ? json(object_path(*o)) : json(nullptr); }

// The refusal of a tap a finger could not make: what is in the way, and why.
json tap_refusal(SceneObject& obj, const ui::TapProbe& probe) {
    const std::string path = "\"" + object_path(obj) + "\"";
    const std::string at = point_text(probe.point);
    std::string why;
    using V = ui::TapProbe::Verdict;
    switch (probe.verdict) {
        // This verdict relies on probe.top being set, as it is used here without a check.
        case V::Covered: why = path + " is covered by \"" + object_path(*probe.top) + "\" at " + at; break;
        case V::ColliderDisabled: why = "the collider of " + path + " is disabled"; break;
        case V::NoCollider: why = path + " has no collider: a tap cannot reach it"; break;
        case V::OffScreen: why = path + " is off screen at " + at; break;
        case V::Inactive: why = "object " + path + " is not active"; break;
        case V::Reaches: break;
    }
    json answer = error_answer(why);
    answer["object"] = object_path(obj);
    answer["reason"] = ui::verdict_name(probe.verdict);
    answer["covered_by"] = path_or_null(probe.top);
    answer["x"] = probe.point.x;
    answer["y"] = probe.point.y;
    return answer;
}

}  // namespace

// Taps an object, a point, or an object with a point to fall back on. An active object that cannot
// be reached is refused and does not fall back; only one that is missing or inactive does.
json AutomationDriver::tap(const json& c) {
    bool has_point = c.contains("x") || c.contains("y");
    bool names_object = c.contains("path") || c.contains("target") || c.contains("tag") || c.contains("name");
    bool force = bool_field(c, "force", false);
    if (names_object) {
        // The object first; the point, when given, is the fallback for an object that is
        // gone or inactive (a recording's taps carry both).
        auto o = target(c);
        if (o && (*o)->active_in_hierarchy()) {
            SceneObject& obj = **o;
            json answer{{"ok", true}, {"object", object_path(obj)}};
            if (auto* button = obj.get_component<ui::Button>()) answer["button_enabled"] = button->enabled();
            if (force) {
                // Delivered to the object wherever it is and whatever lies above it.
                ui::TapProbe probe = ui::probe_tap(obj);
                // Recorded before the tap, because the tap's action may destroy the object.
                if (hooks_.recorder) hooks_.recorder->tapped(&obj, std::pair<float, float>(probe.point.x, probe.point.y), true);
                ui::tap_object(obj);
                answer["forced"] = true;
                return answer;
            }
            // As a finger: at the object's screen point (or at the given point, when a tap
            // there reaches the object: a recording's point), through the hit test.
            ui::TapProbe probe = ui::probe_tap(obj);
            if (has_point) {
                auto x = number_field(c, "x");
                auto y = number_field(c, "y");
                if (x && y) {
                    ui::TapProbe at = ui::probe_tap_at(obj, static_cast<float>(*x), static_cast<float>(*y));
                    // The given point replaces the object's own only if a tap there reaches the
                    // object. Otherwise the first probe stands, so a point recorded with another
                    // layout does no harm.
                    if (at.verdict == ui::TapProbe::Verdict::Reaches) probe = at;
                }
            }
            if (probe.verdict != ui::TapProbe::Verdict::Reaches) return tap_refusal(obj, probe);
            // The tap goes through the normal hit test at the chosen point, and the recorder gets
            // the object that was really hit.
            SceneObject* hit = ui::tap(runtime_, probe.point.x, probe.point.y);
            if (hooks_.recorder) hooks_.recorder->tapped(hit, std::pair<float, float>(probe.point.x, probe.point.y));
            answer["x"] = probe.point.x;
            answer["y"] = probe.point.y;
            return answer;
        }
        // With no point to fall back on, the answer tells an inactive object from one that was not
        // found.
        if (!has_point) return error_answer(o ? "object \"" + object_path(**o) + "\" is not active" : o.error());
    }
    auto x = number_field(c, "x");
    auto y = number_field(c, "y");
    if (!x) return error_answer(x.error());
    if (!y) return error_answer(y.error());
    SceneObject* hit = ui::tap(runtime_, static_cast<float>(*x), static_cast<float>(*y));
    if (hooks_.recorder) hooks_.recorder->tapped(hit, std::pair<float, float>(static_cast<float>(*x), static_cast<float>(*y)));
    json answer{{"ok", true}, {"object", path_or_null(hit)}};
    // Tells the caller that the named object was not used and the tap went to the bare point.
    if (names_object) answer["fallback"] = true;
    return answer;
}

// Types into a text input on the object or below it. The old text is erased first unless "replace"
// is false.
json AutomationDriver::type(const json& c) {
    auto o = target(c);
    if (!o) return error_answer(o.error());
    auto text = text_field(c, "text");
    if (!text) return error_answer(text.error());
    auto* input = component_here_or_below<ui::TextInput>(**o);
    if (input == nullptr) return error_answer("object \"" + object_path(**o) + "\" has no text input");
    if (input->read_only()) return error_answer("the text input of \"" + object_path(**o) + "\" is read-only");
    input->select();
    if (bool_field(c, "replace", true)) {
        // Erased as the player would, one character at a time from the end.
        input->caret_end();
        // The guard ends the loop if a backspace removes nothing. It starts at the value's size in
        // bytes, which is at least the number of characters.
        for (std::size_t guard = input->value().size(); !input->value().empty() && guard > 0; --guard) input->backspace();
    }
    input->type(*text);
    bool submit = bool_field(c, "submit", false);
    // Written before the submit, which may take the field away.
    if (hooks_.recorder) hooks_.recorder->typed(input->object(), submit);
    if (submit) input->submit();
    return json{{"ok", true}, {"value", input->value()}};
}

// Picks an item by its text or, without "value", by its position from 0. If both are given the
// text wins and the index is not read.
json AutomationDriver::pick(const json& c) {
    auto o = target(c);
    if (!o) return error_answer(o.error());
    auto* list = component_here_or_below<ui::PopupList>(**o);
    if (list == nullptr) return error_answer("object \"" + object_path(**o) + "\" has no popup list");
    const auto& items = list->items();
    std::size_t index = 0;
    if (c.contains("value")) {
        auto value = text_field(c, "value");
        if (!value) return error_answer(value.error());
        // The text must match exactly; of equal items the first is taken.
        auto it = std::find(items.begin(), items.end(), *value);
        if (it == items.end()) return error_answer("the popup list has no item \"" + *value + "\"");
        index = static_cast<std::size_t>(it - items.begin());
    } else {
        auto i = number_field(c, "index");
        if (!i) return error_answer(i.error() + " (or give \"value\")");
        // An empty list refuses every index here, so pick() is only called with an item that
        // exists.
        if (*i < 0 || *i >= static_cast<double>(items.size()) || std::floor(*i) != *i) {
            return error_answer("\"index\" must be a whole number below " + std::to_string(items.size()));
        }
        index = static_cast<std::size_t>(*i);
    }
    list->pick(index);
    if (hooks_.recorder) hooks_.recorder->picked(list->object(), list->value());
    return json{{"ok", true}, {"value", list->value()}, {"items", list->items()}};
}

// The answer and the recording carry the value read back from the slider, not the one asked for.
json AutomationDriver::slider(const json& c) {
    auto o = target(c);
    if (!o) return error_answer(o.error());
    auto value = number_field(c, "value");
    if (!value) return error_answer(value.error());
    auto* s = component_here_or_below<ui::Slider>(**o);
    if (s == nullptr) return error_answer("object \"" + object_path(**o) + "\" has no slider");
    s->set_value(static_cast<float>(*value));
    if (hooks_.recorder) hooks_.recorder->slid(s->object(), s->value());
    return json{{"ok", true}, {"value", s->value()}};
}

// Takes a start point and a movement, all four numbers required. With "release": false the drag is
// left open, to be continued by another drag or ended by the release command.
json AutomationDriver::drag(const json& c) {
    double v[4];
    const char* keys[4] = {"x", "y", "dx", "dy"};
    for (int i = 0; i < 4; ++i) {
        auto n = number_field(c, keys[i]);
        if (!n) return error_answer(n.error());
        v[i] = *n;
    }
    bool release = bool_field(c, "release", true);
    auto f = [](double d) { return static_cast<float>(d); };
    ui::drag(runtime_, f(v[0]), f(v[1]), f(v[2]), f(v[3]));
    if (release) ui::release(runtime_);
    if (hooks_.recorder) hooks_.recorder->dragged(f(v[0]), f(v[1]), f(v[2]), f(v[3]), release);
    return ok_answer();
}

json AutomationDriver::release(const json&) {
    ui::release(runtime_);
    if (hooks_.recorder) hooks_.recorder->released();
    return ok_answer();
}

json AutomationDriver::wheel(const json& c) {
    if (!hooks_.wheel) return error_answer("the wheel is not available");
    auto x = number_field(c, "x");
    auto y = number_field(c, "y");
    auto nx = number_field(c, "notches_x", 0.0);
    auto ny = number_field(c, "notches_y", 0.0);
    // All four fields are read first and the first bad one is reported, so nothing scrolls on a
    // partly valid command.
    for (const auto* r : {&x, &y, &nx, &ny})
        if (!*r) return error_answer(r->error());
    auto f = [](double d) { return static_cast<float>(d); };
    bool scrolled = hooks_.wheel(f(*x), f(*y), f(*nx), f(*ny));
    // A wheel turn that scrolled nothing is still answered with "ok": true but is left out of the
    // recording.
    if (scrolled && hooks_.recorder) hooks_.recorder->wheeled(f(*x), f(*y), f(*nx), f(*ny));
    return json{{"ok", true}, {"scrolled", scrolled}};
}

json AutomationDriver::key(const json& c) {
    auto name = text_field(c, "key");
    if (!name) return error_answer(name.error());
    auto key = ui::key_from_name(*name);
    if (!key) {
        std::string known;
        for (const auto& n : ui::key_names()) known += (known.empty() ? "" : ", ") + n;
        return error_answer("unknown key \"" + *name + "\" (keys: " + known + ")");
    }
    // The selected field is noted before the press, since the key itself may submit it or move the
    // selection.
    SceneObject* field = nullptr;
    if (ui::TextInput* in = ui::selected_text_input(runtime_)) field = &in->object();
    bool handled = ui::press_key(runtime_, key->first, key->second);
    if (handled && hooks_.recorder) {
        // With a field selected the recorder is told about the field, not the key: Enter as a
        // submit, other keys as an edit. The key's name is recorded only when no field was
        // selected. Keys that nothing handled are not recorded.
        if (field && key->first == ui::Key::Enter) hooks_.recorder->submitted(field);
        else if (field) hooks_.recorder->edited(*field);
        else hooks_.recorder->key(*name);
    }
    json answer{{"ok", true}, {"handled", handled}};
    // Focus and field are read after the press, so the answer shows where the key led.
    SceneObject* focus = ui::focused(runtime_);
    answer["focus"] = focus != nullptr && focus->active_in_hierarchy() ? json(object_path(*focus)) : json(nullptr);
    if (ui::TextInput* in = ui::selected_text_input(runtime_)) {
        answer["field"] = object_path(in->object());
        answer["caret"] = in->caret();
    }
    return answer;
}

// Describes one object, active or not. Fields that belong to a component appear only when the
// object itself has it; children are listed by name alone.
json AutomationDriver::state(const json& c) {
    auto o = target(c);
    if (!o) return error_answer(o.error());
    SceneObject& obj = **o;
    json children = json::array();
    for (SceneObject* child : obj.children()) children.push_back(child->name());
    json s{{"ok", true},
           {"path", object_path(obj)},
           {"name", obj.name()},
           {"tag", obj.tag()},
           {"active", obj.active_in_hierarchy()},
           {"active_self", obj.active_self()},
           {"position", vec(obj.local_position())},
           {"world_position", vec(obj.world_position())},
           {"scale", vec(obj.local_scale())},
           {"children", children}};
    json components = json::array();
    for (const auto& comp : obj.components()) components.push_back(class_name(runtime_, *comp));
    s["components"] = components;
    if (auto* w = obj.get_component<ui::Widget>()) {
        s["color"] = color(w->color());
        s["alpha"] = w->alpha();
        s["final_alpha"] = w->final_alpha();
        s["depth"] = w->depth();
        s["width"] = w->width();
        s["height"] = w->height();
        ui::Rect b = w->bounds();
        s["bounds"] = json{{"left", b.left}, {"bottom", b.bottom}, {"right", b.right}, {"top", b.top}};
    } else if (auto* panel = obj.get_component<ui::Panel>()) {
        s["alpha"] = panel->alpha();
    }
    if (auto* label = obj.get_component<ui::Label>()) {
        s["text"] = label->text();
        s["plain_text"] = label->plain_text();
    }
    if (auto* button = obj.get_component<ui::Button>()) s["button_enabled"] = button->enabled();
    // Progress bar, popup list and text input share the key "value"; if an object had several, the
    // later one below would win.
    if (auto* bar = obj.get_component<ui::ProgressBar>()) s["value"] = bar->value();
    if (auto* list = obj.get_component<ui::PopupList>()) {
        s["value"] = list->value();
        s["items"] = list->items();
        s["open"] = list->is_open();
    }
    if (auto* input = obj.get_component<ui::TextInput>()) {
        s["value"] = input->value();
        s["selected"] = input->selected();
        s["caret"] = input->caret();
        s["caret_visible"] = input->caret_visible();
    }
    if (auto* button = obj.get_component<ui::Button>()) {
        // Indexed by the look's numeric value, so the order must follow the enumeration, and a new
        // look needs a name here.
        static const char* const kLooks[] = {"normal", "hover", "pressed", "disabled"};
        s["look"] = kLooks[static_cast<int>(button->look())];
    }
    s["focused"] = ui::focused(runtime_) == &obj;
    if (auto* collider = obj.get_component<ui::BoxCollider>()) s["collider_enabled"] = collider->enabled();
    if (obj.active_in_hierarchy()) {
        // What a finger's tap at the object's screen point reaches.
        ui::TapProbe probe = ui::probe_tap(obj);
        s["tappable"] = probe.verdict == ui::TapProbe::Verdict::Reaches;
        // Also written as null when the probe found nothing at the point, so "covered_by" being
        // present does not alone mean that something covers the object.
        if (probe.top != &obj) s["covered_by"] = path_or_null(probe.top);
    }
    return s;
}

// Dumps the hierarchy below the given object, or the whole scene when no object is given.
json AutomationDriver::tree(const json& c) {
    SceneObject* from = nullptr;
    if (c.contains("path") || c.contains("tag") || c.contains("name") || c.contains("target")) {
        auto o = target(c);
        if (!o) return error_answer(o.error());
        from = *o;
    } else if (runtime_.scene() != nullptr) {
        from = &runtime_.scene()->root();
    } else {
        return error_answer("no scene is loaded");
    }
    bool active_only = bool_field(c, "active_only", false);
    // The dump is recursive, and this limit is what bounds its depth.
    auto depth_limit = number_field(c, "max_depth", 1000);
    if (!depth_limit) return error_answer(depth_limit.error());
    std::function<json(SceneObject&, int)> dump = [&](SceneObject& o, int depth) {
        json node{{"name", o.name()}, {"active", o.active_self()}};
        if (!o.tag().empty()) node["tag"] = o.tag();
        json comps = json::array();
        for (const auto& comp : o.components()) comps.push_back(class_name(runtime_, *comp));
        if (!comps.empty()) node["components"] = comps;
        if (auto* label = o.get_component<ui::Label>()) node["text"] = label->plain_text();
        if (depth < *depth_limit) {
            json kids = json::array();
            for (SceneObject* child : o.children()) {
                // Testing the child's own flag is enough, because a skipped child takes its whole
                // subtree with it. The starting object is shown even when it is inactive.
                if (active_only && !child->active_self()) continue;
                kids.push_back(dump(*child, depth + 1));
            }
            if (!kids.empty()) node["children"] = kids;
        } else if (o.child_count() > 0) {
            // At the depth limit the children are replaced by their number, which counts inactive
            // ones even with "active_only".
            node["child_count"] = o.child_count();
        }
        return node;
    };
    return json{{"ok", true}, {"tree", dump(*from, 0)}};
}

// Lists every object with a tag or a name, inactive ones included. The tag wins if both are given,
// and no match is an empty list, not an error.
json AutomationDriver::find(const json& c) {
    platform::Scene* scene = runtime_.scene();
    if (scene == nullptr) return error_answer("no scene is loaded");
    std::vector<SceneObject*> found;
    if (c.contains("tag")) {
        auto tag = text_field(c, "tag");
        if (!tag) return error_answer(tag.error());
        found = scene->find_all_by_tag(*tag);
    } else if (c.contains("name")) {
        auto name = text_field(c, "name");
        if (!name) return error_answer(name.error());
        found = objects_named(*scene, *name);
    } else {
        return error_answer("give \"tag\" or \"name\"");
    }
    json list = json::array();
    for (SceneObject* o : found) list.push_back(json{{"path", object_path(*o)}, {"active", o->active_in_hierarchy()}});
    return json{{"ok", true}, {"objects", list}};
}

json AutomationDriver::screenshot(const json& c) {
    auto file = text_field(c, "file");
    if (!file) return error_answer(file.error());
    if (file->empty()) return error_answer("\"file\" is empty");
    if (!hooks_.screenshot) return error_answer("screenshots are not available");
    // The hook saves the picture; its own error text is passed on when that fails.
    if (auto saved = hooks_.screenshot(*file); !saved) return error_answer(saved.error());
    return json{{"ok", true}, {"file", *file}};
}

json AutomationDriver::scene(const json&) {
    platform::Scene* scene = runtime_.scene();
    // No scene is a valid state here, not an error: the name is null, and the build index and
    // frame are left out.
    if (scene == nullptr) return json{{"ok", true}, {"name", nullptr}, {"time", runtime_.time()}};
    return json{{"ok", true},
                {"name", scene->name()},
                {"build_index", scene->build_index()},
                {"time", runtime_.time()},
                {"frame", runtime_.frame_count()}};
}

}  // namespace skins::app
