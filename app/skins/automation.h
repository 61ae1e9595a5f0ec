#pragma once
// The automation driver: the game driven by line commands, one JSON answer per line.
// The protocol is written down in docs/automation.md; in short:
//
//   {"cmd":"idle","max_seconds":20}   ->  {"ok":true,"idle":true,"seconds":0.85,"frames":51,"time":0.85}
//   {"cmd":"state","tag":"balance"}   ->  {"ok":true,"path":"Canvas/top/balance","text":"$ 1,000",...}
//   {"cmd":"tap","path":"nope"}       ->  {"ok":false,"error":"no object at path \"nope\""}
//
// The game runs on a manual clock: time moves only inside "advance" and "idle", by a fixed
// step per frame. Real I/O (requests to the game server) takes wall time, so while requests
// are in flight each frame first waits for I/O for up to one step of wall time; the game
// then sees about as much time pass as really passed.
//
// Every answer is JSON; a malformed or failing command answers {"ok":false,"error":...}
// and the session goes on.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/clock.h"
#include "platform/core/result.h"
#include "platform/scene/scene.h"

namespace skins::app {

class SessionRecorder;

struct AutomationHooks {
    // Runs one frame at the clock's current time (the runtime's frame, and drawing when a
    // window shows it). Required.
    std::function<void()> frame;
    // Requests in flight; nothing means never.
    std::function<bool()> io_busy;
    // Blocks up to that many wall seconds for I/O activity.
    std::function<void(double seconds)> wait_io;
    // Draws the current scene and writes it to a PNG file.
    std::function<platform::Status(const std::string& file)> screenshot;
    // The process was asked to stop (SIGTERM): "advance" and "idle" end before their next
    // frame instead of running out their seconds. Nothing means never.
    std::function<bool()> stop_requested;
    // More commands by name (the QA commands of qa_commands.h); each answers a whole JSON
    // answer. The driver's own commands come first.
    std::map<std::string, std::function<nlohmann::json(const nlohmann::json&)>> commands;
    // Scrolls the innermost scroll view under the canvas point by wheel notches; false when
    // there is none. Nothing: "wheel" is not available.
    std::function<bool(float x, float y, float notches_x, float notches_y)> wheel;
    // Told of every input command that went through (--record); may be null.
    SessionRecorder* recorder = nullptr;
};

class AutomationDriver {
public:
    static constexpr double kDefaultStep = 1.0 / 60.0;
    static constexpr double kDefaultIdleBound = 30.0;
    static constexpr double kMaxSeconds = 3600.0;  // bound of one advance or idle
    static constexpr double kMinStep = 0.001;      // so that one command is a bounded number of frames
    static constexpr int kMaxIdNesting = 64;       // arrays and objects inside a command's "id"
    static constexpr double kRequestsDoneBound = 60.0;  // "advance" with "requests_done" waits no longer

    AutomationDriver(platform::Runtime& runtime, platform::ManualClock& clock, AutomationHooks hooks);

    // One command line in, one answer line out (no newline). Blank lines and lines starting
    // with "#" are not commands: nullopt, nothing to answer.
    std::optional<std::string> handle_line(std::string_view line);
    nlohmann::json handle(const nlohmann::json& command);

    bool quit_requested() const { return quit_; }
    double step() const { return step_; }

private:
    nlohmann::json advance(const nlohmann::json& c);
    nlohmann::json idle(const nlohmann::json& c);
    nlohmann::json tap(const nlohmann::json& c);
    nlohmann::json type(const nlohmann::json& c);
    nlohmann::json pick(const nlohmann::json& c);
    nlohmann::json slider(const nlohmann::json& c);
    nlohmann::json drag(const nlohmann::json& c);
    nlohmann::json release(const nlohmann::json& c);
    nlohmann::json wheel(const nlohmann::json& c);
    nlohmann::json key(const nlohmann::json& c);
    nlohmann::json state(const nlohmann::json& c);
    nlohmann::json tree(const nlohmann::json& c);
    nlohmann::json screenshot(const nlohmann::json& c);
    nlohmann::json scene(const nlohmann::json& c);
    nlohmann::json find(const nlohmann::json& c);

    // One frame: waits for I/O when requests are in flight, moves the clock, runs the frame.
    void step_frame(double dt);
    // Frames until no request is in flight or `bound` seconds have passed; how many.
    int frames_until_requests_done(double step, double bound, double* seconds);
    bool stopping() const { return hooks_.stop_requested && hooks_.stop_requested(); }
    nlohmann::json stopped_answer(int frames) const;
    // The object a command names (path, tag or name, then optionally its child by index).
    platform::Result<platform::SceneObject*> target(const nlohmann::json& c) const;
    platform::Result<platform::SceneObject*> named_object(const nlohmann::json& c) const;

    platform::Runtime& runtime_;
    platform::ManualClock& clock_;
    AutomationHooks hooks_;
    double step_ = kDefaultStep;
    bool quit_ = false;
};

// The object's path from the scene root: child names joined by "/" (the root's own name
// is not part of it). find_child on the root takes it back to the object.
std::string object_path(const platform::SceneObject& object);

}  // namespace skins::app
