// The automation driver on a small scene built from a layout: the commands, their answers,
// the manual clock, waiting for I/O, and error answers for anything malformed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "automation.h"
#include "platform/layout/layout.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"

namespace skins::app {
namespace {

using nlohmann::json;
namespace ui = platform::ui;

// Sends JSON command lines to the automation driver and checks its one-line JSON answers against
// two small scenes. The fixture supplies the hooks the driver works through: one runs and counts
// frames, one reports I/O as busy while a flag is set, one plays the wait for it, and one draws a
// screenshot. Since the driver moves a manual clock, simulated time and frame counts can be
// compared with fixed numbers. Button actions set by the tests show whether a tap really arrived,
// whatever the answer says.
constexpr const char* kMenu = R"({
  "scene": "Menu", "build_index": 0,
  "objects": [{"name": "Canvas", "children": [
    {"name": "balance", "tag": "balance", "position": [600, 490, 0],
     "components": [{"type": "Label", "fields": {"text": "[FFAA00]$[-] 100", "width": 300, "height": 60}}]},
    {"name": "menu", "tag": "side_menu_grid", "position": [-800, 0, 0], "children": [
      {"name": "homeButton", "position": [0, 200, 0], "components": [
        {"type": "Sprite", "fields": {"width": 180, "height": 90, "color": {"r": 0.2, "g": 0.36, "b": 1, "a": 1}}},
        {"type": "BoxCollider", "fields": {"size": [180, 90, 0]}}, {"type": "Button"}]},
      {"name": "shopButton", "position": [0, 0, 0], "components": [
        {"type": "Sprite", "fields": {"width": 180, "height": 90}},
        {"type": "BoxCollider", "fields": {"size": [180, 90, 0]}}, {"type": "Button", "fields": {"enabled": false}}]}
    ]},
    {"name": "promo", "components": [{"type": "TextInput", "fields": {"characterLimit": 8}}]},
    {"name": "quality", "components": [{"type": "PopupList", "fields": {"items": ["100%", "70%", "30%"], "value": "100%"}}]},
    {"name": "volume", "components": [{"type": "Slider", "fields": {"numberOfSteps": 5}}]},
    {"name": "hidden", "active": false, "children": [{"name": "inner"}]}
  ]}]
})";

// Buttons a finger can reach and buttons it cannot: a disabled collider, a dimmer on top, a
// modal on top, one off the canvas, one scrolled out of its clipping view.
constexpr const char* kTaps = R"({
  "scene": "Taps", "build_index": 1,
  "objects": [{"name": "Canvas", "children": [
    {"name": "open", "position": [0, 300, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}],
     "children": [{"name": "caption", "components": [{"type": "Label", "fields": {"text": "Open", "depth": 2}}]}]},
    {"name": "dimmed", "position": [-400, 300, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0], "enabled": false}}, {"type": "Button"}]},
    {"name": "offScreen", "position": [1500, 0, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]},
    {"name": "underModal", "position": [400, -200, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]},
    {"name": "underFade", "position": [-400, -200, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]},
    {"name": "view", "position": [0, -450, 0],
     "components": [{"type": "Panel", "fields": {"clipping": true, "clipSize": [400, 100, 0]}}],
     "children": [{"name": "scrolledAway", "position": [600, 0, 0], "components": [
       {"type": "Sprite", "fields": {"width": 200, "height": 100, "depth": 1}},
       {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]}]},
    {"name": "Fade", "position": [-480, -270, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [960, 540, 0]}}],
     "children": [{"name": "Sprite", "components": [{"type": "Sprite", "fields": {"width": 960, "height": 540, "depth": 9}}]}]},
    {"name": "modal", "position": [400, -200, 0], "components": [
      {"type": "Sprite", "fields": {"width": 600, "height": 400, "depth": 10}},
      {"type": "BoxCollider", "fields": {"size": [600, 400, 0]}}]}
  ]}]
})";

