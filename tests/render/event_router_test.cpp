// Window events to the toolkit's input: taps, drags and the wheel on scroll views, typing.
#include <gtest/gtest.h>

#include "platform/layout/layout.h"
#include "platform/render/event_router.h"
#include "platform/ui/ui.h"

namespace platform::render {
namespace {

// Synthetic SDL events go through a real router into a loaded scene, and the tests read the
// effects back from the widgets. Each test gets its own runtime, scene and router, and positions
// are given in canvas units and turned into window pixels before they reach the router. Mouse
// tests share the tap counter and the view's position, while key tests also look at focus, at what
// the observer was told and at the mapping from key to name. The layout keeps the button, the
// field and the view apart, so a point hits at most one of them.
constexpr const char* kScene = R"({
  "scene": "Input", "build_index": 0,
  "objects": [
    {"name": "button", "position": [-600, 300, 0], "components": [
      {"type": "Sprite", "fields": {"width": 200, "height": 100}},
      {"type": "BoxCollider", "fields": {"size": [200, 100, 0]}}, {"type": "Button"}]},
    {"name": "field", "position": [-600, 0, 0], "components": [
      {"type": "Sprite", "fields": {"width": 400, "height": 80}},
      {"type": "BoxCollider", "fields": {"size": [400, 80, 0]}}, {"type": "TextInput"}]},
    {"name": "view", "position": [400, 0, 0], "components": [
      {"type": "Panel", "fields": {"clipping": true, "clipSize": [600, 400, 0]}},
      {"type": "ScrollView", "fields": {"movement": "Vertical", "restrictWithinPanel": false}}],
     "children": [
      {"name": "content", "components": [
        {"type": "Sprite", "fields": {"width": 600, "height": 2000}},
        {"type": "BoxCollider", "fields": {"size": [600, 2000, 0]}}]}]}
  ]
})";

class EventRouterTest : public testing::Test {
protected:
    // Order matters: the log goes into the services before the runtime takes them, and the layouts
    // are set before the scene named in the JSON can be loaded. The tap counter is hooked up last,
    // since the button exists only once the scene does.
    void SetUp() override {
        services.log = &log;
        runtime = std::make_unique<Runtime>(clock, services);
        ui::install(*runtime);
        auto lib = std::make_shared<LayoutLibrary>();
        ASSERT_TRUE(lib->add_text("input.json", kScene));
        runtime->set_layouts(lib);
        ASSERT_TRUE(runtime->load_scene("Input"));
        runtime->frame();
        router = std::make_unique<EventRouter>(*runtime);
        runtime->scene()->find_by_name("button")->get_component<ui::Button>()->set_action([this] { ++taps; });
    }
    void TearDown() override {
        // The router was built on the runtime, so it goes first.
        router.reset();
        runtime.reset();
    }
    // Output pixels of a canvas point on the 960 x 540 window.
    static SDL_Point px(float x, float y) { return SDL_Point{static_cast<int>(x / 2 + 480), static_cast<int>(270 - y / 2)}; }
    void mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        SDL_Point p = px(x, y);
        // SDL_Event is a union, so only the member that matches the type is filled in.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = p.x;
            e.motion.y = p.y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = p.x;
            e.button.y = p.y;
        }
        router->handle(e, window);
    }
    // Scrolling moves the object that carries the ScrollView, so its position is read, not that of
    // the child named content.
    float content_y() { return runtime->scene()->find_by_name("view")->local_position().y; }

    ManualClock clock;
    Log log;
    Services services;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<EventRouter> router;
    CanvasTransform window{960, 540};
    int taps = 0;
};

TEST_F(EventRouterTest, PressAndReleaseInPlaceTapsTheButtonUnderIt) {
    mouse(SDL_MOUSEBUTTONDOWN, -600, 300);
    EXPECT_EQ(taps, 0);  // the tap comes with the release
    mouse(SDL_MOUSEMOTION, -596, 304);  // a few units: still a tap
    mouse(SDL_MOUSEBUTTONUP, -596, 304);
    EXPECT_EQ(taps, 1);
    mouse(SDL_MOUSEBUTTONDOWN, 0, -400);  // nothing there
    mouse(SDL_MOUSEBUTTONUP, 0, -400);
    EXPECT_EQ(taps, 1);
}

TEST_F(EventRouterTest, DraggingScrollsTheViewAndDoesNotTap) {
    float before = content_y();
    mouse(SDL_MOUSEBUTTONDOWN, 400, 0);
    mouse(SDL_MOUSEMOTION, 400, 60);
    mouse(SDL_MOUSEMOTION, 400, 120);
    mouse(SDL_MOUSEBUTTONUP, 400, 120);
    // The pointer rises 60 pixels, from 270 to 210, which is 120 canvas units. The tolerance of 2
    // is one pixel.
    EXPECT_NEAR(content_y() - before, 120, 2);

    // A drag that starts on the button is no tap either.
    mouse(SDL_MOUSEBUTTONDOWN, -600, 300);
    // The button is outside the view, so here the 100 units of travel alone must cancel the tap.
    mouse(SDL_MOUSEMOTION, -500, 300);
    mouse(SDL_MOUSEBUTTONUP, -500, 300);
    EXPECT_EQ(taps, 0);
}

