// Building from layouts: scene switches, templates, references, actions and load errors.

#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;
using V = std::vector<std::string>;

namespace {

// Typed fields of every supported kind, and a pointer to another component.
class Fields : public Component {
public:
    // Static, so a test can read it without holding the component. -1 means no on_created has run
    // yet, but nothing resets it between tests: the last Fields created sets the value, and a
    // cell, whose layout gives no count, writes 0.
    static inline int created_with_count = -1;
    int count = 0;
    float ratio = 0;
    bool flag = false;
    std::string text;
    Vec3 where{};
    Color tint{};
    SceneObject* target = nullptr;
    std::vector<SceneObject*> targets;
    std::vector<std::string> words;
    // The layout still names an object here, and the pointer is filled with that object's Rec:
    // {"ref": "o"} gives the Rec on "o". An object without a Rec fails the build.
    Rec* rec = nullptr;
    // Fields and references are set before any on_created of the layout.
    void on_created() override { created_with_count = count; }
};

class Keeper : public Component {
public:
    // The counters are static because they are read after the scene switch has destroyed the
    // component that raised them.
    static inline int created = 0;
    static inline int ticks = 0;
    void on_created() override { ++created; }
    // The unnamed shared_ptr is taken by value, so the coroutine frame holds its own copy and the
    // caller's use_count tells whether that frame still exists. The count goes up only after an
    // await, so starting the task adds nothing by itself.
    Task<> Forever(std::shared_ptr<int>) {
        for (;;) {
            co_await next_frame();
            ++ticks;
        }
    }
    // Raises the same counter as Forever, so one unchanged number proves that neither the task nor
    // the delayed call ran.
    void Later() { ++ticks; }
};

// Builds its cells when created, as a grid filled from a static answer does.
class Filler : public Component {
public:
    // Instantiates under its own object while the layout holding it is still being built. A
    // failure is only logged, so a test using this class has to look at the log as well as at the
    // children.
    void on_created() override {
        for (int i = 0; i < 2; ++i) {
            auto cell = runtime().instantiate("cell", object());
            if (!cell) log().error("{}", cell.error());
        }
    }
};

// Registers the component types under the names used as "type" in the JSON, then adds two scenes
// and one template that the tests share. Keeper is left out; the one test that needs it registers
// it itself.
struct Layouts : Fixture {
    Layouts() {
        register_clicker(rt->registry());
        rt->registry().add<Filler>("Filler");
        rt->registry()
            .add<Fields>("Fields")
            .field("count", &Fields::count)
            .field("ratio", &Fields::ratio)
            .field("flag", &Fields::flag)
            .field("text", &Fields::text)
            .field("where", &Fields::where)
            .field("tint", &Fields::tint)
            .field("target", &Fields::target)
            .field("targets", &Fields::targets)
            .field("words", &Fields::words)
            .field("rec", &Fields::rec);
        // The "menu" tag matters beyond this scene: the cell template refers to it, so a cell can
        // be built only where some object carries that tag. The "grid" child starts empty and
        // serves as the parent for instances.
        add_layout("scenes/Categories.json", R"({"scene": "Categories", "build_index": 0, "objects": [
            {"name": "menu", "tag": "menu", "components": [{"type": "Rec", "fields": {"id": "menu"}}],
             "children": [{"name": "grid", "tag": "grid"}]}]})");
        add_layout("scenes/Game.json", R"({"scene": "Game", "build_index": 1, "objects": [
            {"name": "quiz", "components": [{"type": "Rec", "fields": {"id": "quiz"}}]}]})");
        // The root has no name, and its position leaves out z. The references cover each way of
        // resolving: "" is the root itself, a path starts below the root, the tag "title" lies
        // inside the instance, and "menu" lies outside it.
        add_layout("templates/cell.json", R"({"template": "cell", "root": {
            "tag": "cell", "position": [0, 5],
            "components": [{"type": "Rec", "fields": {"id": "cell"}},
                           {"type": "Fields", "fields": {"target": {"ref": "rarityBg/title"},
                                                         "targets": [{"ref": ""}, {"ref_tag": "title"}, {"ref_tag": "menu"}]}}],
            "children": [
              {"name": "rarityBg", "children": [{"name": "title", "tag": "title",
                 "components": [{"type": "Rec", "fields": {"id": "title"}}]}]},
              {"name": "button", "components": [{"type": "Clicker", "fields": {"onClick": [
                 {"target": {"ref": ""}, "component": "Rec", "method": "Ping"},
                 {"target": {"ref_tag": "menu"}, "component": "Rec", "method": "Ping"}]}}]}
            ]}})");
    }
};

}  // namespace

