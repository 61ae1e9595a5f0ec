#pragma once
// `skins --record FILE`: what the player does, written as automation command lines that
// `skins --automation < FILE` plays back (docs/automation.md, "Record and replay").
//
//   # recorded by skins --record ...
//   {"cmd":"advance","seconds":1.25,"requests_done":true}
//   {"cmd":"tap","path":"SideMenu/Grid/ShopButton","x":-800.0,"y":0.0}
//   {"cmd":"advance","seconds":0.4,"requests_done":true}
//   {"cmd":"type","path":"Sections/Promo/Input","text":"HAGFT6ZW","submit":true}
//
// A tap names the object that took it by path (with its child number where the path alone
// would find a sibling of the same name) and keeps the point as a fallback; typing becomes
// one "type" line with the field's text when the player leaves the field (or submits it);
// the text of a field marked secret is never written. Between inputs an "advance" line
// carries the game time that passed; "requests_done" says that no request was in flight
// when the player acted, so the replay lets its requests finish first.

#include <fstream>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/clock.h"
#include "platform/core/result.h"
#include "platform/scene/scene.h"

namespace skins::app {

class SessionRecorder {
public:
    // Written instead of what the player typed into a secret field.
    static constexpr const char* kSecretText = "(secret)";

    // Opens (truncating) the file and writes its heading. `now` is the game's clock; `busy`
    // tells whether requests are in flight.
    static platform::Result<std::unique_ptr<SessionRecorder>> open(const std::string& file, const platform::Clock& clock,
                                                                 std::function<bool()> busy);
    ~SessionRecorder();

    // A tap that `hit` took (null: it hit nothing), at the canvas point when there was one;
    // `forced`: an automation tap delivered to the object past the hit test.
    void tapped(platform::SceneObject* hit, std::optional<std::pair<float, float>> point, bool forced = false);
    // The selected text input changed (typed text, a backspace): written when the player
    // leaves it. A submit writes it at once.
    void edited(platform::SceneObject& input);
    // The field being edited (or, with nothing pending, `input` when given) was submitted.
    void submitted(platform::SceneObject* input);
    // The field's whole text set at once (the automation "type" command).
    void typed(platform::SceneObject& input, bool submit);
    void picked(platform::SceneObject& list, const std::string& value);
    void slid(platform::SceneObject& slider, float value);
    void dragged(float x, float y, float dx, float dy, bool release);
    void released();
    void wheeled(float x, float y, float notches_x, float notches_y);
    // A key that did something outside a text field (Tab, Escape, Enter on the focus, ...),
    // by the name the "key" command takes.
    void key(const std::string& name);
    // The game time since the last input, and anything still pending; at the end of a run.
    void finish();
    // After every frame: whether requests are in flight as the player sees the screen (an
    // input's own requests start after it, so the state is taken before any input).
    void frame_ended() { busy_after_frame_ = busy_ && busy_(); }

    // How a recording names an object: {"path": P} or {"path": P, "child": N}, the form that
    // the automation commands find it by; null when neither finds this very object.
    static nlohmann::json object_ref(platform::SceneObject& object);

private:
    SessionRecorder(std::ofstream out, const platform::Clock& clock, std::function<bool()> busy);
    void write(const nlohmann::json& line);
    // The advance line for the time since the last input, then any pending typing.
    void before_input(const platform::SceneObject* editing = nullptr);
    void flush_typing();

    std::ofstream out_;
    const platform::Clock& clock_;
    std::function<bool()> busy_;
    double last_time_;
    bool busy_after_frame_ = false;
    platform::ObjectHandle typing_;  // the input being edited, not yet written
    bool finished_ = false;
};

}  // namespace skins::app
