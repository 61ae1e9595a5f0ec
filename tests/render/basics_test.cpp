// Canvas mapping, headless output, picture and text caches: the pieces under the scene drawer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/canvas.h"
#include "platform/render/display.h"
#include "platform/render/painter.h"
#include "platform/render/text_cache.h"
#include "platform/render/texture_cache.h"

namespace platform::render {
namespace {

// Holds the channels in the byte order of Texture::rgba, so a braced list such as {255, 170, 0,
// 255} can stand in for an expected pixel.
struct Pixel {
    int r, g, b, a;
};

// Finds the pixel in tightly packed rows of four bytes each: in a picture 320 wide, (140, 90)
// starts at byte (90 * 320 + 140) * 4 = 115760. The cast comes first so that the product is worked
// out in size_t. There is no bounds check, so callers keep x and y inside the picture.
Pixel pixel_at(const Texture& t, int x, int y) {
    const std::uint8_t* p = t.rgba.data() + (static_cast<std::size_t>(y) * t.width + x) * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

// Compares the three colour channels only. The fourth value of the wanted pixel is never checked,
// so a wrong alpha would not fail a test here.
void expect_near(Pixel got, Pixel want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// Returns null after a recorded failure, because a fatal ASSERT cannot be used in a function that
// returns a value. Every caller therefore has to stop on null itself, as the tests do with
// ASSERT_TRUE.
std::unique_ptr<Display> headless(int w = 320, int h = 180) {
    auto d = Display::open(DisplayOptions{.headless = true, .width = w, .height = h});
    EXPECT_TRUE(d) << d.error();
    return d ? std::move(*d) : nullptr;
}

TEST(CanvasTransform, KeepsAspectRatioWithBarsAndMapsBothWays) {
    struct Case {
        int w, h;
        float scale;
        Rect viewport;
    } cases[] = {
        {1920, 1080, 1.0f, {0, 0, 1920, 1080}},
        {1280, 720, 2.0f / 3.0f, {0, 0, 1280, 720}},
        {1000, 1000, 1000.0f / 1920.0f, {0, 218.75f, 1000, 562.5f}},  // bars above and below
        {2560, 1080, 1.0f, {320, 0, 1920, 1080}},                      // bars left and right
    };
    for (const auto& c : cases) {
        CanvasTransform t(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_FLOAT_EQ(t.scale(), c.scale);
        EXPECT_NEAR(t.viewport().x, c.viewport.x, 1e-3);
        EXPECT_NEAR(t.viewport().y, c.viewport.y, 1e-3);
        EXPECT_NEAR(t.viewport().w, c.viewport.w, 1e-3);
        EXPECT_NEAR(t.viewport().h, c.viewport.h, 1e-3);
        // The canvas centre is the output centre; the canvas top-left is the viewport's.
        Point centre = t.to_output(Point{0, 0});
        EXPECT_NEAR(centre.x, c.w / 2.0f, 1e-3);
        EXPECT_NEAR(centre.y, c.h / 2.0f, 1e-3);
        // The canvas origin is its centre and y points up, so the top-left corner is half of
        // 1920x1080 away at (-960, 540). This pins the direction of y, which the round trip below
        // would miss if both mappings left out the flip.
        Point top_left = t.to_output(Point{-960, 540});
        EXPECT_NEAR(top_left.x, c.viewport.x, 1e-3);
        EXPECT_NEAR(top_left.y, c.viewport.y, 1e-3);
        // The point has two different coordinates of opposite sign, so swapped axes or a lost
        // offset in one direction shows up. The tolerance is wider because two float mappings add
        // up their rounding.
        Point back = t.to_canvas(t.to_output(Point{123, -45}));
        EXPECT_NEAR(back.x, 123, 1e-2);
        EXPECT_NEAR(back.y, -45, 1e-2);
        // y points up on the canvas: a rectangle's bottom-left corner lands at its output bottom.
        Rect r = t.to_output(Rect{-960, -540, 1920, 1080});
        // The canvas rectangle is given by its bottom-left corner, the output one by its top-left.
        // The whole canvas must therefore start at the top of the viewport, not at its bottom.
        EXPECT_NEAR(r.y, c.viewport.y, 1e-3);
        EXPECT_NEAR(r.h, c.viewport.h, 1e-3);
    }
}

// Both ways of filling: through SDL's renderer, and writing the headless surface directly.
class PainterTest : public testing::TestWithParam<bool> {
protected:
    // A null surface leaves the painter only the renderer to fill through. The painter works on
    // what the display owns, so tests create it after the display and it is destroyed first.
    Painter painter_for(Display& d) { return Painter(d.renderer(), GetParam() ? d.surface() : nullptr); }
};
INSTANTIATE_TEST_SUITE_P(Fills, PainterTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Direct" : "Renderer"; });

// With radius 30 the top-left corner circle is centred on (70, 70). Pixel (41, 41) lies about 40
// away from it and stays black, while (41, 90) is on the straight part of the edge and is filled.
// The blue at alpha 128 over black gives 255 * 128 / 255 = 128, with a tolerance of 3 for the
// rounding of the two fill paths.
TEST_P(PainterTest, DrawsRoundedRectanglesAndCapturesThem) {
    auto d = headless();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->headless());
    Painter p = painter_for(*d);
    d->begin_frame(SDL_Color{0, 0, 0, 255});
    p.fill_rect(Rect{40, 40, 200, 100}, SDL_Color{255, 170, 0, 255}, 30);
    p.fill_rect(Rect{260, 10, 40, 40}, SDL_Color{0, 0, 255, 128});  // half transparent over black
    d->present();
    auto shot = d->capture();
    ASSERT_TRUE(shot) << shot.error();
    ASSERT_EQ(shot->width, 320);
    ASSERT_EQ(shot->height, 180);
    expect_near(pixel_at(*shot, 140, 90), {255, 170, 0, 255}, 2, "centre");
    expect_near(pixel_at(*shot, 41, 41), {0, 0, 0, 255}, 2, "rounded-off corner");
    expect_near(pixel_at(*shot, 41, 90), {255, 170, 0, 255}, 2, "left edge middle");
    expect_near(pixel_at(*shot, 238, 138), {0, 0, 0, 255}, 2, "bottom-right corner");
    expect_near(pixel_at(*shot, 280, 30), {0, 0, 128, 255}, 3, "blended");
    expect_near(pixel_at(*shot, 10, 170), {0, 0, 0, 255}, 0, "background");
}

// The second clip has no area and is still set when the capture is taken. If an empty clip meant
// no clip, red would cover both sampled pixels; if the capture obeyed it, neither colour would
// come back.
TEST_P(PainterTest, ClipLimitsDrawingAndScreenshotIgnoresIt) {
    auto d = headless();
    ASSERT_TRUE(d);
    Painter p = painter_for(*d);
    d->begin_frame(SDL_Color{10, 10, 10, 255});
    p.set_clip(Rect{0, 0, 100, 180});
    p.fill_rect(Rect{0, 0, 320, 180}, SDL_Color{255, 255, 255, 255});
    p.set_clip(Rect{200, 0, 0, 0});  // empty clip: nothing at all
    p.fill_rect(Rect{0, 0, 320, 180}, SDL_Color{255, 0, 0, 255});
    auto shot = d->capture();
    ASSERT_TRUE(shot);
    expect_near(pixel_at(*shot, 50, 90), {255, 255, 255, 255}, 0, "inside the clip");
    expect_near(pixel_at(*shot, 150, 90), {10, 10, 10, 255}, 0, "outside the clip");
}

// In the Direct case fills write the surface while pictures go through SDL's renderer, which may
// queue its commands. Order then holds only if queued pictures reach the surface before a fill
// does. The strips overlap at x 16 to 32 and 40 to 48, and the samples at 24 and 44 show which one
// came last.
TEST_P(PainterTest, FillsAndPicturesKeepTheirDrawingOrder) {
    auto d = headless(64, 64);
    ASSERT_TRUE(d);
    Painter p = painter_for(*d);
    TextureCache cache(d->renderer());
    auto green = std::make_shared<Texture>();
    green->width = green->height = 8;
    // 8 x 8 pixels of four bytes each; the buffer has to match the width and height set above.
    for (int i = 0; i < 64; ++i) green->rgba.insert(green->rgba.end(), {0, 255, 0, 255});
    d->begin_frame(SDL_Color{0, 0, 0, 255});
    p.draw_texture(cache.get(green), Rect{0, 0, 32, 64}, SDL_Color{255, 255, 255, 255});
    p.fill_rect(Rect{16, 0, 32, 64}, SDL_Color{255, 0, 0, 255});             // over the picture's right half
    p.draw_texture(cache.get(green), Rect{40, 0, 24, 64}, SDL_Color{255, 255, 255, 255});  // over the fill
    auto shot = d->capture();
    ASSERT_TRUE(shot);
    expect_near(pixel_at(*shot, 8, 30), {0, 255, 0, 255}, 0, "picture");
    expect_near(pixel_at(*shot, 24, 30), {255, 0, 0, 255}, 0, "fill over the picture");
    expect_near(pixel_at(*shot, 44, 30), {0, 255, 0, 255}, 0, "picture over the fill");
}

TEST(Png, WritesAndReadsBackTheSamePixels) {
    auto d = headless(64, 36);
    ASSERT_TRUE(d);
    Painter p(d->renderer());
    d->begin_frame(SDL_Color{20, 40, 60, 255});
    p.fill_rect(Rect{0, 0, 32, 36}, SDL_Color{200, 100, 50, 255});
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("render_png_" + std::to_string(::getpid()));
    std::string file = (dir / "nested" / "shot.png").string();  // the folder does not exist yet
    auto saved = d->save_png(file);
    ASSERT_TRUE(saved) << saved.error();
    auto back = read_png(file);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 64);
    EXPECT_EQ(back->height, 36);
    expect_near(pixel_at(*back, 10, 10), {200, 100, 50, 255}, 0, "left half");
    expect_near(pixel_at(*back, 50, 10), {20, 40, 60, 255}, 0, "right half");
    std::filesystem::remove_all(dir);

    // The folder has just been removed, so this reads a path that does not exist. The failure
    // comes back as a false result.
    EXPECT_FALSE(read_png((dir / "missing.png").string()));
    EXPECT_FALSE(write_png(Texture{}, (dir / "empty.png").string()));
}

// Follows the upload counter through a cache of two pictures. The five uploads at the end of the
// first part are a, b, c, d2 and c again after its eviction; fetching b a second time adds none
// but makes c the older entry.
TEST(TextureCache, UploadsOncePerPictureAndFreesReleasedOnes) {
    auto d = headless(64, 64);
    ASSERT_TRUE(d);
    TextureCache cache(d->renderer(), 2);
    auto make = [](std::uint8_t r) {
        auto t = std::make_shared<Texture>();
        t->width = 2;
        t->height = 2;
        // 2 x 2 pixels of four bytes are 16, and the different values keep the pictures apart.
        t->rgba.assign(16, r);
        return TexturePtr(t);
    };
    TexturePtr a = make(10), b = make(20), c = make(30);
    SDL_Texture* ta = cache.get(a);
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(cache.get(a), ta);
    EXPECT_EQ(cache.uploads(), 1u);
    cache.get(b);
    // This was the only owner outside the cache, so the next collect() may free the upload.
    // Dropping the pointer alone is not what the test relies on.
    a.reset();
    cache.collect();
    EXPECT_EQ(cache.size(), 1u);  // a's upload went with it
    cache.get(c);
    cache.get(b);
    TexturePtr d2 = make(40);
    cache.get(d2);                // over capacity: c (least recently drawn) goes
    EXPECT_EQ(cache.size(), 2u);
    cache.get(c);
    EXPECT_EQ(cache.uploads(), 5u);

    // Copies at a drawn size: made once, gone with their picture.
    SDL_Texture* sized = cache.get_sized(c, 20, 10);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(cache.get_sized(c, 20, 10), sized);
    int w = 0, h = 0;
    SDL_QueryTexture(sized, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // Asking for the picture's own size must not make a second texture, which is why the count of
    // sized copies below stays at 1.
    EXPECT_EQ(cache.get_sized(c, 2, 2), cache.get(c));  // its own size is the plain upload
    EXPECT_EQ(cache.sized_count(), 1u);
    c.reset();
    cache.collect();
    EXPECT_EQ(cache.sized_count(), 0u);
    EXPECT_EQ(cache.sized_bytes(), 0u);
    // The byte limit is 801 and either copy takes 800, so the second one pushes the first out
    // although eight entries are allowed.
    TextureCache tight(d->renderer(), 8, 20 * 10 * 4 + 1);
    tight.get_sized(b, 20, 10);
    tight.get_sized(b, 10, 20);
    EXPECT_EQ(tight.sized_count(), 1u);

    // A 4 x 4 picture needs 64 bytes and this one has none. Both calls must answer null, since an
    // upload by the stated size would read past the buffer.
    auto broken = std::make_shared<Texture>();
    broken->width = 4;
    broken->height = 4;  // no pixels
    EXPECT_EQ(cache.get(broken), nullptr);
    EXPECT_EQ(cache.get_sized(broken, 3, 3), nullptr);
    EXPECT_EQ(cache.get(nullptr), nullptr);
}

// Members are destroyed in reverse order, so the cache goes before the fonts and the display whose
// renderer it was given. Keep that order when adding one. A failed ASSERT in SetUp keeps the test
// body from running.
class TextCacheTest : public testing::Test {
protected:
    void SetUp() override {
        display = headless(400, 200);
        ASSERT_TRUE(display);
        auto f = FontSet::open();
        ASSERT_TRUE(f) << f.error();
        fonts = *f;
        cache = std::make_unique<TextCache>(display->renderer(), fonts, 4);
    }
    std::unique_ptr<Display> display;
    std::shared_ptr<FontSet> fonts;
    std::unique_ptr<TextCache> cache;
};

TEST_F(TextCacheTest, RendersATextOnceAndBoundsTheCache) {
    std::vector<TextRun> runs{{"Баланс: ", {255, 255, 255, 255}}, {"$ 12.50", {209, 116, 10, 255}}};
    TextLayout layout{.pixel_size = 24};
    const auto& first = cache->render(runs, layout);
    ASSERT_NE(first.texture, nullptr);
    EXPECT_GT(first.width, 50);
    EXPECT_EQ(first.lines, 1);
    cache->render(runs, layout);
    EXPECT_EQ(cache->renders(), 1u);
    // The runs' colours are part of what identifies a cached text, so changing only the colour
    // costs a second render.
    runs[1].color = SDL_Color{0, 255, 0, 255};  // another colour is another picture
    cache->render(runs, layout);
    EXPECT_EQ(cache->renders(), 2u);
    // Ten different texts pass through a cache bounded to four entries.
    for (int i = 0; i < 10; ++i) cache->render({{"line " + std::to_string(i)}}, layout);
    EXPECT_EQ(cache->size(), 4u);
    EXPECT_EQ(cache->render({}, layout).texture, nullptr);

    // The pixel bound: room for about two of these lines.
    const auto& one = cache->render({{"line 0"}}, layout);
    std::size_t line_bytes = static_cast<std::size_t>(one.width) * one.height * 4;
    // The entry limit of 100 is out of reach here, so only the bytes can evict. Two and a half
    // lines leave room for two texts and some difference in digit widths, but not for a third.
    TextCache small(display->renderer(), fonts, 100, line_bytes * 2 + line_bytes / 2);
    for (int i = 0; i < 10; ++i) small.render({{"line " + std::to_string(i)}}, layout);
    EXPECT_LE(small.size(), 2u);
    EXPECT_LE(small.bytes(), line_bytes * 2 + line_bytes / 2);

    // At the end of a frame, of the texts not drawn in it only the spare ones stay.
    TextCache spare(display->renderer(), fonts, 100, 64u * 1024 * 1024, 2);
    // The entry and byte limits are both far away, which leaves the last argument, two spare
    // texts, as the only reason to drop anything.
    for (int i = 0; i < 10; ++i) spare.render({{"line " + std::to_string(i)}}, layout);
    spare.end_frame();
    EXPECT_EQ(spare.size(), 10u);  // all drawn in that frame
    spare.render({{"line 0"}}, layout);
    spare.end_frame();
    EXPECT_EQ(spare.size(), 3u);  // the one drawn, and the two drawn last before it
    const std::uint64_t renders = spare.renders();
    spare.render({{"line 9"}}, layout);
    spare.render({{"line 8"}}, layout);
    EXPECT_EQ(spare.renders(), renders);
}

TEST_F(TextCacheTest, EllipsisWrapAndShrinkStayInsideTheBox) {
    std::vector<TextRun> long_text{{"AK-47 | Огненный змей (После полевых испытаний)"}};
    int full = fonts->line_width(24, long_text[0].text);
    // The cases below with a 200 pixel box mean nothing unless the text is wider than that on one
    // line.
    ASSERT_GT(full, 200);

    const auto& cut = cache->render(long_text, TextLayout{.pixel_size = 24, .max_width = 200, .ellipsis = true});
    EXPECT_TRUE(cut.cut);
    EXPECT_LE(cut.width, 200);
    // The lower bound makes sure that the cut drops only what it must; a result of just the dots
    // would pass the width check alone.
    EXPECT_GT(cut.width, 150);
    EXPECT_EQ(cut.lines, 1);

    int skip = fonts->line_skip(24);
    const auto& wrapped = cache->render(long_text, TextLayout{.pixel_size = 24, .max_width = 200, .wrap = true});
    EXPECT_GE(wrapped.lines, 2);
    EXPECT_LE(wrapped.width, 200);
    EXPECT_EQ(wrapped.height, wrapped.lines * skip);

    // With both wrap and ellipsis set, the height limit decides the number of lines: two fit, and
    // the rest of the text is replaced by dots on the last one.
    const auto& clamped = cache->render(
        long_text, TextLayout{.pixel_size = 24, .max_width = 200, .max_height = 2 * skip, .wrap = true, .ellipsis = true});
    EXPECT_EQ(clamped.lines, 2);
    EXPECT_TRUE(clamped.cut);

    // The size can only drop if the text is wider than 400 at size 24, so a shorter sample text
    // would break this check.
    const auto& shrunk = cache->render(
        long_text, TextLayout{.pixel_size = 24, .max_width = 400, .max_height = skip, .shrink = true});
    EXPECT_LT(shrunk.pixel_size, 24);
    EXPECT_EQ(shrunk.lines, 1);
    EXPECT_LE(shrunk.width, 400);

    // A line break in the text counts even though wrap is off and no width is given.
    SDL_Point m = cache->measure({{"two\nlines"}}, TextLayout{.pixel_size = 24});
    EXPECT_EQ(m.y, 2 * skip);
}

// Fitting a label's box: the first size from the asked one down to the floor at which the
// whole text shows wins; a one-line box shrinks instead of dropping the words after a
// space; a box with room for more lines wraps at the asked size; what fits nowhere is cut
// at the floor with "..."; no-break spaces hold digit groups together.
TEST_F(TextCacheTest, FittingShrinksWrapsOrCutsWithDots) {
    const std::string nbsp = "\u00A0";
    // Box sizes are derived from the measured font, not written as fixed numbers, so each case
    // keeps its meaning with another font. For example, the price badge is always 20 pixels too
    // narrow at size 24.
    const int skip24 = fonts->line_skip(24);
    struct Case {
        const char* what;
        std::string text;
        int max_width, max_height;
        bool wrap;
        // The smallest size allowed. At 23 the digit-group case has just sizes 24 and 23 to try,
        // and as neither fits the number on one line, it ends up cut.
        int floor;
        // expected
        bool shrunk;
        int lines;
        bool cut;
    } cases[] = {
        {"price in a one-line badge", "$ 1,390.44", fonts->line_width(24, "$ 1,390.44") - 20, skip24, true, 12, true, 1, false},
        {"roubles in a one-line badge", "128" + nbsp + "615,70 RUB", fonts->line_width(24, "128 615,70 RUB") - 20, skip24,
         true, 12, true, 1, false},
        {"title in a two-line box", "AK-47 | Огненный змей", fonts->line_width(24, "AK-47 | Огненный") + 4, 2 * skip24 + 2, true,
         12, false, 2, false},
        {"unwrapped price shrinks", "$ 99,999.99", fonts->line_width(24, "$ 99,999.99") / 2 + 10, 3 * skip24, false, 12, true, 1,
         false},
        {"too long for the floor", "AK-47 | Огненный змей (После полевых испытаний)", 120, skip24, true, 20, true, 1, true},
        {"digit groups stay together", "9" + nbsp + "249" + nbsp + "999,08", fonts->line_width(24, "9 249") + 4, 4 * skip24,
         true, 23, true, 1, true},  // never "9 249" over "999,08": cut on one line instead
        {"fits as it is", "$ 5", 200, skip24, true, 12, false, 1, false},
    };
    for (const auto& c : cases) {
        // Shrinking and dots are on in every case, so the box, the wrap flag and the floor alone
        // decide which of them happens.
        TextLayout layout{.pixel_size = 24, .max_width = c.max_width, .max_height = c.max_height, .wrap = c.wrap,
                          .ellipsis = true, .shrink = true, .min_pixel_size = c.floor};
        TextFit fit = fit_text(*fonts, {{c.text}}, layout);
        EXPECT_EQ(fit.pixel_size < 24, c.shrunk) << c.what << ": size " << fit.pixel_size;
        EXPECT_EQ(fit.lines, c.lines) << c.what;
        EXPECT_EQ(fit.cut, c.cut) << c.what;
        EXPECT_GE(fit.pixel_size, c.floor) << c.what;
        EXPECT_LE(fit.width, c.max_width) << c.what;
        EXPECT_LE(fit.height, c.max_height) << c.what;
        // What render() draws is what fit_text() measured.
        const auto& drawn = cache->render({{c.text}}, layout);
        EXPECT_EQ(drawn.pixel_size, fit.pixel_size) << c.what;
        EXPECT_EQ(drawn.width, fit.width) << c.what;
    }
}

}  // namespace
}  // namespace platform::render
