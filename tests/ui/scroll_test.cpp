#include <cmath>
#include <functional>

#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// A clipping view 1000 x 200 at (0, 300) scrolling sideways, holding a row of `n` cells of
// 200 x 200 laid out by a grid whose first cell's leading edge is at the view's left edge.
class RowTest : public UiTest {
protected:
    void build(int n) {
        panel = &make_at("panel", {0, 300, 0});
        Panel& p = panel->add_component<Panel>();
        p.set_clipping(true);
        p.set_clip_size({1000, 200, 0});
        view = &panel->add_component<ScrollView>();
        // The view spans x = -500 to 500, so a cell 200 wide whose left edge meets the view's has
        // its centre at -500 + 100 = -400.
        row = &make_at("row", {-400, 0, 0}, panel);
        grid = &row->add_component<Grid>();
        grid->set_cell_size(200, 200);
        center = &row->add_component<CenterOnChild>();
        for (int i = 0; i < n; ++i) sprite(make("cell" + std::to_string(i), row), 200, 200);
        // The grid can only place cells that exist, so this follows the loop.
        grid->reposition();
    }
    SceneObject* panel = nullptr;
    SceneObject* row = nullptr;
    ScrollView* view = nullptr;
    Grid* grid = nullptr;
    CenterOnChild* center = nullptr;
};

TEST_F(RowTest, SpringIsQuickFirstThenSlowAndReportsItsEndOnce) {
    build(30);
    Vec3 target{-4557, 300, 0};
    int finished = 0;
    double finished_at = -1;
    SpringMove::begin(*panel, target, 3).on_finished = [&] {
        ++finished;
        finished_at = runtime->time();
    };
    run_for(1.0);
    float left_after_1s = std::fabs(panel->local_position().x - target.x);
    // Strength 3 leaves a share of e^-3, about 0.05, after one second: roughly 227 of the 4557
    // units.
    EXPECT_NEAR(left_after_1s / 4557.0f, std::exp(-3.0f), 0.005f);  // 95 % done in the first second
    run_for(1.0);
    float left_after_2s = std::fabs(panel->local_position().x - target.x);
    EXPECT_LT(left_after_2s, left_after_1s * 0.06f);
    EXPECT_EQ(finished, 0);
    run_for(3.0);
    EXPECT_EQ(finished, 1);
    // An exact comparison: exponential decay alone only gets closer, so the end of the move must
    // put the panel on the target itself.
    EXPECT_EQ(panel->local_position(), target);
    // ln(4557 / 0.5) / 3 = 3.04 s
    EXPECT_NEAR(finished_at, 3.04, 0.05);
    EXPECT_TRUE(runtime->idle());
}

TEST(SpringLaw, SamePathWhateverTheFrameRate) {
    std::vector<float> at_one_second;
    for (double dt : {1.0 / 20, 1.0 / 60, 1.0 / 144}) {
        ManualClock clock;
        Log log;
        Services services;
        services.log = &log;
        Runtime runtime(clock, services);
        install(runtime);
        Scene& scene = runtime.load_empty_scene("s");
        SceneObject& o = scene.root().create_child("o");
        SpringMove::begin(o, {-1000, 0, 0}, 3);
        // Adding 0.5 before truncating keeps a quotient just under a whole number from losing a
        // frame; the counts are 20, 60 and 144.
        for (int i = 0; i < int(1.0 / dt + 0.5); ++i) {
            clock.advance(dt);
            runtime.frame();
        }
        at_one_second.push_back(o.local_position().x);
    }
    for (float x : at_one_second) EXPECT_NEAR(x, -1000 * (1 - std::exp(-3.0f)), 0.5f);
}