TEST_F(EventRouterTest, WheelScrollsOnlyTheViewUnderThePointer) {
    float before = content_y();
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // Only the precise field is set; the whole-number y stays 0, so the router has to read this
    // one.
    e.wheel.preciseY = -2;  // two notches down: the content moves up
    SDL_Point p = px(400, 0);
    e.wheel.mouseX = p.x;
    e.wheel.mouseY = p.y;
    router->handle(e, window);
    EXPECT_NEAR(content_y() - before, 2 * EventRouter::kWheelStep, 1);

    before = content_y();
    p = px(-600, 0);  // outside the view
    e.wheel.mouseX = p.x;
    e.wheel.mouseY = p.y;
    router->handle(e, window);
    // The event still carries two notches and only its position changed, so an exact comparison
    // holds.
    EXPECT_EQ(content_y(), before);
}

TEST_F(EventRouterTest, TypingGoesToTheTappedTextInputAndCloseQuits) {
    mouse(SDL_MOUSEBUTTONDOWN, -600, 0);
    mouse(SDL_MOUSEBUTTONUP, -600, 0);
    auto* input = runtime->scene()->find_by_name("field")->get_component<ui::TextInput>();
    ASSERT_TRUE(input->selected());
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL delivers typed text as UTF-8. These five letters take ten bytes, and the backspace below
    // must remove a whole two-byte letter.
    SDL_strlcpy(e.text.text, "Промо", sizeof e.text.text);
    router->handle(e, window);
    // Cleared first, because the text bytes share storage with the key fields.
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_BACKSPACE;
    router->handle(e, window);
    EXPECT_EQ(input->value(), "Пром");

    EXPECT_FALSE(router->quit_requested());
    e = SDL_Event{};
    e.type = SDL_QUIT;
    router->handle(e, window);
    EXPECT_TRUE(router->quit_requested());
}

TEST_F(EventRouterTest, KeysReachTheToolkitAndThePointerGivesTheButtonsTheirLooks) {
    auto* button = runtime->scene()->find_by_name("button")->get_component<ui::Button>();
    mouse(SDL_MOUSEMOTION, -600, 300);
    EXPECT_EQ(button->look(), ui::ButtonLook::Hover);
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    router->handle(leave, window);
    EXPECT_EQ(button->look(), ui::ButtonLook::Normal);
    mouse(SDL_MOUSEMOTION, -600, 300);
    mouse(SDL_MOUSEBUTTONDOWN, -600, 300);
    EXPECT_EQ(button->look(), ui::ButtonLook::Pressed);
    mouse(SDL_MOUSEBUTTONUP, -600, 300);
    EXPECT_EQ(taps, 1);
    mouse(SDL_MOUSEMOTION, 0, -400);
    // The manual clock moves only when told to, so time and a frame pass before the look is read
    // again.
    clock.advance(1);
    runtime->frame();
    EXPECT_EQ(button->look(), ui::ButtonLook::Normal);

    std::vector<std::string> told;
    router->set_observer([&](const RoutedInput& in) {
        // Other kinds of routed input are left out, so the list holds key names only.
        if (in.kind == RoutedInput::Kind::Key) told.push_back(in.text);
    });
    auto press = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        router->handle(e, window);
    };
    press(SDLK_TAB);                // the button, first in reading order
    press(SDLK_RETURN);             // clicks it
    // The pointer's tap above was the first; Enter on the focused button adds the second.
    EXPECT_EQ(taps, 2);
    press(SDLK_TAB, KMOD_LSHIFT);   // back round to the field
    press(SDLK_F5);                 // not one of ours: nothing told
    EXPECT_EQ(told, (std::vector<std::string>{"tab", "enter", "shift+tab"}));
    EXPECT_EQ(ui::focused(*runtime), runtime->scene()->find_by_name("field"));

    // Left and right Ctrl must give the same prefix, and the keypad's Enter the same name as
    // Return.
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        const char* name;
    } keys[] = {{SDLK_ESCAPE, KMOD_NONE, "escape"},  {SDLK_KP_ENTER, KMOD_NONE, "enter"}, {SDLK_PAGEDOWN, KMOD_NONE, "pagedown"},
                {SDLK_c, KMOD_LCTRL, "ctrl+c"},       {SDLK_v, KMOD_RCTRL, "ctrl+v"},      {SDLK_DELETE, KMOD_NONE, "delete"}};
    for (const auto& k : keys) {
        SDL_Keysym sym{};
        sym.sym = k.sym;
        sym.mod = k.mod;
        auto mapped = EventRouter::map_key(sym);
        ASSERT_TRUE(mapped) << k.name;
        // Compares the characters; EXPECT_EQ would compare the two pointers.
        EXPECT_STREQ(mapped->name, k.name);
        auto named = ui::key_from_name(k.name);  // the automation command takes the same name
        ASSERT_TRUE(named) << k.name;
        EXPECT_EQ(named->first, mapped->key) << k.name;
    }
    // Without Ctrl the letter maps to no key; typed letters arrive as SDL_TEXTINPUT instead.
    SDL_Keysym plain_c{};
    plain_c.sym = SDLK_c;
    EXPECT_FALSE(EventRouter::map_key(plain_c));
}

}  // namespace
}  // namespace platform::render
