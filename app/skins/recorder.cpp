/*
 * Turns the player's input into automation commands, one JSON object per line, that can replay the
 * session. Input methods go through before_input, which first settles typing left in another field
 * and writes the time passed, and then add their own line. Typing is held back: edited only
 * remembers the field, and its text is read when another input, a submit or finish writes it.
 * Objects are named by a path that is checked to lead back to them.
 */
#include "recorder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "automation.h"
#include "platform/ui/ui.h"

namespace skins::app {

using nlohmann::json;
using platform::SceneObject;
namespace ui = platform::ui;

namespace {

// Times and points to the millisecond and the tenth of a unit: enough to replay, short to read.
double rounded(double v, double unit) { return std::round(v / unit) * unit; }

// The object's own input wins over one found in its children.
ui::TextInput* input_of(SceneObject& o) {
    if (auto* input = o.get_component<ui::TextInput>()) return input;
    return o.get_component_in_children<ui::TextInput>();
}

}  // namespace

platform::Result<std::unique_ptr<SessionRecorder>> SessionRecorder::open(const std::string& file,
                                                                        const platform::Clock& clock,
                                                                        std::function<bool()> busy) {
    std::error_code ec;
    auto parent = std::filesystem::path(file).parent_path();
    // An error here is not examined: if the folder could not be made, opening the file below fails
    // and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // An earlier recording of the same name is replaced.
    std::ofstream out(file, std::ios::trunc);
    if (!out) return platform::make_error("cannot write the recording " + file);
    out << "# A session recorded by skins --record. Replay it against a server in the state it\n"
           "# started from (a new player of a fresh demo: a new --data-dir):\n"
           "#   skins --demo --headless --automation --data-dir DIR < this-file\n";
    out.flush();
    return std::unique_ptr<SessionRecorder>(new SessionRecorder(std::move(out), clock, std::move(busy)));
}

// Time counts from here, so the first advance line covers the wait between opening and the first
// input.
SessionRecorder::SessionRecorder(std::ofstream out, const platform::Clock& clock, std::function<bool()> busy)
    : out_(std::move(out)), clock_(clock), busy_(std::move(busy)), last_time_(clock.now()) {}

// Writes text still pending if nobody called finish; after an earlier finish this does nothing.
SessionRecorder::~SessionRecorder() { finish(); }

// Returns null when no reference would find the object again, and callers must test for that. The
// path is looked up from the root and accepted only if it yields this very object. For the second
// of two children named "Row", the path finds the first, so the answer is the parent's path with
// "child" 1.
json SessionRecorder::object_ref(SceneObject& object) {
    if (object.parent() == nullptr) return json();
    SceneObject& root = object.scene().root();
    std::string path = object_path(object);
    if (root.find_child(path) == &object) return json{{"path", path}};
    // A sibling of the same name comes first: the parent and the child's number.
    SceneObject* parent = object.parent();
    const auto& siblings = parent->children();
    auto at = std::find(siblings.begin(), siblings.end(), &object);
    if (at == siblings.end()) return json();
    // Zero-based, and counted over all the parent's children, not only those of the same name.
    auto index = static_cast<std::size_t>(at - siblings.begin());
    if (parent->parent() == nullptr) return json();  // children of the root have no parent path
    std::string parent_path = object_path(*parent);
    if (root.find_child(parent_path) != parent) return json();
    return json{{"path", parent_path}, {"child", index}};
}

// Compact output keeps each command on one line. The replace handler puts a substitute character
// for invalid UTF-8, where the default would throw.
void SessionRecorder::write(const json& line) {
    if (finished_) return;
    out_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    out_.flush();  // a crash keeps what came before it
}

// The order matters: pending text is written before the advance, so a replay types first and then
// lets the time pass. Passing the field being edited keeps its own text pending.
void SessionRecorder::before_input(const SceneObject* editing) {
    if (typing_.get() != nullptr && typing_.get() != editing) flush_typing();
    double now = clock_.now();
    // A gap that rounds to 0 milliseconds writes no line.
    double seconds = rounded(now - last_time_, 0.001);
    if (seconds > 0) {
        // One line for any gap; the automation bound of one advance cuts longer ones.
        while (seconds > 0) {
            // If the bound were 1, a gap of 2.25 would give lines of 1, 1 and 0.25. Rounding the
            // remainder each time removes floating-point residue, so the loop ends at exactly 0.
            double part = std::min(seconds, AutomationDriver::kMaxSeconds);
            json line{{"cmd", "advance"}, {"seconds", part}};
            if (!busy_after_frame_) line["requests_done"] = true;
            write(line);
            seconds = rounded(seconds - part, 0.001);
        }
    }
    last_time_ = now;
}

void SessionRecorder::flush_typing() {
    SceneObject* o = typing_.get();
    // Cleared before anything can return, so the same text is not written twice.
    typing_ = platform::ObjectHandle();
    if (o == nullptr) return;
    auto* input = input_of(*o);
    json ref = object_ref(*o);
    if (input == nullptr || ref.is_null()) return;
    ref["cmd"] = "type";
    ref["text"] = input->secret() ? std::string(kSecretText) : input->value();
    write(ref);
}

// A tap is replayable by object, by point or by both. The point alone serves when the object has
// no usable reference; with neither, only the time before the tap is recorded.
void SessionRecorder::tapped(SceneObject* hit, std::optional<std::pair<float, float>> point, bool forced) {
    before_input();
    json line = hit != nullptr ? object_ref(*hit) : json();
    if (line.is_null()) {
        if (!point) return;  // nothing that a replay could find again
        line = json::object();
    }
    line["cmd"] = "tap";
    if (forced && hit != nullptr) line["force"] = true;
    if (point) {
        line["x"] = rounded(point->first, 0.1);
        line["y"] = rounded(point->second, 0.1);
    }
    write(line);
}

// Repeated edits of one field write only the time between them and end in a single type line with
// the final text.
void SessionRecorder::edited(SceneObject& input) {
    before_input(&input);
    typing_ = input.handle();
}

void SessionRecorder::submitted(SceneObject* input) {
    // A field with unwritten edits takes precedence over the one passed in; with neither, nothing
    // is recorded.
    SceneObject* field = typing_.get() != nullptr ? typing_.get() : input;
    if (field != nullptr) typed(*field, true);
}

void SessionRecorder::typed(SceneObject& input, bool submit) {
    before_input(&input);
    // This line carries the field's whole text, so the pending entry is dropped to keep
    // before_input from writing it again.
    typing_ = platform::ObjectHandle();
    auto* field = input_of(input);
    json line = object_ref(input);
    if (field == nullptr || line.is_null()) return;
    line["cmd"] = "type";
    line["text"] = field->secret() ? std::string(kSecretText) : field->value();
    if (submit) line["submit"] = true;
    write(line);
}

void SessionRecorder::picked(SceneObject& list, const std::string& value) {
    before_input();
    json line = object_ref(list);
    if (line.is_null()) return;
    line["cmd"] = "pick";
    line["value"] = value;
    write(line);
}

void SessionRecorder::slid(SceneObject& slider, float value) {
    before_input();
    json line = object_ref(slider);
    if (line.is_null()) return;
    line["cmd"] = "slider";
    // Finer rounding than for points, so that small slider steps survive.
    line["value"] = rounded(value, 0.0001);
    write(line);
}

void SessionRecorder::dragged(float x, float y, float dx, float dy, bool release) {
    before_input();
    json line{{"cmd", "drag"}, {"x", rounded(x, 0.1)}, {"y", rounded(y, 0.1)}, {"dx", rounded(dx, 0.1)},
              {"dy", rounded(dy, 0.1)}};
    // Written only when the pointer stays down; a line without the key is a drag that was
    // released.
    if (!release) line["release"] = false;
    write(line);
}

void SessionRecorder::released() {
    before_input();
    write(json{{"cmd", "release"}});
}

void SessionRecorder::key(const std::string& name) {
    before_input();
    write(json{{"cmd", "key"}, {"key", name}});
}

void SessionRecorder::wheeled(float x, float y, float notches_x, float notches_y) {
    before_input();
    write(json{{"cmd", "wheel"},
               {"x", rounded(x, 0.1)},
               {"y", rounded(y, 0.1)},
               {"notches_x", rounded(notches_x, 0.01)},
               {"notches_y", rounded(notches_y, 0.01)}});
}

void SessionRecorder::finish() {
    if (finished_) return;
    before_input();
    flush_typing();
    // Set only after the last time gap and text are out, because write drops everything once it is
    // true.
    finished_ = true;
    out_.flush();
}

}  // namespace skins::app
