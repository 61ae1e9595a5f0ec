// The scene drawer on a headless output: placement on the canvas, drawing order, activity,
// panel clip and alpha, pictures fitted into cells, labels and their cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>

#include "platform/render/scene_renderer.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace platform::render {
namespace {

// Builds small scenes in code, draws them on a headless 960 x 540 display and checks colours in
// the captured image. Tests add objects and widgets through object() and sprite(), call shot() to
// draw and capture, then probe canvas points with at() or count lit pixels with bright_pixels().
// Probes are given in canvas units, two to an output pixel, so expected edges follow directly from
// widget positions and sizes. Scene, renderer and fonts are shared within a test, so a second
// shot() shows how a change affects the next drawing.
struct Pixel {
    int r, g, b;
};

class SceneRendererTest : public testing::Test {
protected:
    // Half the canvas size: one output pixel is two canvas units.
    static constexpr int kW = 960, kH = 540;

    // The order follows the dependencies: the scene needs the runtime with the toolkit installed,
    // and the renderer needs the open display and the fonts. The text metrics get the same FontSet
    // as the renderer, so labels are measured with the fonts they are drawn with. The black
    // background makes expected blends simple: half of white reads as 128.
    void SetUp() override {
        services.log = &log;
        runtime = std::make_unique<Runtime>(clock, services);
        ui::install(*runtime);
        scene = std::make_unique<Scene>(*runtime, "Test", 0);
        auto d = Display::open(DisplayOptions{.headless = true, .width = kW, .height = kH});
        ASSERT_TRUE(d) << d.error();
        display = std::move(*d);
        auto f = FontSet::open();
        ASSERT_TRUE(f) << f.error();
        fonts = *f;
        install_text_metrics(*runtime, fonts);
        renderer = std::make_unique<SceneRenderer>(*display, fonts);
        renderer->set_background(SDL_Color{0, 0, 0, 255});
    }
    // The scene was created on *runtime and has to go before it. The renderer refers to *display,
    // and being declared after it, is destroyed before it.
    void TearDown() override {
        scene.reset();
        runtime.reset();
    }

    // The position is local to the parent; without a parent the object hangs under the scene root,
    // where local and canvas coordinates agree.
    SceneObject& object(std::string name, Vec3 pos, SceneObject* parent = nullptr) {
        SceneObject& o = (parent ? *parent : scene->root()).create_child(std::move(name));
        o.set_local_position(pos);
        return o;
    }
    // Returns the sprite so that a test can chain one more setting, such as a draw region or an
    // image name.
    ui::Sprite& sprite(SceneObject& o, float w, float h, Color c, int depth = 0) {
        auto& s = o.add_component<ui::Sprite>();
        s.set_size(w, h);
        s.set_color(c);
        s.set_depth(depth);
        return s;
    }

    // A failed capture is reported with EXPECT, since ASSERT can't be used in a function that
    // returns a value.
    Texture shot() {
        renderer->draw(scene.get());
        auto t = display->capture();
        EXPECT_TRUE(t) << t.error();
        return t ? *t : Texture{};
    }
    // The output pixel that shows canvas point (x, y).
    static Pixel at(const Texture& t, float x, float y) {
        // Moves the origin to the top left, flips y and halves. (-600, 300) gives column 180, row
        // 120, so the byte offset is (120 * 960 + 180) * 4. Points must lie on the canvas: x from
        // -960 to below 960, y from above -540 to 540.
        int px = static_cast<int>((x + 960) / 2), py = static_cast<int>((540 - y) / 2);
        const std::uint8_t* p = t.rgba.data() + (static_cast<std::size_t>(py) * t.width + px) * 4;
        return Pixel{p[0], p[1], p[2]};
    }
    static void expect_color(Pixel p, Pixel want, int tolerance = 3) {
        EXPECT_NEAR(p.r, want.r, tolerance);
        EXPECT_NEAR(p.g, want.g, tolerance);
        EXPECT_NEAR(p.b, want.b, tolerance);
    }
    // Pixels in a canvas rectangle brighter than `level` on any channel.
    static int bright_pixels(const Texture& t, float left, float bottom, float right, float top, int level = 100) {
        int n = 0;
        // A step of 2 units visits each output pixel once; the right and top limits are excluded.
        // A 300 x 50 box gives 150 * 25 = 3750 samples.
        for (float y = bottom; y < top; y += 2)
            for (float x = left; x < right; x += 2) {
                Pixel p = at(t, x, y);
                if (p.r > level || p.g > level || p.b > level) ++n;
            }
        return n;
    }