class AutomationTest : public testing::Test {
protected:
    void SetUp() override {
        services.log = &log;
        runtime = std::make_unique<platform::Runtime>(clock, services);
        ui::install(*runtime);
        auto lib = std::make_shared<platform::LayoutLibrary>();
        auto added = lib->add_text("menu.json", kMenu);
        ASSERT_TRUE(added) << added.error();
        added = lib->add_text("taps.json", kTaps);
        ASSERT_TRUE(added) << added.error();
        runtime->set_layouts(lib);
        auto loaded = runtime->load_scene("Menu");
        ASSERT_TRUE(loaded) << loaded.error();
        // The runtime's idle check and the driver's io_busy hook read the same flag, so both agree
        // on when the scene has settled.
        runtime->add_idle_probe([this] { return !busy; });
        AutomationHooks hooks;
        hooks.frame = [this] {
            ++frames;
            runtime->frame();
        };
        hooks.io_busy = [this] { return busy; };
        // Records the requested wait instead of sleeping, so the test takes no real time.
        hooks.wait_io = [this](double s) {
            waited.push_back(s);
            if (waited.size() >= 3) busy = false;  // the answer arrives during the third wait
        };
        hooks.screenshot = [this](const std::string& file) -> platform::Status {
            // The display and fonts are opened at the first screenshot, so tests that take none
            // also run where no headless display can be opened.
            if (!renderer) {
                auto d = platform::render::Display::open({.headless = true, .width = 480, .height = 270});
                auto f = platform::render::FontSet::open();
                if (!d || !f) return platform::make_error("no headless display");
                display = std::move(*d);
                renderer = std::make_unique<platform::render::SceneRenderer>(*display, *f);
            }
            // Draws the scene as it is now; the hook runs no frame, so taking a picture does not
            // move the scene on.
            renderer->draw(runtime->scene());
            return display->save_png(file);
        };
        driver = std::make_unique<AutomationDriver>(*runtime, clock, std::move(hooks));
        // Gives the scene its first frame before any command. It bypasses the frame hook, so the
        // counter still starts at zero.
        runtime->frame();
    }
    void TearDown() override {
        // The driver refers to the runtime, so it is destroyed first.
        driver.reset();
        runtime.reset();
    }