TEST_F(Layouts, SceneSwitchWaitsForTheEndOfTheFrameAndOldObjectsStayValidUntilThen) {
    ASSERT_TRUE(rt->load_scene(0).ok());
    EXPECT_EQ(scene().name(), "Categories");
    frame();
    SceneObject* menu = scene().find_by_tag("menu");
    // Drops the events of the first load and frame, so the list compared below starts with the
    // update of the frame that does the switch.
    take();
    ASSERT_TRUE(rt->load_scene("Game").ok());
    EXPECT_TRUE(rt->scene_pending());
    EXPECT_EQ(scene().name(), "Categories");
    EXPECT_EQ(menu->name(), "menu");
    // The old scene gets its normal update first and is replaced afterwards. The new one is
    // created and activated in this same frame, but its first frame and update wait for the next.
    frame();
    EXPECT_EQ(scene().name(), "Game");
    EXPECT_EQ(scene().build_index(), 1);
    EXPECT_FALSE(rt->scene_pending());
    // The old scene's callbacks end before the new one's begin.
    EXPECT_EQ(take(), (V{"menu.update", "menu.deactivated", "menu.destroyed", "quiz.created", "quiz.activated"}));
    ASSERT_TRUE(rt->load_scene(0).ok());
    frame();
    EXPECT_EQ(scene().name(), "Categories");
}

// Two kinds of failure: an unknown name or build index is refused by the call itself, while a
// known scene with a faulty layout is accepted and fails only when it is built, which shows up in
// the log.
TEST_F(Layouts, UnknownScenesAreErrorsAndAFailedBuildKeepsTheOldScene) {
    EXPECT_FALSE(rt->load_scene("Shop").ok());
    EXPECT_FALSE(rt->load_scene(7).ok());
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    add_layout("scenes/Broken.json", R"({"scene": "Broken", "objects": [
        {"name": "x", "components": [{"type": "Rec", "fields": {"id": 5}}]}]})");
    ASSERT_TRUE(rt->load_scene("Broken").ok());  // checked when it is built, at the end of the frame
    frame();
    EXPECT_EQ(scene().name(), "Categories");
    EXPECT_TRUE(sink->contains("scenes/Broken.json: object \"x\": component Rec: field \"id\": expected a text"));
}

TEST_F(Layouts, TemplateInstanceGetsFieldsAndReferencesRelativeToItsRoot) {
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    SceneObject& grid = *scene().find_by_tag("grid");
    auto made = rt->instantiate("cell", grid);
    ASSERT_TRUE(made.ok()) << made.error();
    // With two instances alive, references that leaked between them would show: the fields of the
    // second must point into the second, not into the first.
    auto second = rt->instantiate("cell", grid);
    ASSERT_TRUE(second.ok()) << second.error();
    SceneObject& cell = **second;
    EXPECT_EQ(cell.name(), "cell");  // the root is named after the template
    EXPECT_EQ(cell.parent(), &grid);
    EXPECT_EQ(grid.child_count(), 2u);
    EXPECT_EQ(cell.local_position(), (Vec3{0, 5, 0}));
    auto* f = cell.get_component<Fields>();
    ASSERT_NE(f, nullptr);
    // Paths and tags name the instance's own parts, the scene's objects when it has none.
    EXPECT_EQ(f->target, cell.find_child("rarityBg/title"));
    EXPECT_EQ(f->targets, (std::vector<SceneObject*>{&cell, cell.find_child("rarityBg/title"), scene().find_by_tag("menu")}));
    // Both instances are named "cell", so the path is ambiguous. It takes the first child of that
    // name, which is why the result lies in the first instance.
    EXPECT_EQ(scene().root().find_child("menu/grid/cell/rarityBg/title"), (*made)->find_child("rarityBg/title"));
}

TEST_F(Layouts, TemplateUnderAnInactiveParentIsCreatedButNotActivated) {
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    SceneObject& grid = *scene().find_by_tag("grid");
    grid.set_active(false);
    take();
    ASSERT_TRUE(rt->instantiate("cell", grid).ok());
    // Being created does not depend on the parent being active. Activation does, and it is made up
    // for below once the grid is switched on, parent before child.
    EXPECT_EQ(take(), (V{"cell.created", "title.created"}));
    grid.set_active(true);
    EXPECT_EQ(take(), (V{"cell.activated", "title.activated"}));
}

