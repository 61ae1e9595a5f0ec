// The session recorder: window input (SDL events through the event router) and automation
// commands become command lines that the driver plays back to the same state; secret fields
// are never written out.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "automation.h"
#include "platform/layout/layout.h"
#include "platform/render/canvas.h"
#include "platform/render/event_router.h"
#include "platform/ui/ui.h"
#include "recorder.h"

namespace skins::app {
namespace {

using nlohmann::json;
namespace ui = platform::ui;
namespace render = platform::render;

// Two buttons of one name (the second is found by its number), a plain and a secret field,
// a list and a slider.
constexpr const char* kForm = R"({
  "scene": "Form", "build_index": 0,
  "objects": [{"name": "Canvas", "children": [
    {"name": "grid", "children": [
      {"name": "cell", "position": [-600, 200, 0], "components": [
        {"type": "Sprite", "fields": {"width": 200, "height": 100}},
        {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]},
      {"name": "cell", "position": [-600, -200, 0], "components": [
        {"type": "Sprite", "fields": {"width": 200, "height": 100}},
        {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]}]},
    {"name": "name", "position": [400, 300, 0], "components": [
      {"type": "Sprite", "fields": {"width": 400, "height": 80}},
      {"type": "BoxCollider", "fields": {"size": [400, 80, 0]}}, {"type": "TextInput"}]},
    {"name": "pin", "position": [400, 100, 0], "components": [
      {"type": "Sprite", "fields": {"width": 400, "height": 80}},
      {"type": "BoxCollider", "fields": {"size": [400, 80, 0]}}, {"type": "TextInput", "fields": {"secret": true}}]},
    {"name": "quality", "components": [{"type": "PopupList", "fields": {"items": ["100%", "70%", "30%"], "value": "100%"}}]},
    {"name": "volume", "components": [{"type": "Slider", "fields": {"numberOfSteps": 5}}]}
  ]}]
})";

// A runtime with only the form in it. The tests make two: one is recorded, and a fresh one takes
// the replay, so equal values at the end can come only from the recording. Clock and log are
// declared before the runtime that uses them and therefore outlive it.
struct Game {
    platform::ManualClock clock;
    platform::Log log;
    std::unique_ptr<platform::Runtime> runtime;

    // A constructor cannot use the ASSERT macros, which return a value of type void, so the checks
    // are EXPECT. The one frame at the end runs before any input is sent.
    Game() {
        platform::Services services;
        services.log = &log;
        runtime = std::make_unique<platform::Runtime>(clock, services);
        ui::install(*runtime);
        auto lib = std::make_shared<platform::LayoutLibrary>();
        EXPECT_TRUE(lib->add_text("form.json", kForm));
        runtime->set_layouts(lib);
        EXPECT_TRUE(runtime->load_scene("Form"));
        runtime->frame();
    }
    // Neither the object nor the component is checked for null, so the path must name an object of
    // the form that has this component.
    template <class C>
    C& get(const char* path) {
        return *runtime->scene()->root().find_child(path)->get_component<C>();
    }
};

class RecorderTest : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(file); }
    // Parses the recording into one JSON value per command, leaving out blank lines and those
    // starting with "#", so indexes in the tests count commands only.
    std::vector<json> lines() {
        std::vector<json> out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') out.push_back(json::parse(line));
        return out;
    }
    // Plays the recording on a fresh game through the driver; every line must go through.
    void replay(Game& game) {
        // No recorder is set in these hooks: the replay reads the file and must not record itself.
        AutomationHooks hooks;
        hooks.frame = [&] { game.runtime->frame(); };
        AutomationDriver driver(*game.runtime, game.clock, hooks);
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            auto answer = driver.handle_line(line);
            // A line may give no answer, and that is accepted; an answer that is given must say
            // ok.
            if (answer) {
                EXPECT_TRUE(json::parse(*answer).value("ok", false)) << line << " -> " << *answer;
            }
        }
    }
    std::string file = (std::filesystem::temp_directory_path() / ("skins_rec_" + std::to_string(getpid()) + ".txt")).string();
};

// The canvas has its origin in the middle with y pointing up, while pixels start at the top left
// with y pointing down. The second cell at (-600, -200) therefore becomes pixel (360, 740).
SDL_Event mouse(Uint32 type, float x, float y) {  // canvas units to the pixels of a 1920 x 1080 output
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(x + 960);
    e.button.y = static_cast<int>(540 - y);
    return e;
}
SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds a small fixed array; SDL_strlcpy cuts a longer text to fit and always ends
    // it with a zero.
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    return e;
}
SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