    ManualClock clock;
    Log log;
    Services services;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Display> display;
    std::shared_ptr<FontSet> fonts;
    std::unique_ptr<SceneRenderer> renderer;
};

// Widget colours run from 0 to 1 while Pixel holds 0 to 255, so kRed is read back as {255, 0, 0}.
const Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1}, kWhite{1, 1, 1, 1};

TEST_F(SceneRendererTest, PlacesWidgetsOnTheCanvasWithYUpAndHigherDepthOnTop) {
    SceneObject& a = object("a", {-600, 300, 0});
    sprite(a, 200, 100, kGreen);
    // Same depth: the later object in hierarchy order is on top.
    SceneObject& low = object("low", {0, 0, 0});
    // Red covers x from -150 to 150 and blue from -50 to 250. They overlap at x = 50, and x = 220
    // is blue alone.
    sprite(low, 300, 300, kRed, 5);
    SceneObject& high = object("high", {100, 0, 0});
    sprite(high, 300, 300, kBlue, 1);   // later, but lower depth: under red
    SceneObject& later = object("later", {0, -200, 0});
    sprite(later, 100, 100, kWhite, 5); // same depth as red, later: over it

    Texture t = shot();
    expect_color(at(t, -600, 300), {0, 255, 0});
    expect_color(at(t, -600, 380), {0, 0, 0});   // above the green sprite's top edge (y up)
    expect_color(at(t, 50, 0), {255, 0, 0});      // overlap: depth 5 over depth 1
    expect_color(at(t, 220, 0), {0, 0, 255});     // the blue part outside the red one
    expect_color(at(t, 0, -190), {255, 255, 255});
    EXPECT_EQ(renderer->stats().drawn, 4u);
}

TEST_F(SceneRendererTest, SkipsInactiveObjectsAndTransparentWidgets) {
    SceneObject& parent = object("parent", {0, 0, 0});
    SceneObject& child = object("child", {-300, 0, 0}, &parent);
    sprite(child, 100, 100, kRed);
    SceneObject& faded = object("faded", {300, 0, 0});
    sprite(faded, 100, 100, Color{0, 1, 0, 0});
    // Only the parent is switched off; the child keeps its own flag, so its absence shows that
    // activity is inherited.
    parent.set_active(false);

    Texture t = shot();
    expect_color(at(t, -300, 0), {0, 0, 0});
    expect_color(at(t, 300, 0), {0, 0, 0});
    parent.set_active(true);
    // The same renderer draws again, so activity has to be looked up on each draw and not
    // remembered from the first.
    t = shot();
    expect_color(at(t, -300, 0), {255, 0, 0});
}

TEST_F(SceneRendererTest, PanelClipsAndFadesItsSubtree) {
    SceneObject& view = object("view", {0, 0, 0});
    auto& panel = view.add_component<ui::Panel>();
    panel.set_clipping(true);
    // The clip is centred on the view: x from -200 to 200, y from -100 to 100. The probe at (190,
    // 90) is just inside the corner, the next two just past one side each.
    panel.set_clip_size({400, 200, 0});
    panel.set_alpha(0.5f);
    SceneObject& content = object("content", {0, 0, 0}, &view);
    // Far larger than the clip, so the edges found below belong to the clip and not to the sprite.
    sprite(content, 1000, 1000, kWhite);

    Texture t = shot();
    expect_color(at(t, 0, 0), {128, 128, 128}, 4);       // half of white over black
    expect_color(at(t, 190, 90), {128, 128, 128}, 4);    // inside the clip's corner
    expect_color(at(t, 250, 0), {0, 0, 0});              // right of the clip
    expect_color(at(t, 0, 150), {0, 0, 0});              // above it
}