TEST_F(Layouts, DestroyChildrenThenRebuildInOneFrame) {
    // The grid pattern: children destroyed, a template instantiated per entry, all at once.
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    SceneObject& grid = *scene().find_by_tag("grid");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rt->instantiate("cell", grid).ok());
    // Kept as a raw pointer across the destruction. It may be read only until the end of the
    // frame, so the checks on it come before the call to frame().
    SceneObject* old_first = grid.child(0);
    grid.destroy_children();
    EXPECT_EQ(grid.child_count(), 0u);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rt->instantiate("cell", grid).ok());
    EXPECT_EQ(grid.child_count(), 2u);
    EXPECT_TRUE(old_first->destroyed());
    EXPECT_NE(grid.child(0), old_first);
    // The three destroyed cells are still in memory here, yet the tag search must count only the
    // two new ones.
    EXPECT_EQ(scene().find_all_by_tag("cell").size(), 2u);
    frame();
    EXPECT_EQ(grid.child_count(), 2u);
}

TEST_F(Layouts, ActionsCallTheTargetsComponentWhenTheyRun) {
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    auto cell = rt->instantiate("cell", *scene().find_by_tag("grid"));
    ASSERT_TRUE(cell.ok()) << cell.error();
    SceneObject* button = (*cell)->find_child("button");
    take();
    button->notify_tapped();
    EXPECT_EQ(take(), (V{"cell.Ping", "menu.Ping"}));
    // The component is looked up when the action runs: a replaced one is found...
    (*cell)->get_component<Rec>()->id = "renamed";
    button->notify_tapped();
    EXPECT_EQ(take(), (V{"renamed.Ping", "menu.Ping"}));
    // ... and a destroyed target is skipped with a warning.
    scene().find_by_tag("menu")->destroy();
    take();
    // Has a Clicker but deliberately no Rec, so an action aimed at it finds its object but not the
    // component.
    auto& spare = scene().root().create_child("spare");
    auto& clicker = spare.add_component<Clicker>();
    // Builds by hand the same map that a layout's onClick entry holds. The reference gets its
    // object directly, since no layout build runs here to resolve it.
    FieldValue action;
    action.kind = FieldValue::Kind::Map;
    action.map["target"].kind = FieldValue::Kind::Reference;
    action.map["target"].object = &spare;
    action.map["component"].kind = FieldValue::Kind::String;
    action.map["component"].text = "Rec";
    action.map["method"].kind = FieldValue::Kind::String;
    action.map["method"].text = "Ping";
    // Binding succeeds although the target has no Rec, because that is found out only when the
    // action runs.
    auto bound = bind_action(action);
    ASSERT_TRUE(bound.ok());
    clicker.actions = {*bound};
    spare.notify_tapped();
    EXPECT_TRUE(sink->contains("has no Rec"));
    // The test keeps its own bound action, so it can still be called after the object and its
    // Clicker are destroyed.
    spare.destroy();
    (*bound)();
    EXPECT_TRUE(sink->contains("\"spare\" is destroyed"));
}

TEST_F(Layouts, TypedFieldsReadEveryKindAndAreSetBeforeOnCreated) {
    add_layout("scenes/F.json", R"({"scene": "F", "objects": [
        {"name": "o", "components": [
          {"type": "Rec", "fields": {"id": "r"}},
          {"type": "Fields", "fields": {"count": 3, "ratio": 0.5, "flag": true, "text": "Счет: ",
             "where": {"x": 1, "y": 2}, "tint": "4F95F3", "target": {"ref": "o/child"},
             "targets": [], "words": ["100%", "70%"], "rec": {"ref": "o"}}}],
         "children": [{"name": "child"}]}]})");
    ASSERT_TRUE(rt->load_scene("F").ok());
    SceneObject& o = at("o");
    auto* f = o.get_component<Fields>();
    // Reads 3 only if the field was set before on_created ran; the other order would have recorded
    // the default 0.
    EXPECT_EQ(Fields::created_with_count, 3);
    EXPECT_EQ(f->ratio, 0.5f);
    EXPECT_TRUE(f->flag);
    EXPECT_EQ(f->text, "Счет: ");
    EXPECT_EQ(f->where, (Vec3{1, 2, 0}));
    // Two hex digits per channel, divided by 255: 4F is 79, 95 is 149 and F3 is 243. Alpha is not
    // in the text and becomes 1.
    EXPECT_EQ(f->tint, (Color{79 / 255.f, 149 / 255.f, 243 / 255.f, 1}));
    EXPECT_EQ(f->target, o.find_child("child"));
    EXPECT_EQ(f->words, (V{"100%", "70%"}));
    EXPECT_EQ(f->rec, o.get_component<Rec>());
}