    // For lines that must be answered. Beyond returning the parsed answer, it checks that there is
    // one, that it is valid JSON and that it holds no line break, since a reader takes one line as
    // one answer.
    json send(const std::string& line) {
        auto answer = driver->handle_line(line);
        EXPECT_TRUE(answer.has_value()) << line;
        if (!answer) return json();
        EXPECT_EQ(answer->find('\n'), std::string::npos);
        // With exceptions switched off, bad JSON comes back as a discarded value, which the next
        // check reports together with the text.
        json j = json::parse(*answer, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << *answer;
        return j;
    }
    ui::Button& button(const char* name) { return *runtime->scene()->find_by_name(name)->get_component<ui::Button>(); }

    platform::ManualClock clock;
    platform::Log log;
    platform::Services services;
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<AutomationDriver> driver;
    // Declared before the renderer that draws on it, so it is destroyed after it.
    std::unique_ptr<platform::render::Display> display;
    std::unique_ptr<platform::render::SceneRenderer> renderer;
    bool busy = false;
    std::vector<double> waited;
    int frames = 0;
};

TEST_F(AutomationTest, MalformedOrFailingCommandsAnswerWithAnErrorAndTheSessionGoesOn) {
    // The lines cover broken JSON, JSON that is no command, missing or mistyped arguments, values
    // out of range, and targets that are absent or lack the needed component. Child 9 fails, for
    // example, because the menu has two children, and index 7 because the list has three items.
    const char* bad[] = {
        "not json",
        "[1, 2]",
        "{}",
        R"({"cmd": 5})",
        R"({"cmd": "fly"})",
        R"({"cmd": "advance"})",
        R"({"cmd": "advance", "seconds": "one"})",
        R"({"cmd": "advance", "seconds": -1})",
        R"({"cmd": "advance", "seconds": 1, "step": 0})",
        R"({"cmd": "advance", "seconds": 3600, "step": 1e-9})",  // would be billions of frames
        R"({"cmd": "idle", "horizon": -1})",
        R"({"cmd": "idle", "max_seconds": 1e9})",
        R"({"cmd": "tap"})",
        R"({"cmd": "tap", "path": "Canvas/nope"})",
        R"({"cmd": "tap", "path": 17})",
        R"({"cmd": "tap", "name": "inner"})",                       // not active
        R"({"cmd": "tap", "tag": "side_menu_grid", "child": 9})",
        R"({"cmd": "tap", "tag": "side_menu_grid", "child": -1})",
        R"({"cmd": "tap", "x": 10})",
        R"({"cmd": "state", "tag": "missing"})",
        R"({"cmd": "type", "name": "balance", "text": "x"})",       // no text input
        R"({"cmd": "type", "name": "promo"})",
        R"({"cmd": "pick", "name": "quality", "index": 7})",
        R"({"cmd": "pick", "name": "quality", "index": 0.5})",
        R"({"cmd": "pick", "name": "quality", "value": "50%"})",
        R"({"cmd": "slider", "name": "volume"})",
        R"({"cmd": "slider", "name": "balance", "value": 1})",
        R"({"cmd": "screenshot"})",
        R"({"cmd": "find"})",
    };
    for (const char* line : bad) {
        json a = send(line);
        // The fallback of true makes an answer without "ok" fail here instead of passing as a
        // refusal.
        EXPECT_EQ(a.value("ok", true), false) << line;
        EXPECT_FALSE(a.value("error", std::string()).empty()) << line;
    }
    EXPECT_FALSE(driver->quit_requested());
    // An ordinary command right after all the bad ones shows that none of them ended or blocked
    // the session.
    EXPECT_EQ(send(R"({"cmd": "scene"})").value("name", ""), "Menu");

    // Not commands: nothing to answer.
    EXPECT_FALSE(driver->handle_line("").has_value());
    // Blank lines and lines starting with # get no answer at all, so a script can be spaced and
    // annotated without upsetting the pairing of commands and answers.
    EXPECT_FALSE(driver->handle_line("   ").has_value());
    EXPECT_FALSE(driver->handle_line("# start of the tour").has_value());
    // The id comes back, on errors too.
    EXPECT_EQ(send(R"({"cmd": "fly", "id": 42})")["id"], 42);
    EXPECT_EQ(send(R"({"cmd": "scene", "id": "a"})")["id"], "a");
    // The id may be any JSON value and comes back unchanged, nested ones included.
    EXPECT_EQ(send(R"({"cmd": "scene", "id": {"run": [1, [2]]}})")["id"], json::parse(R"({"run": [1, [2]]})"));
    // An id nested far too deep to copy back is refused instead of overflowing the stack.
    json deep = send(R"({"cmd": "quit", "id": )" + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_FALSE(deep.value("ok", true));
    EXPECT_FALSE(deep.value("error", std::string()).empty());
    EXPECT_FALSE(deep.contains("id"));
    // The refused line was a quit command. Refusing the id refuses the command with it, so the
    // driver must not quit.
    EXPECT_FALSE(driver->quit_requested());
}

TEST_F(AutomationTest, AdvanceMovesTheManualClockInFixedSteps) {
    json a = send(R"({"cmd": "advance", "seconds": 1})");
    EXPECT_TRUE(a["ok"]);
    // Without a step the driver uses a sixtieth of a second, hence 60 frames for one second.
    EXPECT_EQ(a["frames"], 60);
    EXPECT_NEAR(a["time"].get<double>(), 1.0, 1e-6);
    a = send(R"({"cmd": "advance", "seconds": 0.25, "step": 0.1})");
    EXPECT_EQ(a["frames"], 3);  // 0.1, 0.1, then the 0.05 left
    // The last step is shortened to what is left, so the clock ends on 1 + 0.25 and not on 1.3,
    // where a third full step would put it.
    EXPECT_NEAR(clock.now(), 1.25, 1e-9);
    // Zero seconds is a valid request that runs nothing, unlike a negative one, which is an error.
    EXPECT_EQ(send(R"({"cmd": "advance", "seconds": 0})")["frames"], 0);
}

TEST_F(AutomationTest, AStopRequestEndsAdvanceAndIdleBeforeTheirNextFrame) {
    bool stop = false;
    int before = frames;
    AutomationHooks hooks;
    hooks.frame = [&] {
        if (++frames - before == 5) stop = true;  // SIGTERM during the fifth frame
        runtime->frame();
    };
    // The fixture's own driver leaves this hook unset, and this one sets only two, so the driver
    // has to cope with empty hooks.
    hooks.stop_requested = [&] { return stop; };
    // A second driver on the same runtime and clock; the fixture's driver stays unused in this
    // test.
    AutomationDriver stoppable(*runtime, clock, std::move(hooks));

    json a = stoppable.handle(json::parse(R"({"cmd": "advance", "seconds": 3600})"));
    EXPECT_FALSE(a.value("ok", true));
    EXPECT_FALSE(a.value("error", std::string()).empty());
    // A stopped command is an error, but its answer still tells how far it got: 5 frames of a
    // sixtieth of a second, about 0.083 s out of the hour asked for.
    EXPECT_EQ(a["frames"], 5);
    EXPECT_NEAR(clock.now(), 5.0 / 60, 1e-9);
    // The stop request is still standing, so idle gives up before its first frame and the total
    // stays at five.
    a = stoppable.handle(json::parse(R"({"cmd": "idle"})"));
    EXPECT_FALSE(a.value("ok", true));
    EXPECT_EQ(a["frames"], 0);
    EXPECT_EQ(frames - before, 5);
}

TEST_F(AutomationTest, IdleRunsUntilAnimationsEndOrTheBoundAndSaysWhich) {
    platform::SceneObject& balance = *runtime->scene()->find_by_tag("balance");
    // A fade over 2 seconds keeps the scene busy for a known time.
    ui::tween_alpha(balance, 0, 2.0);
    json a = send(R"({"cmd": "idle", "max_seconds": 0.5})");
    EXPECT_TRUE(a["ok"]);
    // Running into the bound is not an error: ok stays true, and idle tells that the scene was
    // still moving.
    EXPECT_FALSE(a["idle"]);
    EXPECT_NEAR(a["seconds"].get<double>(), 0.5, 1.0 / 60);

    a = send(R"({"cmd": "idle", "max_seconds": 10})");
    EXPECT_TRUE(a["idle"]);
    // The time is counted from the start of the clock. The first command used 0.5 s of the fade,
    // so this one needs about 1.5 s more.
    EXPECT_NEAR(a["time"].get<double>(), 2.0, 0.05);
    EXPECT_EQ(send(R"({"cmd": "state", "tag": "balance"})")["alpha"], 0.0);

    // Already idle: one frame, then the answer.
    a = send(R"({"cmd": "idle"})");
    EXPECT_TRUE(a["idle"]);
    // The frame comes before the idle check, so even a settled scene runs one.
    EXPECT_EQ(a["frames"], 1);
}

TEST_F(AutomationTest, IdleWaitsForIoOneStepPerFrameWhileRequestsAreInFlight) {
    busy = true;
    json a = send(R"({"cmd": "idle", "max_seconds": 5})");
    EXPECT_TRUE(a["idle"]);
    // The hook clears the flag during its third call, so three waits and three frames are
    // expected.
    ASSERT_EQ(waited.size(), 3u);
    // Each wait is asked to last one frame step, which keeps simulated time from running ahead of
    // the requests it is waiting for.
    for (double s : waited) EXPECT_NEAR(s, 1.0 / 60, 1e-9);
    EXPECT_EQ(a["frames"], 3);
}

TEST_F(AutomationTest, TapsReachButtonsByPathTagChildNameAndPoint) {
    int home = 0, shop = 0;
    // Counting in the actions proves that a tap reached the button and not just that the answer
    // named it.
    button("homeButton").set_action([&] { ++home; });
    button("shopButton").set_action([&] { ++shop; });

    json a = send(R"({"cmd": "tap", "path": "Canvas/menu/homeButton"})");
    EXPECT_TRUE(a["ok"]);
    EXPECT_EQ(a["object"], "Canvas/menu/homeButton");
    EXPECT_TRUE(a["button_enabled"]);
    // A tag combined with a child index picks from the tagged object's children in order, counting
    // from 0; this suits grids whose entries carry no tag.
    EXPECT_EQ(send(R"({"cmd": "tap", "tag": "side_menu_grid", "child": 0})")["object"], "Canvas/menu/homeButton");
    EXPECT_EQ(send(R"({"cmd": "tap", "name": "homeButton"})")["ok"], true);
    EXPECT_EQ(home, 3);

    // A disabled button takes the tap and does nothing; the answer says so.
    a = send(R"({"cmd": "tap", "name": "shopButton"})");
    // The tap itself succeeds, because the collider still takes it. A script has to read this
    // field to learn that nothing was triggered.
    EXPECT_FALSE(a["button_enabled"]);
    EXPECT_EQ(shop, 0);

    // A point on the canvas: whatever collider is topmost there.
    EXPECT_EQ(send(R"({"cmd": "tap", "x": -800, "y": 210})")["object"], "Canvas/menu/homeButton");
    // The menu is at x -800 and the button at y 200 inside it. Its box of 180 by 90 spans y 155 to
    // 245, so the point at y 210 lies in it.
    EXPECT_EQ(home, 4);
    // Nothing with a collider is at this point, and the answer says so with a null object.
    EXPECT_TRUE(send(R"({"cmd": "tap", "x": 300, "y": -300})")["object"].is_null());
}

TEST_F(AutomationTest, TapsGoThroughTheHitTestAndRefuseWhatAFingerCannotReach) {
    ASSERT_TRUE(runtime->load_scene("Taps"));
    // Gives the newly loaded scene a frame before its buttons are used.
    runtime->frame();
    std::map<std::string, int> clicks;
    for (const char* name : {"open", "dimmed", "offScreen", "underModal", "underFade", "scrolledAway"})
        button(name).set_action([&clicks, name] { ++clicks[name]; });

    struct Case {
        const char* name;
        bool force;
        bool ok;
        const char* reason;      // of a refusal
        json covered_by;         // of a refusal: what a finger would tap instead
    };
    // Positions decide the results. Fade covers x -960 to 0 and y -540 to 0, which takes in
    // underFade at (-400, -200) but not dimmed at y 300. The modal covers x 100 to 700 and y -400
    // to 0, with underModal at its centre. The view clips to x -200 to 200, while scrolledAway
    // starts at x 500.
    const Case cases[] = {
        {"open", false, true, "", nullptr},
        {"dimmed", false, false, "collider_disabled", nullptr},
        {"underFade", false, false, "covered", "Canvas/Fade"},
        {"underModal", false, false, "covered", "Canvas/modal"},
        {"offScreen", false, false, "off_screen", nullptr},
        {"scrolledAway", false, false, "off_screen", nullptr},
        // Forced: delivered to the object past the hit test, as a test may need.
        {"dimmed", true, true, "", nullptr},
        {"underFade", true, true, "", nullptr},
        {"underModal", true, true, "", nullptr},
        {"offScreen", true, true, "", nullptr},
    };
    // Gathers the clicks that should have happened so far, built up alongside the real ones.
    std::map<std::string, int> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.force ? " forced" : ""));
        json command{{"cmd", "tap"}, {"name", c.name}};
        if (c.force) command["force"] = true;
        json a = send(command.dump());
        EXPECT_EQ(a["ok"], c.ok) << a.dump();
        if (c.ok) {
            ++expected[c.name];
            // The fallback lets an ordinary tap leave "forced" out of its answer.
            EXPECT_EQ(a.value("forced", false), c.force);
        } else {
            EXPECT_EQ(a["reason"], c.reason);
            // The table's nullptr turns into JSON null: only a covered target has something else
            // to name.
            EXPECT_EQ(a["covered_by"], c.covered_by);
            EXPECT_NE(a["error"].get<std::string>().find(c.name), std::string::npos) << a.dump();
        }
        // Comparing the whole map after each case catches a refused tap that clicks after all, and
        // a tap that lands on another button.
        EXPECT_EQ(clicks, expected);
    }

    // A tap by name at a point that reaches the object (a recording's) goes there.
    json a = send(R"({"cmd": "tap", "name": "open", "x": 90, "y": 340})");
    // The button's box spans x -100 to 100 and y 250 to 350, so (90, 340) is near a corner but
    // inside. The answer gives back the point asked for, not the button's centre.
    EXPECT_EQ(a["x"], 90);
    // One click from the table above and one from this tap.
    EXPECT_EQ(clicks["open"], 2);

    // The state tells what a finger's tap at the object's point reaches.
    json s = send(R"({"cmd": "state", "name": "underModal"})");
    EXPECT_EQ(s["covered_by"], "Canvas/modal");
    // The same verdict a tap would get, available without tapping and so without side effects.
    EXPECT_FALSE(s["tappable"]);
    s = send(R"({"cmd": "state", "name": "open"})");
    EXPECT_FALSE(s.contains("covered_by"));
    EXPECT_TRUE(s["tappable"]);
    EXPECT_EQ(send(R"({"cmd": "state", "name": "caption"})")["covered_by"], "Canvas/open");  // a label takes no tap
    // Nothing at all takes a tap out there, so there is no object to name even though the button
    // cannot be reached.
    EXPECT_TRUE(send(R"({"cmd": "state", "name": "offScreen"})")["covered_by"].is_null());

    // The dimmer gone, the button under it is reached.
    runtime->scene()->find_by_name("Fade")->set_active(false);
    // The test runs no frame between hiding the dimmer and tapping.
    EXPECT_TRUE(send(R"({"cmd": "tap", "name": "underFade"})")["ok"]);
}