TEST_F(SceneRendererTest, NestedPanelsMultiplyTheirAlphasAndIntersectTheirClips) {
    SceneObject& outer = object("outer", {0, 0, 0});
    auto& a = outer.add_component<ui::Panel>();
    a.set_clipping(true);
    a.set_clip_size({400, 400, 0});
    a.set_alpha(0.5f);
    SceneObject& inner = object("inner", {200, 0, 0}, &outer);
    auto& b = inner.add_component<ui::Panel>();
    b.set_clipping(true);
    // The outer clip spans -200 to 200 on both axes. The inner one is centred at x = 200 and spans
    // x 0 to 400, y -50 to 50. What remains is x 0 to 200, y -50 to 50.
    b.set_clip_size({400, 100, 0});
    // 0.5 * 0.5 * 255 is about 64, the grey expected where both panels apply.
    b.set_alpha(0.5f);
    SceneObject& content = object("content", {0, 0, 0}, &inner);
    sprite(content, 1000, 1000, kWhite);
    // A disabled button above both halves what is left.
    SceneObject& dim = object("dim", {-600, 0, 0});
    // The button sits two levels above the square with a panel between them, so the two kinds of
    // fading have to multiply along the whole parent chain.
    dim.add_component<ui::Button>().set_enabled(false);
    SceneObject& faded = object("faded", {0, 0, 0}, &dim);
    faded.add_component<ui::Panel>().set_alpha(0.5f);
    SceneObject& square = object("square", {0, 0, 0}, &faded);
    sprite(square, 100, 100, kWhite);

    Texture t = shot();
    expect_color(at(t, 100, 0), {64, 64, 64}, 4);   // inside both clips: a quarter of white
    expect_color(at(t, 300, 0), {0, 0, 0});         // inside the inner clip only
    expect_color(at(t, 100, 80), {0, 0, 0});        // inside the outer clip only
    expect_color(at(t, -600, 0), {64, 64, 64}, 4);  // the panel's half, then the button's half
}

TEST_F(SceneRendererTest, DisabledButtonIsDrawnAtHalfAlphaWithItsChildren) {
    SceneObject& button = object("button", {-300, 0, 0});
    auto& b = button.add_component<ui::Button>();
    sprite(button, 100, 100, kWhite);
    // Local (0, 200) is canvas (-300, 200), clear of the button's own square. The caption has no
    // button component, so its fading can come only from the parent.
    SceneObject& caption = object("caption", {0, 200, 0}, &button);
    sprite(caption, 50, 50, kWhite);

    Texture t = shot();
    expect_color(at(t, -300, 0), {255, 255, 255});
    // Drawn once enabled and once disabled, so the half alpha is tied to this flag alone.
    b.set_enabled(false);
    t = shot();
    expect_color(at(t, -300, 0), {128, 128, 128}, 4);
    expect_color(at(t, -300, 200), {128, 128, 128}, 4);
}

TEST_F(SceneRendererTest, PictureFitsItsCellKeepingTheAspectRatio) {
    SceneObject& cell = object("cell", {0, 0, 0});
    // 0.2 * 255 = 51, the grey expected wherever the picture leaves the cell uncovered.
    sprite(cell, 300, 300, Color{0.2f, 0.2f, 0.2f, 1});
    auto picture = std::make_shared<Texture>();
    picture->width = 200;
    picture->height = 100;
    // Starts as opaque white; clearing the third byte of each four-byte pixel removes blue.
    picture->rgba.assign(200 * 100 * 4, 255);
    for (std::size_t i = 0; i < picture->rgba.size(); i += 4) picture->rgba[i + 2] = 0;  // yellow
    SceneObject& child = object("Texture", {0, 0, 0}, &cell);
    auto& tex = child.add_component<ui::TextureWidget>();
    // Above the cell's default depth of 0, so the picture is drawn over the grey.
    tex.set_depth(8);
    tex.set_texture(picture);
    // 2.0 is the picture's width over its height, 200 / 100. In the 300 x 300 cell width is the
    // limit, so the result is 300 x 150 with y from -75 to 75: the probe at 60 hits it and those
    // at 120 and -120 miss.
    child.add_component<ui::Stretch>().fit_inside(cell, 2.0f, 1.0f);

    Texture t = shot();
    expect_color(at(t, 0, 0), {255, 255, 0});
    expect_color(at(t, 140, 60), {255, 255, 0});   // 300 x 150: still inside
    expect_color(at(t, 0, 120), {51, 51, 51});     // above the picture, inside the cell
    expect_color(at(t, 0, -120), {51, 51, 51});
}