TEST_F(Layouts, BuildErrorsNameFileObjectAndFieldAndBuildNothing) {
    struct Case {
        const char* fields_json;  // of a Fields component on "root/part"
        const char* expected;
    };
    // Each entry has a single fault. In the "rec" case "" means the template root "t", which has
    // no Rec because that sits on "part". Its message gives the path in the scene, menu/grid/t,
    // whereas the prefix checked below uses the path within the template, t/part.
    const Case cases[] = {
        {R"({"count": 1.5})", "field \"count\": expected a whole number"},
        {R"({"count": "3"})", "field \"count\": expected a number, got a text"},
        {R"({"flag": 1})", "field \"flag\": expected a boolean"},
        {R"({"tint": "blue"})", "field \"tint\": colour \"blue\" is not RRGGBB"},
        {R"({"tint": {"r": 2}})", "field \"tint\": colour r: expected 0..1"},
        {R"({"where": [1]})", "field \"where\": expected [x, y] or [x, y, z]"},
        {R"({"target": "part"})", "field \"target\": expected a reference"},
        {R"({"rec": {"ref": ""}})", "field \"rec\": object \"menu/grid/t\" has no component Rec"},
        {R"({"colour": "FFFFFF"})", "field \"colour\": no such field"},
        {R"({"target": {"ref_tag": "nowhere"}})", "field \"target\": no object tagged \"nowhere\""},
    };
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    SceneObject& grid = *scene().find_by_tag("grid");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Every round adds its own template, since those of earlier rounds stay in the library.
        std::string name = "t" + std::to_string(i);
        add_layout("templates/" + name + ".json",
                   std::string(R"({"template": ")") + name + R"(", "root": {"name": "t", "children": [
                       {"name": "part", "components": [{"type": "Rec", "fields": {"id": "part"}},
                                                       {"type": "Fields", "fields": )" +
                       cases[i].fields_json + "}]}]}}");
        take();
        auto made = rt->instantiate(name, grid);
        ASSERT_FALSE(made.ok()) << cases[i].fields_json;
        const std::string prefix = "templates/" + name + ".json: object \"t/part\": component Fields: ";
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // the error starts with the prefix.
        EXPECT_EQ(made.error().rfind(prefix, 0), 0u) << made.error();
        EXPECT_NE(made.error().find(cases[i].expected), std::string::npos) << made.error();
        EXPECT_EQ(grid.child_count(), 0u) << "nothing of a failed build stays";
        EXPECT_TRUE(take().empty()) << "no callback ran for a failed build";
    }
}

TEST_F(Layouts, CheckLayoutsFindsUnknownClassesFieldsAndMethods) {
    EXPECT_TRUE(rt->check_layouts().ok()) << rt->check_layouts().error();
    struct Case {
        const char* component_json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"type": "Lable"})", "object \"x/y\": unknown component \"Lable\""},
        {R"({"type": "Rec", "fields": {"text": "a"}})", "object \"x/y\": component Rec: field \"text\": no such field"},
        {R"({"type": "Clicker", "fields": {"onClick": [{"target": {"ref": "x"}, "component": "Rec", "method": "Pong"}]}})",
         "field \"onClick\": action: Rec has no method \"Pong\""},
        {R"({"type": "Clicker", "fields": {"onClick": [{"target": {"ref": "x"}, "component": "Recc", "method": "Ping"}]}})",
         "field \"onClick\": action: unknown component \"Recc\""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A fresh library for each case, so the check can meet only this case's fault and the file
        // name in the error is certain.
        auto lib = std::make_shared<LayoutLibrary>();
        std::string file = "scenes/S" + std::to_string(i) + ".json";
        auto st = lib->add_text(file, std::string(R"({"scene": "S", "objects": [{"name": "x", "children": [
            {"name": "y", "components": [)") + cases[i].component_json + "]}]}]}");
        ASSERT_TRUE(st.ok()) << st.error();
        rt->set_layouts(lib);
        auto checked = rt->check_layouts();
        ASSERT_FALSE(checked.ok()) << cases[i].component_json;
        EXPECT_EQ(checked.error().rfind(file + ": ", 0), 0u) << checked.error();
        EXPECT_NE(checked.error().find(cases[i].expected), std::string::npos) << checked.error();
        // The build reports the same fault and leaves no scene half-made.
        EXPECT_FALSE(rt->load_empty_scene("E").root().child_count());
        ASSERT_TRUE(rt->load_scene("S").ok());
        frame();
        EXPECT_EQ(scene().name(), "E");
        EXPECT_TRUE(sink->contains(cases[i].expected)) << cases[i].expected;
    }
}