TEST_F(AutomationTest, TypePickSliderAndStateReadBackWhatThePlayerWouldSee) {
    json a = send(R"({"cmd": "type", "name": "promo", "text": "BONUS2024XYZ"})");
    EXPECT_EQ(a["value"], "BONUS202");  // the input's limit of 8 characters
    a = send(R"({"cmd": "type", "name": "promo", "text": "Код"})");
    EXPECT_EQ(a["value"], "Код");       // replaces what was there
    a = send(R"({"cmd": "type", "name": "promo", "text": "!", "replace": false})");
    // With replace set to false the text is appended. The result has 4 characters, within the
    // limit of 8.
    EXPECT_EQ(a["value"], "Код!");

    EXPECT_EQ(send(R"({"cmd": "pick", "name": "quality", "value": "70%"})")["value"], "70%");
    // The index counts from 0, so 2 is the third item.
    EXPECT_EQ(send(R"({"cmd": "pick", "name": "quality", "index": 2})")["value"], "30%");
    // Five steps allow 0, 0.25, 0.5, 0.75 and 1. The requested 0.6 snaps to the nearest, 0.5, and
    // the answer reports the value actually set.
    EXPECT_NEAR(send(R"({"cmd": "slider", "name": "volume", "value": 0.6})")["value"].get<double>(), 0.5, 1e-6);

    json s = send(R"({"cmd": "state", "tag": "balance"})");
    EXPECT_TRUE(s["ok"]);
    EXPECT_EQ(s["path"], "Canvas/balance");
    EXPECT_EQ(s["text"], "[FFAA00]$[-] 100");
    // The raw text keeps the colour markup; the plain text is what a player reads, so a script can
    // compare it without knowing the markup.
    EXPECT_EQ(s["plain_text"], "$ 100");
    EXPECT_TRUE(s["active"]);
    EXPECT_EQ(s["position"]["x"], 600);
    EXPECT_EQ(s["scale"]["y"], 1);
    // Eight digits, with alpha last. The layout gives this label no colour, so it has the default,
    // opaque white.
    EXPECT_EQ(s["color"]["hex"], "FFFFFFFF");

    s = send(R"({"cmd": "state", "name": "menu"})");
    EXPECT_EQ(s["children"], json::array({"homeButton", "shopButton"}));
    s = send(R"({"cmd": "state", "name": "shopButton"})");
    EXPECT_FALSE(s["button_enabled"]);
    s = send(R"({"cmd": "state", "name": "inner"})");
    EXPECT_FALSE(s["active"]);
    // The object's own flag is on, but its parent "hidden" is off. Only "active" takes the parents
    // into account.
    EXPECT_TRUE(s["active_self"]);
    // Reads the last pick back from the list itself, which shows that the choice was stored and
    // not merely echoed.
    EXPECT_EQ(send(R"({"cmd": "state", "name": "quality"})")["value"], "30%");
}