TEST_F(SceneRendererTest, DrawRegionShowsOnlyItsPartOfSpritesAndPictures) {
    SceneObject& bar = object("bar", {-400, 0, 0});
    // The full bar spans x from -600 to -200, so a quarter ends at -500. The probes at -520 and
    // -480 stand on either side of that edge.
    sprite(bar, 400, 60, kGreen).set_draw_region(ui::Rect{0, 0, 0.25f, 1});  // a bar filled to a quarter
    auto picture = std::make_shared<Texture>();
    picture->width = 2;
    picture->height = 1;
    picture->rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // red left, blue right
    SceneObject& pic = object("picture", {400, 0, 0});
    auto& tex = pic.add_component<ui::TextureWidget>();
    tex.set_size(400, 200);
    tex.set_texture(picture);
    // The widget spans x from 200 to 600 and the region leaves 400 to 600. Blue at 500 with
    // nothing at 300 shows that the half is not stretched over the whole widget.
    tex.set_draw_region(ui::Rect{0.5f, 0, 1, 1});  // its right half, in place

    Texture t = shot();
    expect_color(at(t, -580, 0), {0, 255, 0});
    expect_color(at(t, -520, 0), {0, 255, 0});
    expect_color(at(t, -480, 0), {0, 0, 0});
    expect_color(at(t, 300, 0), {0, 0, 0});
    expect_color(at(t, 500, 0), {0, 0, 255});
}

