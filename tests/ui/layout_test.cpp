#include <functional>

#include "ui_fixture.h"
#include "platform/ui/ui_system.h"

namespace platform::ui::testing {
namespace {

using LayoutTest = UiTest;

TEST_F(LayoutTest, GridFillsRowsFromTheOriginSkippingInactiveChildren) {
    SceneObject& g = make("CasesGrid");
    auto& grid = g.add_component<Grid>();
    grid.set_cell_size(150, 120);
    grid.set_max_per_line(3);
    // z = 7 is there to show that the grid moves children in x and y and leaves their depth
    // position alone.
    for (int i = 0; i < 7; ++i) make_at("c" + std::to_string(i), {0, 0, 7}, &g);
    g.child(2)->set_active(false);
    grid.reposition();
    // Slots are counted over active children only: slot n goes to column n % 3 and row n / 3. c3
    // is slot 2, so it lands at x = 300, and c4 is slot 3, which opens the second row at y = -120.
    const Vec3 expected[] = {{0, 0, 7}, {150, 0, 7}, {0, 0, 7} /* inactive: untouched */, {300, 0, 7},
                             {0, -120, 7}, {150, -120, 7}, {300, -120, 7}};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(g.child(i)->local_position(), expected[i]) << i;

    grid.set_max_per_line(0);  // one row
    grid.reposition();
    // c6 is the sixth active child, slot 5, so x = 5 * 150.
    EXPECT_EQ(g.child(6)->local_position(), (Vec3{750, 0, 7}));

    // Vertical makes the limit count cells down a column, so slot n goes to column n / 2 and row n
    // % 2. c3, slot 2, starts the second column.
    grid.set_arrangement(Arrangement::Vertical);
    grid.set_max_per_line(2);
    grid.reposition();
    // Laid out: c0, c1, c3, c4, ... (c2 is inactive)
    EXPECT_EQ(g.child(1)->local_position(), (Vec3{0, -120, 7}));
    EXPECT_EQ(g.child(3)->local_position(), (Vec3{150, 0, 7}));
    EXPECT_EQ(g.child(4)->local_position(), (Vec3{150, -120, 7}));
}

TEST_F(LayoutTest, GridRepositionsOnItsFirstFrame) {
    SceneObject& g = make("grid");
    auto& grid = g.add_component<Grid>();
    grid.set_cell_size(100, 100);
    make_at("a", {55, 55, 0}, &g);
    make_at("b", {55, 55, 0}, &g);
    // reposition() is not called here; the grid's first frame has to do it.
    step(1.0 / 60);
    EXPECT_EQ(g.child(1)->local_position(), (Vec3{100, 0, 0}));
}

TEST_F(LayoutTest, TableStacksCellsByTheirWidgetBounds) {
    SceneObject& t = make("shop");
    auto& table = t.add_component<Table>();
    table.set_columns(2);
    table.set_padding({5, 10, 0});
    // Cells of different sizes; the third one's widget sits off its centre.
    sprite(make("a", &t), 100, 40);
    sprite(make("b", &t), 60, 80);
    sprite(make_at("inner", {20, 0, 0}, &make("c", &t)), 50, 30);
    table.reposition();
    // Column widths 100 and 60, row heights 80 and 30; each cell padded by (5, 10).
    EXPECT_EQ(t.child(0)->local_position(), (Vec3{5 + 50, -10 - 20, 0}));
    // The first column takes 5 + 100 + 5 = 110, then come this cell's own padding of 5 and half
    // its width: 145. Both cells of the row hang from its top edge, so the shorter one is not
    // centred on the taller.
    EXPECT_EQ(t.child(1)->local_position(), (Vec3{5 + 100 + 10 + 30, -10 - 40, 0}));
    // Row 2 starts below 80 + 2 * 10; the inner widget's left edge lands at x = 5.
    EXPECT_EQ(t.child(2)->local_position(), (Vec3{5 - (20 - 25), -(80 + 20) - 10 - 15, 0}));
}

TEST_F(LayoutTest, ConstrainPullsContentBackInsideThePanel) {
    SceneObject& view = make("view");
    auto& panel = view.add_component<Panel>();
    panel.set_clipping(true);
    panel.set_clip_size({1000, 400, 0});
    view.add_component<ScrollView>().set_movement(Movement::Horizontal);
    SceneObject& g = make("grid", &view);
    auto& grid = g.add_component<Grid>();
    grid.set_cell_size(200, 200);
    for (int i = 0; i < 7; ++i) sprite(make("c", &g), 200, 200);  // content 1400 wide
    grid.reposition();

    struct Case {
        float start_x, expected_x;
    };
    // Content wider than the view covers it: its left edge is pulled to the view's left
    // edge (-500), or its right edge to the right one (500). Already covering: unchanged.
    for (Case c : {Case{300, -400}, Case{-2000, -800}, Case{-600, -600}}) {
        g.set_local_position({c.start_x, 77, 0});
        // The cells reach from 100 left of the grid's origin to 1300 right of it. At x = 300 the
        // left edge is at 200 and must move to -500, giving -400. At -2000 the right edge is at
        // -700 and must move to 500, giving -800. At -600 the content spans -700 to 700 and
        // already covers the view.
        grid.constrain_within_panel();
        EXPECT_EQ(g.local_position(), (Vec3{c.expected_x, 77, 0})) << c.start_x;  // y: view scrolls sideways
    }
    // Narrower content lies inside the view.
    grid.set_max_per_line(2);
    grid.reposition();  // 400 wide
    g.set_local_position({700, 0, 0});
    grid.constrain_within_panel();
    // Two columns reach from -100 to 300 around the origin. At 700 the right edge would be at
    // 1000, so it is brought back to 500.
    EXPECT_EQ(g.local_position().x, 500 - 300);
}

TEST_F(LayoutTest, WidgetColliderTakesTheSizeOfTheCells) {
    SceneObject& g = make_at("grid", {-100, 50, 0});
    auto& grid = g.add_component<Grid>();
    grid.set_cell_size(210, 250);
    for (int i = 0; i < 3; ++i) sprite(make("cell", &g), 200, 240);
    grid.reposition();
    auto& col = g.add_component<WidgetCollider>();
    col.set_enabled(false);
    // The outer cells' centres are two 210 steps apart, and half a 200-wide sprite sticks out at
    // each end. The sprites set the size, not the cells, hence 240 rather than 250 for the height.
    EXPECT_FLOAT_EQ(col.width(), 2 * 210 + 200);
    EXPECT_FLOAT_EQ(col.height(), 240);
    // The centre is local to the grid, so the grid's own position of (-100, 50) does not enter
    // into it.
    EXPECT_EQ(col.center(), (Vec3{210, 0, 0}));
}

TEST_F(LayoutTest, PictureFitsInsideItsCellKeepingItsAspect) {
    struct Case {
        float cell_w, cell_h;
        int tex_w, tex_h;
        float w, h;
    };
    // The tighter side decides the scale: 200 x 100 in a 150 square is scaled by 0.75 to 150 x 75.
    // The 64 square shows that small pictures are enlarged, here until they reach the height of
    // 100.
    const Case cases[] = {{150, 150, 200, 100, 150, 75}, {150, 150, 100, 200, 75, 150}, {300, 100, 64, 64, 100, 100}};
    for (const Case& c : cases) {
        SceneObject& cell = make_at("Container", {300, -200, 0});
        sprite(cell, c.cell_w, c.cell_h);
        auto texture = std::make_shared<Texture>();
        texture->width = c.tex_w;
        texture->height = c.tex_h;
        SceneObject& child = make("Texture", &cell);
        auto& tex = child.add_component<TextureWidget>();
        tex.set_texture(texture);
        child.add_component<Stretch>().fit_inside(cell, float(c.tex_w) / float(c.tex_h), 1);
        EXPECT_FLOAT_EQ(tex.width(), c.w);
        EXPECT_FLOAT_EQ(tex.height(), c.h);
        EXPECT_EQ(tex.shader(), "Unlit/Transparent Colored");
    }
}

TEST_F(LayoutTest, StretchAndAnchorFollowTheirContainer) {
    // A container without a widget of its own: its subtree's widgets (the picture excluded).
    SceneObject& filler = make_at("screenFillerHalfTop", {0, 270, 0});
    sprite(make_at("area", {0, 0, 0}, &filler), 1920, 540);
    SceneObject& slide = make_at("picture_top", {400, -100, 0});
    SceneObject& pic = make("Texture", &slide);
    auto& tex = pic.add_component<TextureWidget>();
    // At an aspect of 2 the area's height of 540 is the limit, which gives a width of 1080 out of
    // the 1920 available.
    pic.add_component<Stretch>().fit_inside(filler, 2, 1);
    // The picture's parent sits at (400, -100), so reaching (0, 270) shows that the anchor works
    // in world space.
    pic.add_component<Anchor>().set_container(&filler, AnchorSide::Center);
    EXPECT_FLOAT_EQ(tex.width(), 1080);
    EXPECT_FLOAT_EQ(tex.height(), 540);
    EXPECT_EQ(pic.world_position().x, 0);
    EXPECT_EQ(pic.world_position().y, 270);

    // The container moves: the picture follows after the next frame's tweens.
    tween_position(filler, {0, -270, 0}, 0.1);
    // Runs past the 0.1 s tween, so the picture is compared with the container at rest.
    run_for(0.2);
    EXPECT_EQ(pic.world_position().y, -270);
    filler.destroy();  // a container that is gone leaves the picture where it was
    run_for(0.1);
    EXPECT_EQ(pic.world_position().y, -270);
}

// Pictures fitted into many cells: once nothing changes size, a frame calls none of their
// rules (a scrolled grid costs nothing in the layout step), and whatever changes a size is
// followed in the next frame.
TEST_F(LayoutTest, SettledStretchesWaitForASizeToChange) {
    SceneObject& grid = make("grid");
    std::vector<SceneObject*> cells;
    std::vector<TextureWidget*> pictures;
    for (int i = 0; i < 50; ++i) {
        SceneObject& cell = make_at("cell", {float(i) * 160, 0, 0}, &grid);
        sprite(cell, 150, 150);
        SceneObject& child = make("Texture", &cell);
        pictures.push_back(&child.add_component<TextureWidget>());
        child.add_component<Stretch>().fit_inside(cell, 2, 1);
        cells.push_back(&cell);
    }
    SceneObject& anchored = make("label");
    anchored.add_component<Anchor>().set_container(cells[0], AnchorSide::Top);
    auto& ui = UiSystem::of(*runtime);
    step(1.0 / 60, 3);
    EXPECT_EQ(ui.rules_applied(), 1u);  // the anchor only
    grid.set_local_position({-500, 0, 0});  // scrolled: positions only
    step(1.0 / 60);
    EXPECT_EQ(ui.rules_applied(), 1u);
    EXPECT_EQ(anchored.world_position().x, -500);

    struct Change {
        const char* what;
        std::function<void()> change;
        float width;  // the first picture's, after it
    };
    const Change changes[] = {
        {"cell resized", [&] { cells[0]->get_component<Sprite>()->set_size(300, 300); }, 300},
        {"cell scaled", [&] { cells[0]->set_local_scale({0.5f, 0.5f, 1}); }, 300},  // own size, half the scale
        {"grid scaled", [&] { grid.set_local_scale({2, 2, 1}); }, 300},
        {"cell hidden and shown", [&] { cells[0]->set_active(false); cells[0]->set_active(true); }, 300},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        step(1.0 / 60);
        EXPECT_GT(ui.rules_applied(), 50u);
        EXPECT_FLOAT_EQ(pictures[0]->width(), c.width);
        step(1.0 / 60, 2);
        EXPECT_EQ(ui.rules_applied(), 1u);
    }
}

TEST_F(LayoutTest, PanelAlphaAndClipReachEveryWidgetBelow) {
    SceneObject& outer = make("outer");
    auto& p1 = outer.add_component<Panel>();
    p1.set_alpha(0.5f);
    p1.set_clipping(true);
    p1.set_clip_size({400, 400, 0});
    SceneObject& inner = make_at("inner", {100, 0, 0}, &outer);
    auto& p2 = inner.add_component<Panel>();
    p2.set_alpha(0.5f);
    p2.set_clipping(true);
    p2.set_clip_size({400, 100, 0});
    Sprite& s = sprite(make("s", &inner), 10, 10);
    s.set_alpha(0.8f);
    // Alphas multiply down the tree: 0.5 * 0.5 * 0.8 = 0.2.
    EXPECT_FLOAT_EQ(s.final_alpha(), 0.2f);
    ASSERT_TRUE(s.clip().has_value());
    // Nested clips intersect. The outer one spans -200 to 200 both ways; the inner one, centred at
    // x = 100, spans -100 to 300 by -50 to 50. The overlap ends at x = 200.
    EXPECT_EQ(*s.clip(), (Rect{-100, -50, 200, 50}));
}

TEST_F(LayoutTest, VisibleWidgetsComeInDepthThenHierarchyOrder) {
    SceneObject& a = make("a");
    Sprite& s1 = sprite(a, 1, 1);
    s1.set_depth(5);
    Sprite& s2 = sprite(make("b"), 1, 1);
    s2.set_depth(1);
    Sprite& s3 = sprite(make("c"), 1, 1);
    s3.set_depth(5);
    SceneObject& hidden = make("hidden");
    sprite(make("d", &hidden), 1, 1);
    hidden.set_active(false);
    // s1 and s3 share depth 5 and keep their hierarchy order after s2 at depth 1. The sprite under
    // the inactive object is left out although it is active itself.
    EXPECT_EQ(visible_widgets(*scene), (std::vector<Widget*>{&s2, &s1, &s3}));
}

}  // namespace
}  // namespace platform::ui::testing