TEST_F(RecorderTest, WindowInputReplaysToTheSameFieldsWithoutTheSecret) {
    Game recorded;
    render::CanvasTransform screen(1920, 1080);
    render::EventRouter router(*recorded.runtime);
    {
        // The callback tells whether requests are in flight. With false, the recorded waits carry
        // "requests_done", so the replay waits for requests there too; the automation test returns
        // true and gets waits without it.
        auto recorder = SessionRecorder::open(file, recorded.clock, [] { return false; });
        ASSERT_TRUE(recorder) << recorder.error();
        SessionRecorder& r = **recorder;
        // Translates what the router reports into calls on the recorder. The recorder is local to
        // this block, so input goes through the router only inside it.
        router.set_observer([&](const render::RoutedInput& in) {
            using Kind = render::RoutedInput::Kind;
            if (in.kind == Kind::Tap) r.tapped(in.hit, std::pair<float, float>(in.point.x, in.point.y));
            // The event does not say which field it changed, so the selected one is looked up.
            // Only two fields exist, hence whatever is not "name" must be "pin".
            if (in.kind == Kind::Text || in.kind == Kind::Backspace) r.edited(*recorded.runtime->scene()->root().find_child(
                recorded.get<ui::TextInput>("Canvas/name").selected() ? "Canvas/name" : "Canvas/pin"));
            // No field is passed, yet the submit has to end up on the line of the field being
            // edited, which l[7] checks.
            if (in.kind == Kind::Submit) r.submitted(nullptr);
        });
        auto click = [&](float x, float y) {
            // A tap takes both the press and the release, here at the same point.
            router.handle(mouse(SDL_MOUSEBUTTONDOWN, x, y), screen);
            router.handle(mouse(SDL_MOUSEBUTTONUP, x, y), screen);
        };
        recorded.clock.advance(1.5);
        click(-600, -200);  // the second cell
        recorded.clock.advance(0.25);
        click(400, 300);
        for (const char* t : {"A", "l", "i", "x"}) router.handle(text(t), screen);
        // The typed letters make "Alix"; the backspace leaves "Ali", and "ce" completes "Alice".
        // The recording holds this result and not the separate keystrokes.
        router.handle(key(SDLK_BACKSPACE), screen);
        router.handle(text("ce"), screen);
        recorded.clock.advance(2);
        click(400, 100);
        router.handle(text("4711"), screen);
        router.handle(key(SDLK_RETURN), screen);
        // No input follows this half second, but it must still be recorded as the last line.
        recorded.clock.advance(0.5);
        r.finish();
    }
    std::vector<json> l = lines();
    // Three groups of wait and tap, a "type" line for each of the two fields, and the closing
    // wait: 3 x 2 + 2 + 1 = 9.
    ASSERT_EQ(l.size(), 9u) << json(l).dump();
    EXPECT_EQ(l[0], json({{"cmd", "advance"}, {"seconds", 1.5}, {"requests_done", true}}));
    // Both cells have the path Canvas/grid/cell, which finds only the first. The second is written
    // as its parent and a child number counted from 0.
    EXPECT_EQ(l[1], json({{"cmd", "tap"}, {"path", "Canvas/grid"}, {"child", 1}, {"x", -600.0}, {"y", -200.0}}));
    EXPECT_EQ(l[2]["seconds"], 0.25);
    EXPECT_EQ(l[3]["path"], "Canvas/name");
    // Leaving the field writes what it holds, once, when the typing was done.
    EXPECT_EQ(l[4], json({{"cmd", "type"}, {"path", "Canvas/name"}, {"text", "Alice"}}));
    EXPECT_EQ(l[5]["seconds"], 2.0);
    EXPECT_EQ(l[6]["path"], "Canvas/pin");
    EXPECT_EQ(l[7], json({{"cmd", "type"}, {"path", "Canvas/pin"}, {"text", SessionRecorder::kSecretText}, {"submit", true}}));
    EXPECT_EQ(l[8]["seconds"], 0.5);
    // Searches the raw text as well, since lines() skips the "#" lines and the secret must not
    // stand there either.
    std::ifstream raw(file);
    std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("4711"), std::string::npos);

    Game replayed;
    replay(replayed);
    EXPECT_EQ(replayed.get<ui::TextInput>("Canvas/name").value(), "Alice");
    EXPECT_EQ(replayed.get<ui::TextInput>("Canvas/pin").value(), SessionRecorder::kSecretText);
    // Both clocks have moved 1.5 + 0.25 + 2 + 0.5 = 4.25 seconds; the tolerance allows for
    // rounding on the way through text.
    EXPECT_NEAR(replayed.clock.now(), recorded.clock.now(), 1e-6);
}