TEST_F(SceneRendererTest, LabelsDrawTheirRunsAndAreRenderedOnce) {
    SceneObject& o = object("label", {0, 0, 0});
    auto& label = o.add_component<ui::Label>();
    label.set_size(600, 60);
    label.set_font_size(40);
    label.set_color(kWhite);
    label.set_alignment(ui::TextAlignment::Left);
    // The markup turns the first word red, and [-] returns to the label's own white, so both
    // colours must appear in one line.
    label.set_text("[FF0000]Баланс[-] 1000");

    Texture t = shot();
    // A second draw of an unchanged label must reuse the rendered text, so the count stays at 1
    // after two draws.
    shot();
    EXPECT_EQ(renderer->texts().renders(), 1u);
    int red = 0, white = 0;
    for (float y = -30; y < 30; y += 2)
        for (float x = -300; x < 300; x += 2) {
            Pixel p = at(t, x, y);
            // Smoothed glyph edges blend with black, so only nearly pure pixels count. The limit
            // of 20 is a floor, because exact counts depend on the font.
            if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
            if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    // Left aligned: nothing to the right of the text's end.
    EXPECT_EQ(bright_pixels(t, 100, -30, 300, 30), 0);

    // A new text needs a new rendering: exactly one more, making 2 in all.
    label.set_text("[FF0000]Баланс[-] 2000");
    shot();
    EXPECT_EQ(renderer->texts().renders(), 2u);
}

TEST_F(SceneRendererTest, EllipsisKeepsALongLabelInsideItsBox) {
    SceneObject& o = object("name", {0, 0, 0});
    auto& label = o.add_component<ui::Label>();
    label.set_size(300, 50);
    label.set_font_size(40);
    label.set_color(kWhite);
    // The box spans x from -150 to 150 and y from -25 to 25. The side checks start 2 units outside
    // it, one output pixel, so even a slight spill of the text is caught.
    label.set_overflow(ui::Overflow::Clamp);
    label.set_overflow_ellipsis(true);
    label.set_text("AK-47 | Огненный змей (После полевых испытаний)");

    Texture t = shot();
    EXPECT_GT(bright_pixels(t, -150, -25, 150, 25), 50);
    EXPECT_EQ(bright_pixels(t, 152, -100, 960, 100), 0);
    EXPECT_EQ(bright_pixels(t, -960, -100, -152, 100), 0);
    EXPECT_EQ(bright_pixels(t, -150, 40, 150, 200), 0);  // no second line
}

TEST_F(SceneRendererTest, SpriteImagesComeFromTheFolderByPlainNameOnly) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("render_images_" + std::to_string(getpid()));
    Texture star;
    star.width = star.height = 4;
    for (int i = 0; i < 16; ++i) star.rgba.insert(star.rgba.end(), {0, 255, 255, 255});
    ASSERT_TRUE(write_png(star, (dir / "images" / "star.png").string()));
    // This file really exists one level above the image folder. A red "../outside" sprite
    // therefore means that the name was refused, not that the file was missing.
    ASSERT_TRUE(write_png(star, (dir / "outside.png").string()));
    renderer->set_image_source(png_folder_images((dir / "images").string()));

    struct Case {
        const char* image;
        float x;
        Pixel want;
    } cases[] = {
        {"star", -600, {0, 255, 255}},        // the picture, tinted white
        {"missing", -200, {255, 0, 0}},       // no such file: the plain colour
        {"../outside", 200, {255, 0, 0}},     // not a plain name: never read
    };
    for (const auto& c : cases) {
        SceneObject& o = object(c.image, {c.x, 0, 0});
        // The expected colour picks the tint: no red means the star is expected, so white leaves
        // its colours alone; otherwise red makes the fallback to the plain colour visible.
        sprite(o, 200, 200, c.want.r == 0 ? kWhite : kRed).set_image(c.image);
    }
    Texture t = shot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        expect_color(at(t, c.x, 0), c.want);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(SceneRendererTest, ScaledWindowsKeepTheCanvasInsideBars) {
    auto square = Display::open(DisplayOptions{.headless = true, .width = 400, .height = 400});
    ASSERT_TRUE(square);
    // A second renderer on its own display draws the same scene, so only the window size differs.
    SceneRenderer r(**square, fonts);
    SceneObject& full = object("full", {0, 0, 0});
    // Unclipped it would be about 833 rows tall here and cover the whole window, so dark bars
    // prove that drawing is cut at the canvas edge.
    sprite(full, 4000, 4000, kWhite);  // far larger than the canvas
    r.draw(scene.get());
    auto t = (*square)->capture();
    ASSERT_TRUE(t);
    // Reads the red byte only, which is enough to tell white from black.
    auto px = [&](int x, int y) { return t->rgba[(static_cast<std::size_t>(y) * 400 + x) * 4]; };
    // 400 / 1920 of the canvas: 225 rows tall, centred; bars above and below stay clear.
    EXPECT_EQ(px(200, 200), 255);
    // The canvas begins at (400 - 225) / 2 = 87.5 and ends at 312.5, so row 90 is inside while
    // rows 80 and 320 are in the bars.
    EXPECT_EQ(px(200, 90), 255);
    EXPECT_EQ(px(200, 80), 0);
    EXPECT_EQ(px(200, 320), 0);
}

// The renderer's copies of pictures follow the screen: pictures the game still holds (a
// hidden grid, the picture cache) but no longer draws keep at most the spare uploads of the
// most recently drawn; pictures the game let go are released with their copies.
TEST_F(SceneRendererTest, TexturesNeitherShownNorHeldAreReleased) {
    auto picture = [](int seed) {
        auto t = std::make_shared<Texture>();
        t->width = 16;
        t->height = 12;
        t->rgba.assign(16 * 12 * 4, static_cast<std::uint8_t>(seed));
        return TexturePtr(t);
    };
    std::vector<TexturePtr> held;  // what a cache and hidden screens would keep
    std::vector<ui::TextureWidget*> widgets;
    auto show = [&](int first, int count) {
        SceneObject& grid = object("grid", {0, 0, 0});
        for (int i = 0; i < count; ++i) {
            SceneObject& cell = object("cell", {-900.0f + 40.0f * float(i % 45), 500.0f - 40.0f * float(i / 45), 0}, &grid);
            auto& tex = cell.add_component<ui::TextureWidget>();
            tex.set_size(32, 24);
            tex.set_color(kWhite);
            widgets.push_back(&tex);
            held.push_back(picture(first + i));
            tex.set_texture(held.back());
        }
        return &grid;
    };
    auto renderer_copies = [&] { return renderer->textures().size() + renderer->textures().sized_count(); };

    SceneObject* grid = show(0, 300);
    renderer->draw(scene.get());
    EXPECT_EQ(renderer->stats().drawn, 300u);
    EXPECT_EQ(renderer_copies(), 300u);

    // Another screen with 300 other pictures; the first 300 stay held but are not drawn.
    grid->set_active(false);
    show(300, 300);
    renderer->draw(scene.get());
    EXPECT_EQ(renderer_copies(), 300u + 100u);
    renderer->draw(scene.get());
    EXPECT_EQ(renderer_copies(), 300u + 100u);

    // Everything let go: nothing left once a frame has been drawn.
    for (ui::TextureWidget* w : widgets) w->set_texture(nullptr);
    held.clear();
    renderer->draw(scene.get());
    EXPECT_EQ(renderer_copies(), 0u);
}

// Each look of a button draws its plate in a colour of its own; the text on it stays.
TEST_F(SceneRendererTest, ButtonLooksDifferInThePlateNotTheText) {
    SceneObject& o = object("button", {0, 0, 0});
    sprite(o, 400, 200, Color{0.2f, 0.36f, 1.0f, 1}, 1);
    o.add_component<ui::BoxCollider>().set_size({400, 200, 0});
    auto& button = o.add_component<ui::Button>();
    struct Case {
        const char* look;
        std::function<void()> arrange;
    } cases[] = {
        // This scene is not the runtime's: the pointer's objects are set as hover() would.
        {"normal", [&] {}},
        {"hover", [&] { ui::UiSystem::of(*runtime).hovered = o.handle(); }},
        {"pressed", [&] { ui::tap_object(o); }},
        {"disabled", [&] {
             clock.advance(1);
             button.set_enabled(false);
         }},
    };
    std::vector<std::tuple<int, int, int>> seen;
    for (const auto& c : cases) {
        c.arrange();
        Texture t = shot();
        Pixel p = at(t, 150, 80);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), std::tuple<int, int, int>{p.r, p.g, p.b}), 0)
            << c.look << " looks like an earlier one: " << p.r << "," << p.g << "," << p.b;
        seen.emplace_back(p.r, p.g, p.b);
    }
}