// A field an instance adds that its class does not have: the check and the build name the
// file of the instance and the instance's object.
TEST_F(Layouts, AnUnknownFieldSetOnATemplateInstanceNamesTheInstancesFile) {
    auto lib = std::make_shared<LayoutLibrary>();
    // Supplies the template when the scene's text asks for it. Its own fields are valid, so the
    // only fault is the one the instance adds.
    lib->set_include_reader([](const std::string& name) -> Result<IncludedText> {
        if (name != "templates/row.json") return make_error("no file " + name);
        return IncludedText{"templates/row.json",
                            R"({"template": "row", "root": {"components": [{"type": "Rec", "fields": {"id": "row"}}]}})"};
    });
    // A "set" key is the component type, a dot and the field name. "Rec.idd" therefore names a
    // field Rec lacks, and the error must point to this scene file, not to templates/row.json.
    ASSERT_TRUE(lib->add_text("scenes/S.json", R"({"scene": "S", "objects": [
        {"name": "list", "children": [{"name": "first", "template": "row", "set": {"Rec.idd": "x"}}]}]})").ok());
    rt->set_layouts(lib);
    auto checked = rt->check_layouts();
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "scenes/S.json: object \"list/first\": component Rec: field \"idd\": no such field");
    rt->load_empty_scene("E");
    ASSERT_TRUE(rt->load_scene("S").ok());
    frame();
    EXPECT_EQ(scene().name(), "E");
    EXPECT_TRUE(sink->contains("scenes/S.json: object \"list/first\": component Rec: field \"idd\": no such field"));
}

TEST_F(Layouts, SceneSwitchEndsTasksAndInvocationsButNotStatics) {
    Keeper::created = Keeper::ticks = 0;  // the test may run after itself in one process
    rt->registry().add<Keeper>("Keeper").method("Later", &Keeper::Later);
    ASSERT_TRUE(rt->load_scene("Categories").ok());
    // One owner here; the running task holds a second through its parameter. A count back at 1
    // proves that the coroutine frame was destroyed, not merely left suspended.
    auto keep = std::make_shared<int>(0);
    auto& k = scene().find_by_tag("menu")->add_component<Keeper>();
    k.start_task(k.Forever(keep));
    ASSERT_TRUE(k.invoke("Later", 0.5).ok());
    frame();
    EXPECT_EQ(Keeper::ticks, 1);
    ASSERT_TRUE(rt->load_scene("Game").ok());
    frame();
    EXPECT_EQ(Keeper::ticks, 2);  // resumed once more before the switch at the end of the frame
    EXPECT_EQ(keep.use_count(), 1) << "the task's frame went with the scene";
    // One second is longer than the 0.5 s delay of Later, so an invocation that survived the
    // switch would fire here and raise the count.
    frame(1.0);
    EXPECT_EQ(Keeper::ticks, 2) << "neither the task nor the invocation outlived the scene";
    EXPECT_EQ(Keeper::created, 1);
    EXPECT_TRUE(rt->idle());
}

TEST_F(Layouts, TemplatesInstantiatedWhileTheirLayoutBuildsActivateWithIt) {
    // Filler stands before Rec on the grid, so both cells report created before the grid does. The
    // object tagged "menu" has no components and is there because the cell template refers to that
    // tag.
    add_layout("scenes/Grid.json", R"({"scene": "Grid", "objects": [
        {"name": "grid", "components": [{"type": "Filler"}, {"type": "Rec", "fields": {"id": "grid"}}]},
        {"name": "after", "components": [{"type": "Rec", "fields": {"id": "after"}}]},
        {"name": "menu", "tag": "menu"}]})");
    ASSERT_TRUE(rt->load_scene("Grid").ok());
    // The cells are created inside grid's on_created, then activated in hierarchy order
    // with the rest of the scene, after every on_created of the scene.
    EXPECT_EQ(take(), (V{"cell.created", "title.created", "cell.created", "title.created", "grid.created",
                         "after.created", "grid.activated", "cell.activated", "title.activated", "cell.activated",
                         "title.activated", "after.activated"}));
    EXPECT_FALSE(sink->contains("ERROR"));
    EXPECT_EQ(at("grid").child_count(), 2u);
}