TEST_F(RecorderTest, AutomationCommandsAreRecordedAsTheyWentThrough) {
    Game recorded;
    {
        auto recorder = SessionRecorder::open(file, recorded.clock, [] { return true; });
        ASSERT_TRUE(recorder) << recorder.error();
        AutomationHooks hooks;
        // The recorder is told of each frame after the runtime has run it, so it sees the state
        // the frame left.
        hooks.frame = [&] {
            recorded.runtime->frame();
            (*recorder)->frame_ended();
        };
        hooks.recorder = recorder->get();
        AutomationDriver driver(*recorded.runtime, recorded.clock, hooks);
        for (const char* line : {
                 R"({"cmd":"advance","seconds":0.5})",
                 R"({"cmd":"pick","name":"quality","value":"30%"})",
                 R"({"cmd":"slider","name":"volume","value":0.8})",
                 R"({"cmd":"type","name":"pin","text":"0000","submit":true})",
                 R"({"cmd":"tap","x":900,"y":-500})",           // nothing there: the point only
                 R"({"cmd":"tap","path":"Canvas/gone","x":-600,"y":200})",  // the fallback
                 R"({"cmd":"tap","path":"Canvas/grid","child":1})",  // at the point the hit test took
                 R"({"cmd":"tap","path":"Canvas/grid","child":1,"force":true})",  // replayed forced too
                 R"({"cmd":"tap","name":"volume"})",            // no collider, refused: not recorded
                 R"({"cmd":"state","name":"volume"})",          // not input: not recorded
                 R"({"cmd":"pick","name":"quality","value":"50%"})",  // refused: not recorded
             })
            driver.handle_line(line);
    }
    std::vector<json> l = lines();
    // Eleven commands were sent; the two refused ones and the "state" query leave no line, which
    // makes 8.
    ASSERT_EQ(l.size(), 8u) << json(l).dump();
    // Requests were in flight when the player acted: the replay does not wait for them.
    EXPECT_EQ(l[0], json({{"cmd", "advance"}, {"seconds", 0.5}}));
    EXPECT_EQ(l[1], json({{"cmd", "pick"}, {"path", "Canvas/quality"}, {"value", "30%"}}));
    EXPECT_EQ(l[2]["cmd"], "slider");
    // The secret rule holds for automation too: "0000" was typed, and the placeholder is recorded.
    EXPECT_EQ(l[3]["text"], SessionRecorder::kSecretText);
    EXPECT_EQ(l[4], json({{"cmd", "tap"}, {"x", 900.0}, {"y", -500.0}}));
    // Canvas/gone does not exist, so the tap went to its point, which lies on the first cell. The
    // recording names the object that was hit, and the first cell needs no child number.
    EXPECT_EQ(l[5], json({{"cmd", "tap"}, {"path", "Canvas/grid/cell"}, {"x", -600.0}, {"y", 200.0}}));
    // The command gave no point; the recorded one is the middle of the second cell.
    EXPECT_EQ(l[6], json({{"cmd", "tap"}, {"path", "Canvas/grid"}, {"child", 1}, {"x", -600.0}, {"y", -200.0}}));
    EXPECT_EQ(l[7], json({{"cmd", "tap"}, {"path", "Canvas/grid"}, {"child", 1}, {"force", true}, {"x", -600.0}, {"y", -200.0}}));

    Game replayed;
    replay(replayed);
    EXPECT_EQ(replayed.get<ui::PopupList>("Canvas/quality").value(), "30%");
    // Compared with the recorded game and not with 0.8, because a slider of five steps need not
    // hold exactly the value it was given.
    EXPECT_FLOAT_EQ(replayed.get<ui::Slider>("Canvas/volume").value(), recorded.get<ui::Slider>("Canvas/volume").value());
}

TEST_F(RecorderTest, AnUnwritableFileIsAnError) {
    platform::ManualClock clock;
    // Folders cannot be created under /proc, even by root, so the file cannot be opened under any
    // account.
    EXPECT_FALSE(SessionRecorder::open("/proc/no/such/dir/rec.txt", clock, {}));
}

}  // namespace
}  // namespace skins::app