// A scrolled list of many cells: the frame looks into the cells in sight only, so the same
// view costs the same whatever the number of cells out of sight, and a scroll recomputes no
// cell's extent.
TEST_F(SceneRendererTest, CellsOutOfSightAreNotLookedInto) {
    struct Seen {
        std::size_t drawn, objects, extents;
    };
    auto scroll = [&](int cells) {
        scene = std::make_unique<Scene>(*runtime, "Test", 0);
        SceneObject& view = object("view", {0, 0, 0});
        auto& panel = view.add_component<ui::Panel>();
        panel.set_clipping(true);
        panel.set_clip_size({800, 600, 0});
        SceneObject& content = object("content", {0, 250, 0}, &view);
        for (int i = 0; i < cells; ++i) {
            SceneObject& cell = object("cell", {-300.0f + 200.0f * float(i % 4), -220.0f * float(i / 4), 0}, &content);
            sprite(cell, 180, 200, kBlue, 1);
            SceneObject& name = object("name", {0, -80, 0}, &cell);
            auto& label = name.add_component<ui::Label>();
            label.set_size(170, 30);
            label.set_color(kWhite);
            label.set_text("cell " + std::to_string(i));
        }
        std::vector<Seen> seen;
        for (int frame = 0; frame < 4; ++frame) {
            renderer->draw(scene.get());
            const auto& st = renderer->stats();
            seen.push_back({st.drawn, st.objects, st.extents});
            Vec3 p = content.local_position();
            content.set_local_position({p.x, p.y + 90, p.z});
        }
        return seen;
    };
    auto few = scroll(40), many = scroll(4000);
    for (std::size_t f = 0; f < few.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_GT(few[f].drawn, 0u);
        EXPECT_EQ(many[f].drawn, few[f].drawn);
        EXPECT_EQ(many[f].objects, few[f].objects);
        if (f > 0) {
            EXPECT_LE(many[f].extents, 4u);  // the moved content's parents only
        }
    }
}

// Whatever puts a widget of a skipped subtree into sight shows in the next frame.
TEST_F(SceneRendererTest, ChangesInsideASkippedSubtreeShowInTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void(SceneObject& cell, ui::Sprite& fill)> change;
    };
    const Case cases[] = {
        {"moved into sight", [](SceneObject& cell, ui::Sprite&) { cell.set_local_position({0, 0, 0}); }},
        {"widget grown", [](SceneObject&, ui::Sprite& fill) { fill.set_size(3200, 100); }},
        {"scaled up", [](SceneObject& cell, ui::Sprite&) { cell.set_local_scale({40, 40, 1}); }},
        {"child added in sight",
         [this](SceneObject& cell, ui::Sprite&) { sprite(object("more", {-1500, 0, 0}, &cell), 100, 100, kGreen); }},
        {"inactive child shown", [](SceneObject& cell, ui::Sprite&) { cell.find_child("hidden")->set_active(true); }},
        {"child moved under another parent",
         [this](SceneObject& cell, ui::Sprite&) { cell.find_child("far")->set_parent(scene->root()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene = std::make_unique<Scene>(*runtime, "Test", 0);
        SceneObject& cell = object("cell", {1500, 0, 0});
        auto& fill = sprite(cell, 100, 100, kGreen);
        SceneObject& hidden = object("hidden", {-1500, 0, 0}, &cell);
        sprite(hidden, 100, 100, kGreen);
        hidden.set_active(false);
        sprite(object("far", {0, 0, 0}, &cell), 100, 100, kGreen);  // with the cell, out of sight
        Texture before = shot();
        expect_color(at(before, 0, 0), {0, 0, 0});
        EXPECT_EQ(renderer->stats().drawn, 0u);
        c.change(cell, fill);
        expect_color(at(shot(), 0, 0), {0, 255, 0});
    }
}

}  // namespace
}  // namespace platform::render