TEST_F(RowTest, CentringAfterTheRollReportsTheCellUnderTheCentre) {
    // The roulette's stop: N = 30, w = 200, view 1000 wide, r = 57 units into cell N - 5.
    build(30);
    center->set_enabled(false);
    std::vector<std::string> reported;
    int centred = 0;
    // The target is x = -4557, which puts cell 25 at -4557 - 400 + 5000 = 43 and cell 24 at -157,
    // so cell 25 is nearest. Centring stays off until the spring ends, so its report tells where
    // the roll stopped.
    SpringMove::begin(*panel, {-(25 * 200 - 500 + 57.0f), 300, 0}, 3).on_finished = [&] {
        center->on_center = [&](SceneObject& cell) { reported.push_back(cell.name()); };
        center->on_finished = [&] { ++centred; };
        center->set_enabled(true);
    };
    run_for(4.0);
    ASSERT_EQ(reported, std::vector<std::string>{"cell25"});
    EXPECT_EQ(center->centered_object(), row->child(25));
    run_for(3.0);
    EXPECT_EQ(centred, 1);
    EXPECT_NEAR(row->child(25)->world_position().x, 0, 0.5f);
    EXPECT_EQ(panel->local_position().y, 300);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(RowTest, CentringPicksTheNearestChildOnEitherSide) {
    build(10);
    center->set_enabled(false);
    // At x = -99 cell 2 lies at -99 and cell 3 at 101; at -101 the distances swap and the choice
    // flips. At -5000 the last cell, at -3600, is still the nearest.
    struct Case {
        float panel_x;
        int expected;
    };
    // Cell i's centre is at panel_x - 400 + 200 i on the canvas; the view's centre is x = 0.
    for (Case c : {Case{400, 0}, Case{310, 0}, Case{-99, 2}, Case{-101, 3}, Case{-5000, 9}}) {
        panel->set_local_position({c.panel_x, 300, 0});
        SceneObject* got = nullptr;
        center->on_center = [&](SceneObject& cell) { got = &cell; };
        center->set_enabled(true);
        EXPECT_EQ(got, row->child(std::size_t(c.expected))) << c.panel_x;
        // Switching off makes the next set_enabled(true) a real change, which is what starts the
        // search.
        center->set_enabled(false);
    }
}

TEST_F(RowTest, SwitchedOffOrEmptyCentringReportsNothing) {
    build(0);
    int reports = 0;
    center->on_center = [&](SceneObject&) { ++reports; };
    center->recenter();  // no children
    center->set_enabled(false);
    sprite(make("late", row), 200, 200);
    center->recenter();  // switched off
    EXPECT_EQ(reports, 0);
}

TEST_F(RowTest, ViewStaysPutWhileContentScrolls) {
    build(10);
    Rect before = panel->get_component<Panel>()->clip_rect();
    view->move_relative({-750, 40, 0});  // vertical part ignored: the view scrolls sideways
    EXPECT_EQ(panel->local_position(), (Vec3{-750, 300, 0}));
    EXPECT_EQ(panel->get_component<Panel>()->clip_rect(), before);
    // The offset is the panel's displacement negated: 750 to the left and 750 to the right cancel,
    // which keeps the clip rectangle still.
    EXPECT_EQ(panel->get_component<Panel>()->clip_offset(), (Vec3{750, 0, 0}));
    view->reset_position();
    EXPECT_EQ(panel->local_position(), (Vec3{0, 300, 0}));
}

TEST_F(RowTest, DragEndLetsTheCentringSnap) {
    build(10);
    int reports = 0;
    center->on_center = [&](SceneObject&) { ++reports; };
    drag(*runtime, 0, 300, -330, 0);
    EXPECT_EQ(panel->local_position().x, -330);
    release(*runtime);
    EXPECT_EQ(reports, 1);
    run_for(3.0);
    // Cell i now sits at -730 + 200 i: cell 3 at -130, cell 4 at 70, the nearer one.
    EXPECT_NEAR(row->child(4)->world_position().x, 0, 0.5f);
}

// Motion of a view whose screen was left (a spin, a centring, a spring-back after a drag):
// paused where it is and not counted as running, so the game can be idle while the screen is
// hidden; shown again, it goes on and ends as it would have, its completion once.
TEST_F(RowTest, SpringsPauseWhileHiddenAndEndWhenShownAgain) {
    struct Motion {
        const char* what;
        std::function<void(int& ends)> start;
    };
    const Motion motions[] = {
        {"a spin to a far cell",
         [this](int& ends) { SpringMove::begin(*panel, {-4557, 300, 0}, 3).on_finished = [&ends] { ++ends; }; }},
        {"the centring after a drag",
         [this](int& ends) {
             center->on_finished = [&ends] { ++ends; };
             drag(*runtime, 0, 300, -330, 0);
             release(*runtime);
         }},
        {"the spring-back of a view dragged past its end",
         [this](int& ends) {
             center->set_enabled(false);
             drag(*runtime, 0, 300, 900, 0);
             release(*runtime);
             if (auto* spring = panel->get_component<SpringMove>()) spring->on_finished = [&ends] { ++ends; };
         }},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.what);
        scene = &runtime->load_empty_scene("test");
        SceneObject& section = make("section");
        build(30);
        panel->set_parent(section);
        int ends = 0;
        m.start(ends);
        run_for(0.1);
        ASSERT_FALSE(runtime->idle());
        const Vec3 left_at = panel->local_position();
        section.set_active(false);
        EXPECT_TRUE(runtime->idle());
        run_for(10.0);
        EXPECT_EQ(panel->local_position(), left_at);
        EXPECT_EQ(ends, 0);
        section.set_active(true);
        EXPECT_FALSE(runtime->idle());
        run_for(5.0);
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(runtime->idle());
    }
}

}  // namespace
}  // namespace platform::ui::testing