TEST_F(AutomationTest, TreeFindSceneScreenshotAndQuit) {
    json t = send(R"({"cmd": "tree"})");
    ASSERT_TRUE(t["ok"]);
    // The tree starts at a root above the layout's objects, so Canvas is its first child. This is
    // a reference into the answer, which has to stay alive while it is used.
    const json& canvas = t["tree"]["children"][0];
    EXPECT_EQ(canvas["name"], "Canvas");
    // The tree carries the plain text, without the colour markup that the state command also
    // offers.
    EXPECT_EQ(canvas["children"][0]["text"], "$ 100");
    EXPECT_EQ(canvas["children"][0]["tag"], "balance");
    json active = send(R"({"cmd": "tree", "path": "Canvas", "active_only": true, "max_depth": 1})");
    // A depth of 1 still lists the direct children of Canvas, so "hidden" would appear here if
    // active_only were ignored.
    for (const auto& child : active["tree"]["children"]) EXPECT_NE(child["name"], "hidden");

    json f = send(R"({"cmd": "find", "name": "homeButton"})");
    ASSERT_EQ(f["objects"].size(), 1u);
    EXPECT_EQ(f["objects"][0]["path"], "Canvas/menu/homeButton");

    json s = send(R"({"cmd": "scene"})");
    EXPECT_EQ(s["name"], "Menu");
    EXPECT_EQ(s["build_index"], 0);

    // The process id keeps parallel runs apart. The test does not create this folder, so the
    // screenshot command has to create it before saving.
    auto file = std::filesystem::temp_directory_path() / ("automation_" + std::to_string(getpid())) / "shot.png";
    // Built as JSON and then dumped, so that special characters in the path are escaped.
    json shot = send(json{{"cmd", "screenshot"}, {"file", file.string()}}.dump());
    EXPECT_TRUE(shot["ok"]) << shot.dump();
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove_all(file.parent_path());

    EXPECT_TRUE(send(R"({"cmd": "quit"})")["ok"]);
    // Quit is answered like any other command and only raises a flag; the loop that feeds the
    // driver has to look at it and stop.
    EXPECT_TRUE(driver->quit_requested());
}

}  // namespace
}  // namespace skins::app
