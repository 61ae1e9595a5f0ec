// The layout reader: file shape, references, errors with file and object path, all or nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/layout/layout.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The environment variable wins over the path compiled in under the same name, so a built test can
// be pointed at another source tree. A variable that is set but empty is used as it is.
std::string source_dir() {
    const char* s = std::getenv("SKINS_SOURCE_DIR");
    return s ? s : SKINS_SOURCE_DIR;
}

// A folder of its own per test process, removed at the end.
struct TempDir {
    // The process number keeps test processes that run side by side apart. Within one process the
    // path is the same for each TempDir, so two of them must not be alive at once.
    fs::path path = fs::temp_directory_path() / ("skins-layout-" + std::to_string(::getpid()));
    TempDir() {
        // A run that was killed leaves its folder behind, and its process number can come up
        // again. Old layout files would then be loaded along with the new ones. Removing a folder
        // that does not exist is no error.
        fs::remove_all(path);
        fs::create_directories(path / "scenes");
        fs::create_directories(path / "templates");
    }
    ~TempDir() { fs::remove_all(path); }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next load. An existing file is replaced. The folder has to exist already, because
    // opening a file does not create it.
    void write(const std::string& rel, const std::string& text) const {
        std::ofstream(path / rel) << text;
    }
};

}  // namespace

TEST(LayoutReader, ReadsObjectsComponentsFieldsAndReferences) {
    LayoutLibrary lib;
    // One scene with a value of each kind a field can hold. The label refers to a child of its own
    // object, and the fade to an object that stands later in the file, so references can only be
    // settled once the whole file is read.
    auto st = lib.add_text("scenes/Menu.json", R"({
      "scene": "Menu", "build_index": 3, "comment": "for the test",
      "objects": [
        {"name": "panel", "tag": "error_panel", "active": false, "position": [0, 650], "scale": [2, 2],
         "components": [{"type": "ErrorsHandler", "fields": {
            "label": {"ref": "panel/Label"}, "fade": {"ref_tag": "fade"}, "delay": 3, "texts": ["a", "b"],
            "color": {"r": 1, "g": 0.5}, "off": null, "on": true}}],
         "children": [{"name": "Label"}]},
        {"name": "fade", "tag": "fade"}
      ]})");
    ASSERT_TRUE(st.ok()) << st.error();
    const Layout* menu = lib.find_scene(3);
    ASSERT_NE(menu, nullptr);
    // Both lookups must lead to the same stored layout and not to two copies of it, so the
    // pointers are compared.
    EXPECT_EQ(menu, lib.find_scene("Menu"));
    const LayoutObject& panel = menu->objects.at(0);
    EXPECT_EQ(panel.tag, "error_panel");
    EXPECT_FALSE(panel.active);
    // Two numbers are enough for a place or a scale. The missing third becomes 0 for the position
    // but 1 for the scale, since a scale of 0 would flatten the object.
    EXPECT_EQ(panel.position, (std::array<float, 3>{0, 650, 0}));
    EXPECT_EQ(panel.scale, (std::array<float, 3>{2, 2, 1}));
    const auto& fields = panel.components.at(0).fields;
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[0].first, "label");  // in file order
    // A reference is kept as a kind and a text, not as a pointer: a ref gives a path and a ref_tag
    // gives a tag.
    EXPECT_EQ(fields[0].second.kind, LayoutValue::Kind::Path);
    EXPECT_EQ(fields[0].second.text, "panel/Label");
    EXPECT_EQ(fields[1].second.kind, LayoutValue::Kind::Tag);
    EXPECT_EQ(fields[2].second.number, 3);
    EXPECT_EQ(fields[3].second.list.size(), 2u);
    EXPECT_EQ(fields[4].second.map.at("g").number, 0.5);
    EXPECT_EQ(fields[5].second.kind, LayoutValue::Kind::Null);
    EXPECT_TRUE(fields[6].second.boolean);
    // The path starts with the name of a top-level object. The lookup returns the object inside
    // the layout itself, hence the comparison of addresses.
    EXPECT_EQ(find_layout_path(menu->objects, "panel/Label"), &panel.children.at(0));
}

TEST(LayoutReader, TemplateRootIsNamedAfterTheTemplateAndPathsStartBelowIt) {
    LayoutLibrary lib;
    // The root has no name here and takes the template's. Paths leave the root out, so the title
    // is rarityBg/title and an empty path is the root itself. The tag belongs to no object of the
    // template and is still accepted, whereas in a scene file a tag without an object is an error.
    auto st = lib.add_text("templates/row.json", R"({"template": "skin_item_preview_open_row", "root": {
        "components": [{"type": "X", "fields": {"title": {"ref": "rarityBg/title"}, "self": {"ref": ""},
                                                "scene": {"ref_tag": "somewhere_in_the_scene"}}}],
        "children": [{"name": "rarityBg", "children": [{"name": "title"}]}, {"name": "Container"}]}})");
    ASSERT_TRUE(st.ok()) << st.error();
    const Layout* t = lib.find_template("skin_item_preview_open_row");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->objects.size(), 1u);
    EXPECT_EQ(t->objects[0].name, "skin_item_preview_open_row");
}

// The texts go from broken JSON through wrong keys and wrong shapes to references without a
// target. A message builds up from the outside in: file, object path, component, field, then the
// reason.
TEST(LayoutReader, ErrorsNameTheFileTheObjectPathAndTheFieldAndAddNothing) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The expected text is searched for within the message, so some rows give the start with the
    // file name and others just the part that matters. The row with r/x shows the path rule of
    // templates: the child is reachable as x, and putting the root's own name in front makes the
    // path wrong.
    const Case cases[] = {
        {R"({"scene": "S", "objects": [)", "f.json: not valid JSON"},
        // Beyond a double: the parser's range error, once uncaught and fatal.
        {R"({"scene": "S", "build_index": 24e404})", "f.json: not valid JSON"},
        {R"([1, 2])", "f.json: the file holds one JSON object"},
        {R"({"objects": []})", "f.json: the file names either a \"scene\" or a \"template\""},
        {R"({"scene": "S", "template": "T"})", "either a \"scene\" or a \"template\""},
        {R"({"scene": "S", "build_index": -1})", "\"build_index\" is a whole number from 0"},
        {R"({"scene": "S", "build_index": 1.5})", "\"build_index\" is a whole number from 0"},
        {R"({"scene": "S", "objcts": []})", "f.json: unknown key \"objcts\""},
        {R"({"scene": "S", "objects": [{"tag": "x"}]})", "f.json: object without a name"},
        {R"({"scene": "S", "objects": [{"name": "a/b"}]})", "contains \"/\""},
        {R"({"scene": "S", "objects": [{"name": "a", "children": [{"name": "b", "positon": [0, 0]}]}]})",
         "f.json: object \"a/b\": unknown key \"positon\""},
        {R"({"scene": "S", "objects": [{"name": "a", "position": [0]}]})",
         "object \"a\": position: expected [x, y] or [x, y, z]"},
        {R"({"scene": "S", "objects": [{"name": "a", "scale": [1, "2"]}]})", "object \"a\": scale: expected numbers"},
        {R"({"scene": "S", "objects": [{"name": "a", "active": "yes"}]})", "\"active\" is true or false"},
        {R"({"scene": "S", "objects": [{"name": "a", "components": [{"fields": {}}]}]})",
         "object \"a\": component without a \"type\" text"},
        {R"({"scene": "S", "objects": [{"name": "a", "components": [{"type": "L", "feilds": {}}]}]})",
         "component: unknown key \"feilds\""},
        {R"({"scene": "S", "objects": [{"name": "a", "components": [{"type": "L", "fields": {"t": {"ref": "a", "x": 1}}}]}]})",
         "object \"a\": component L: field \"t\": a reference has exactly one key"},
        {R"({"scene": "S", "objects": [{"name": "a", "components": [{"type": "L", "fields": {"t": {"ref": 5}}}]}]})",
         "field \"t\": a reference names its target by a text"},
        {R"({"scene": "S", "objects": [{"name": "a", "children": [{"name": "b", "components": [{"type": "L",
             "fields": {"t": [{"target": {"ref": "a/c"}}]}}]}]}]})",
         "f.json: object \"a/b\": component L: field \"t\": no object at path \"a/c\""},
        {R"({"scene": "S", "objects": [{"name": "a", "components": [{"type": "L", "fields": {"t": {"ref_tag": "fade"}}}]}]})",
         "object \"a\": component L: field \"t\": no object tagged \"fade\""},
        {R"({"template": "T", "root": {"name": "r", "components": [{"type": "L", "fields": {"t": {"ref": "r/x"}}}],
             "children": [{"name": "x"}]}})",
         "f.json: object \"r\": component L: field \"t\": no object at path \"r/x\""},
        {R"({"template": "T"})", "f.json: a template has a \"root\" object"},
    };
    // Each row gets a new library, so the emptiness checked at the end can be put down to this
    // text alone.
    for (const auto& c : cases) {
        LayoutLibrary lib;
        auto st = lib.add_text("f.json", c.text);
        ASSERT_FALSE(st.ok()) << c.text;
        EXPECT_NE(st.error().find(c.expected), std::string::npos) << st.error();
        // A file that fails at its last reference must leave as little behind as one that fails at
        // its first character.
        EXPECT_TRUE(lib.scenes().empty() && lib.templates().empty());
    }
}

TEST(LayoutReader, DuplicateNamesAndBuildIndicesAreRejected) {
    LayoutLibrary lib;
    ASSERT_TRUE(lib.add_text("a.json", R"({"scene": "A", "build_index": 0})").ok());
    // The index differs from the first file's, so the name is the one thing that clashes. The next
    // file does the reverse, with a new name and a used index. Both messages name the file that
    // came first.
    auto same_name = lib.add_text("b.json", R"({"scene": "A", "build_index": 1})");
    EXPECT_NE(same_name.error().find("b.json: scene \"A\" is already defined in a.json"), std::string::npos);
    auto same_index = lib.add_text("c.json", R"({"scene": "C", "build_index": 0})");
    EXPECT_NE(same_index.error().find("build index 0 is already taken by a.json"), std::string::npos);
    ASSERT_TRUE(lib.add_text("t.json", R"({"template": "t", "root": {}})").ok());
    // Templates have no build index; a repeated name is enough to be refused.
    EXPECT_FALSE(lib.add_text("u.json", R"({"template": "t", "root": {}})").ok());
    // The refused files left nothing behind, so one scene and one template remain.
    EXPECT_EQ(lib.scenes().size(), 1u);
    EXPECT_EQ(lib.templates().size(), 1u);
}

TEST(LayoutReader, DirectoryLoadsAllOrNothing) {
    TempDir dir;
    dir.write("scenes/A.json", R"({"scene": "A", "build_index": 0, "objects": [{"name": "x"}]})");
    dir.write("templates/t.json", R"({"template": "t", "root": {}})");
    // A file without the .json ending may lie in the folder. Its content is not JSON, so reading
    // it would fail the load.
    dir.write("templates/notes.txt", "not a layout");
    auto good = LayoutLibrary::load_directory(dir.path.string());
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_NE((*good)->find_scene("A"), nullptr);
    EXPECT_NE((*good)->find_template("t"), nullptr);

    // The name is a number, which makes this one file wrong. The good files from before are still
    // there, and the load must fail as a whole instead of giving a library with gaps.
    dir.write("templates/u.json", R"({"template": "u", "root": {"name": 3}})");
    auto bad = LayoutLibrary::load_directory(dir.path.string());
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("templates/u.json"), std::string::npos) << bad.error();

    // The wrong file has to go first, or the next load could fail because of it and not because of
    // the misplaced scene.
    fs::remove(dir.path / "templates/u.json");
    // The text is a valid scene; what is wrong is the folder it lies in.
    dir.write("templates/s.json", R"({"scene": "B"})");
    auto misplaced = LayoutLibrary::load_directory(dir.path.string());
    ASSERT_FALSE(misplaced.ok());
    EXPECT_NE(misplaced.error().find("a scene file in templates/"), std::string::npos) << misplaced.error();

    // A folder that is not there is an error and does not count as an empty layout.
    EXPECT_FALSE(LayoutLibrary::load_directory((dir.path / "missing").string()).ok());
}

TEST(LayoutReader, TheGamesLayoutFolderLoadsWithBothScenesAtTheirBuildIndices) {
    // This reads the real layout folder of the source tree, so a mistake in a file there fails
    // this test. The two names and their indices 0 and 1 are fixed here and have to change
    // together with the scene files.
    auto lib = LayoutLibrary::load_directory(source_dir() + "/layout");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const Layout* menu = (*lib)->find_scene(0);
    const Layout* quiz = (*lib)->find_scene(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(quiz, nullptr);
    EXPECT_EQ(menu->name, "Categories");
    EXPECT_EQ(quiz->name, "Game");
}

TEST(LayoutInclude, AnObjectTakesTheIncludedRootsFieldsAndChildren) {
    TempDir dir;
    // TempDir makes folders for scenes and templates, but not this one, and write() does not
    // create it.
    fs::create_directories(dir.path / "sections");
    // The reference inside the section is a path from the root of the scene that includes it, not
    // from the section's own root. The section also includes another file, so includes are
    // followed inside included files.
    dir.write("sections/Shop.json", R"({"comment": "c", "root": {"name": "Shop", "tag": "shop",
        "components": [{"type": "Shop", "fields": {"first": {"ref": "Sections/Shop/Title"}}}],
        "children": [{"name": "Title"}, {"name": "List", "include": "sections/List.json"}]}})");
    dir.write("sections/List.json", R"({"root": {"scale": [2, 2], "children": [{"name": "Row"}]}})");
    // The including object gives its own active flag and position, which stay, and a child that is
    // added to the included ones. The tag and the components come from the included root.
    dir.write("scenes/Menu.json", R"({"scene": "Menu", "objects": [{"name": "Sections", "children": [
        {"name": "Shop", "active": false, "position": [5, 6], "include": "sections/Shop.json",
         "children": [{"name": "Extra"}]}]}]})");
    auto lib = LayoutLibrary::load_directory(dir.path.string());
    ASSERT_TRUE(lib.ok()) << lib.error();
    const LayoutObject* shop = find_layout_path((*lib)->find_scene("Menu")->objects, "Sections/Shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->tag, "shop");
    EXPECT_FALSE(shop->active);
    EXPECT_EQ(shop->position, (std::array<float, 3>{5, 6, 0}));
    ASSERT_EQ(shop->components.size(), 1u);
    // Errors about the component name the file it was written in.
    EXPECT_EQ(shop->components[0].file, (dir.path / "sections/Shop.json").string());
    // The included children come first, in their order, and the object's own follow.
    ASSERT_EQ(shop->children.size(), 3u);
    EXPECT_EQ(shop->children[0].name, "Title");
    EXPECT_EQ(shop->children[1].name, "List");
    EXPECT_EQ(shop->children[2].name, "Extra");
    const LayoutObject* row = find_layout_path((*lib)->find_scene("Menu")->objects, "Sections/Shop/List/Row");
    ASSERT_NE(row, nullptr);
    // The inner file has no name on its root and gives a scale. The object List keeps its own name
    // and takes that scale, with 1 for the third number.
    EXPECT_EQ(shop->children[1].scale, (std::array<float, 3>{2, 2, 1}));
}

TEST(LayoutInclude, ErrorsNameTheFileAndObject) {
    // Stands in for the layout folder, from file name to text. The first two files include each
    // other, and the others each have one property that a row below needs, such as components, a
    // child or a name on the root.
    const std::map<std::string, std::string> files = {
        {"a.json", R"({"root": {"children": [{"name": "x", "include": "b.json"}]}})"},
        {"b.json", R"({"root": {"include": "a.json"}})"},
        {"comps.json", R"({"root": {"components": [{"type": "L"}]}})"},
        {"kids.json", R"({"root": {"children": [{"name": "Title"}]}})"},
        {"named.json", R"({"root": {"name": "Other"}})"},
        {"bad.json", R"({"root": {"children": [{"name": "y", "positon": [0, 0]}]}})"},
        {"ref.json", R"({"root": {"components": [{"type": "L", "fields": {"t": {"ref": "s/nothing"}}}]}})"},
        {"shape.json", R"({"objects": []})"},
        {"syntax.json", R"({"root": )"},
    };
    struct Case {
        const char* including;
        const char* expected;
    };
    // Each row is one object to put into a scene. The message names the file in which the mistake
    // is written: a bad key inside bad.json is reported for that file, but with the object path
    // s/y as it is in the including scene. Names that lead out of the folder get a message of
    // their own, different from the one for a file that is not there.
    const Case cases[] = {
        {R"({"name": "s", "include": "missing.json"})", "menu.json: object \"s\": include \"missing.json\": no file"},
        {R"({"name": "s", "include": "a.json"})", "include cycle: a.json -> b.json -> a.json"},
        {R"({"name": "s", "components": [{"type": "M"}], "include": "comps.json"})",
         "object \"s\": include \"comps.json\": \"components\" are given both here and on the included root"},
        {R"({"name": "s", "children": [{"name": "Title"}], "include": "kids.json"})",
         "child \"Title\" is given both here and in the included file"},
        {R"({"name": "s", "include": "named.json"})", "the included root is named \"Other\""},
        {R"({"name": "s", "include": "bad.json"})", "bad.json: object \"s/y\": unknown key \"positon\""},
        {R"({"name": "s", "include": "ref.json"})", "ref.json: object \"s\": component L: field \"t\": no object at path"},
        {R"({"name": "s", "include": "shape.json"})", "shape.json holds one JSON object with a \"root\" object"},
        {R"({"name": "s", "include": "syntax.json"})", "syntax.json is not valid JSON"},
        {R"({"name": "s", "include": "../a.json"})", "names a file inside the layout folder"},
        {R"({"name": "s", "include": "/etc/a.json"})", "names a file inside the layout folder"},
        {R"({"name": "s", "include": 3})", "\"include\" names a file by a text"},
    };
    for (const auto& c : cases) {
        LayoutLibrary lib;
        // The reader takes a name and returns either an error or the text with the name to use in
        // messages. Capturing the map by reference works here because it outlives the library,
        // which is made anew in the loop.
        lib.set_include_reader([&files](const std::string& name) -> Result<IncludedText> {
            auto it = files.find(name);
            if (it == files.end()) return make_error("no file " + name);
            return IncludedText{name, it->second};
        });
        auto st = lib.add_text("menu.json", std::string(R"({"scene": "S", "objects": [)") + c.including + "]}");
        ASSERT_FALSE(st.ok()) << c.including;
        EXPECT_NE(st.error().find(c.expected), std::string::npos) << st.error();
        EXPECT_TRUE(lib.scenes().empty());
    }
    // Without a reader there is nowhere to look for the file, so an include is refused with its
    // own message. A text without includes needs no reader, as the tests further up show.
    LayoutLibrary no_folder;
    auto st = no_folder.add_text("menu.json", R"({"scene": "S", "objects": [{"name": "s", "include": "a.json"}]})");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("no layout folder"), std::string::npos) << st.error();
}

namespace {

// A reader over files held in memory, as the layout folder would give them.
IncludeReader reader_of(const std::map<std::string, std::string>& files) {
    // The map is copied into the returned function. Callers pass a temporary map that is gone once
    // the statement ends, so a reference to it would dangle by the time the library reads a file.
    return [files](const std::string& name) -> Result<IncludedText> {
        auto it = files.find(name);
        if (it == files.end()) return make_error("no file " + name);
        return IncludedText{name, it->second};
    };
}

// A slot cell: its own parts referred to by path and by tag, a scene object by tag.
const char* const kSlotTemplate = R"({"template": "slot", "root": {
    "tag": "slot_cell", "position": [1, 2],
    "components": [
        {"type": "Sprite", "fields": {"width": 460, "color": "1E2A44"}},
        {"type": "Handler", "fields": {"slot": "", "full": false, "title": {"ref": "info/title"},
                                       "badge": {"ref_tag": "badge"}, "fade": {"ref_tag": "fade"}, "self": {"ref": ""}}}],
    "children": [
        {"name": "info", "children": [
            {"name": "title", "components": [{"type": "Label", "fields": {"text": "", "fontSize": 26}},
                                             {"type": "LocalizedLabel", "fields": {"key": "slot_x"}}]}]},
        {"name": "Badge", "tag": "badge"}]}})";

// Finds a field by component type and name and returns it as a text. A missing object or field
// becomes a text in angle brackets, so a wrong path shows up as a failed comparison and not as a
// crash. If several components have the type, the search goes on through them until one has the
// field.
std::string field_text(const LayoutObject* o, const std::string& type, const std::string& field) {
    if (!o) return "<no object>";
    for (const auto& c : o->components)
        if (c.type == type)
            for (const auto& [name, v] : c.fields)
                if (name == field) {
                    // The prefixes keep a reference apart from a plain text with the same
                    // characters. Null, lists and maps have no form of their own and share one
                    // marker.
                    switch (v.kind) {
                        case LayoutValue::Kind::Path: return "path:" + v.text;
                        case LayoutValue::Kind::Tag: return "tag:" + v.text;
                        case LayoutValue::Kind::String: return v.text;
                        case LayoutValue::Kind::Bool: return v.boolean ? "true" : "false";
                        // A double comes out with six decimals, so 460 reads 460.000000.
                        // Comparisons therefore build the expected text with the same function.
                        case LayoutValue::Kind::Number: return std::to_string(v.number);
                        default: return "<other>";
                    }
                }
    return "<no field>";
}

}  // namespace

TEST(LayoutInstance, TakesTheTemplateWithTheInstancesOwnNamePlaceAndFields) {
    LayoutLibrary lib;
    // The template is not added to the library beforehand. Naming it as slot makes the library ask
    // the reader for templates/slot.json.
    lib.set_include_reader(reader_of({{"templates/slot.json", kSlotTemplate}}));
    // A key under set is an optional child path, then the component type, a dot and the field. In
    // info/title/LocalizedLabel.key the object is info/title, the component LocalizedLabel and the
    // field key. The two instances change different things, so a change that leaked from one into
    // the other would be seen.
    auto st = lib.add_text("menu.json", R"({"scene": "Menu", "objects": [
        {"name": "Fade", "tag": "fade"},
        {"name": "Slots", "children": [
            {"name": "Pistol", "template": "slot", "position": [-540, 230],
             "set": {"Handler.slot": "pistol", "info/title/LocalizedLabel.key": "slot_Pistol"}},
            {"name": "Rifle", "template": "slot", "tag": "rifle", "active": false, "scale": [2, 2],
             "set": {"Sprite.color": "FFAA00", "Handler.full": true, "Handler.fade": null,
                     "info/title/Label.overflowEllipsis": true},
             "children": [{"name": "Extra", "components": [{"type": "Label", "fields": {"text": "x"}}]}]}]}]})");
    ASSERT_TRUE(st.ok()) << st.error();
    const auto& objects = lib.find_scene("Menu")->objects;
    const LayoutObject* pistol = find_layout_path(objects, "Slots/Pistol");
    const LayoutObject* rifle = find_layout_path(objects, "Slots/Rifle");
    // Both pointers are read below, so the test ends here if one of the paths leads nowhere.
    ASSERT_TRUE(pistol && rifle);
    // Name, place and flags: the instance's where it gives them, else the template's.
    EXPECT_EQ(pistol->tag, "slot_cell");
    // Only the place given by the instance counts; it is not added to the template's 1 and 2.
    // Rifle gives no position and therefore has the template's.
    EXPECT_EQ(pistol->position, (std::array<float, 3>{-540, 230, 0}));
    EXPECT_TRUE(pistol->active);
    EXPECT_EQ(rifle->tag, "rifle");
    EXPECT_FALSE(rifle->active);
    EXPECT_EQ(rifle->position, (std::array<float, 3>{1, 2, 0}));
    EXPECT_EQ(rifle->scale, (std::array<float, 3>{2, 2, 1}));
    // Fields: changed in place (the order they are set in stays), the rest as the template's.
    EXPECT_EQ(field_text(pistol, "Handler", "slot"), "pistol");
    EXPECT_EQ(field_text(find_layout_path(objects, "Slots/Pistol/info/title"), "LocalizedLabel", "key"), "slot_Pistol");
    // Rifle does not set this key. It still has the template's value although Pistol changed its
    // own, so the instances do not share their fields.
    EXPECT_EQ(field_text(find_layout_path(objects, "Slots/Rifle/info/title"), "LocalizedLabel", "key"), "slot_x");
    EXPECT_EQ(field_text(rifle, "Sprite", "color"), "FFAA00");
    EXPECT_EQ(field_text(rifle, "Sprite", "width"), std::to_string(460.0));
    EXPECT_EQ(field_text(rifle, "Handler", "full"), "true");
    // Handler is the second component and full its second field, as in the template. A changed
    // field keeps its slot and is not moved to the end.
    ASSERT_EQ(rifle->components[1].fields[1].first, "full");
    // References: each instance's own parts, by path from the scene's root; a tag the
    // instance carries becomes the path to its object; a scene's tag stays a tag.
    EXPECT_EQ(field_text(pistol, "Handler", "title"), "path:Slots/Pistol/info/title");
    EXPECT_EQ(field_text(rifle, "Handler", "title"), "path:Slots/Rifle/info/title");
    EXPECT_EQ(field_text(pistol, "Handler", "badge"), "path:Slots/Pistol/Badge");
    EXPECT_EQ(field_text(rifle, "Handler", "badge"), "path:Slots/Rifle/Badge");
    EXPECT_EQ(field_text(pistol, "Handler", "self"), "path:Slots/Pistol");
    EXPECT_EQ(field_text(pistol, "Handler", "fade"), "tag:fade");
    // Null may replace a reference, while the error test below refuses a number in such a place.
    EXPECT_EQ(field_text(rifle, "Handler", "fade"), "<other>");  // set to null
    // A field the template's component does not set is added after its fields; errors
    // about it (the registry's check, the build) name the file that set it.
    const LayoutObject* title = find_layout_path(objects, "Slots/Rifle/info/title");
    EXPECT_EQ(title->components[0].fields.back().first, "overflowEllipsis");
    // Two fields of one component can come from different files, so the file is asked for by
    // field: the added one gives the scene's file, an untouched one the template's.
    EXPECT_EQ(title->components[0].file_of("overflowEllipsis"), "menu.json");
    EXPECT_EQ(title->components[0].file_of("fontSize"), "templates/slot.json");
    // Added children come after the template's.
    ASSERT_EQ(rifle->children.size(), 3u);
    // The template's info and Badge take the places 0 and 1.
    EXPECT_EQ(rifle->children[2].name, "Extra");
    // Errors in the template's objects name the template's file.
    EXPECT_EQ(pistol->components[0].file, "templates/slot.json");
}

TEST(LayoutInstance, ATemplateMayBeAnInstanceOfAnother) {
    LayoutLibrary lib;
    lib.set_include_reader(reader_of({{"templates/slot.json", kSlotTemplate}}));
    ASSERT_TRUE(lib.add_text("templates/slot.json", kSlotTemplate).ok());
    // The root is itself an instance, so a template can be built on another and change a few of
    // its fields, here the width from 460 to 600. It has no name of its own and gets that of the
    // new template, not of slot.
    auto st = lib.add_text("templates/big_slot.json", R"({"template": "big_slot",
        "root": {"template": "slot", "set": {"Sprite.width": 600}}})");
    ASSERT_TRUE(st.ok()) << st.error();
    const Layout* big = lib.find_template("big_slot");
    ASSERT_NE(big, nullptr);
    const LayoutObject& root = big->objects.front();
    EXPECT_EQ(root.name, "big_slot");
    EXPECT_EQ(field_text(&root, "Sprite", "width"), std::to_string(600.0));
    // The instance is the template's root: its paths still start below it.
    EXPECT_EQ(field_text(&root, "Handler", "title"), "path:info/title");
    EXPECT_EQ(field_text(&root, "Handler", "badge"), "path:Badge");
    // In a scene this reference became the path of the instance. Here the instance is the root,
    // whose path is empty, so nothing follows the prefix.
    EXPECT_EQ(field_text(&root, "Handler", "self"), "path:");
}

TEST(LayoutInstance, AnIncludeTakesOverridesToo) {
    LayoutLibrary lib;
    // The included root gives a position, an active flag and a text, and the including object
    // gives the same three with other values. Its own must win, even where false stands against an
    // explicit true.
    lib.set_include_reader(reader_of({{"sections/Shop.json", R"({"root": {"position": [1, 1], "active": true,
        "components": [{"type": "Label", "fields": {"text": "a"}}]}})"}}));
    auto st = lib.add_text("menu.json", R"({"scene": "S", "objects": [
        {"name": "Shop", "include": "sections/Shop.json", "position": [5, 6], "active": false, "set": {"Label.text": "b"}}]})");
    ASSERT_TRUE(st.ok()) << st.error();
    const LayoutObject& shop = lib.find_scene("S")->objects.front();
    EXPECT_EQ(shop.position, (std::array<float, 3>{5, 6, 0}));
    EXPECT_FALSE(shop.active);
    EXPECT_EQ(field_text(&shop, "Label", "text"), "b");
}

TEST(LayoutInstance, ErrorsNameTheFileTheInstanceAndTheKey) {
    // Each file beyond the slot serves one row: other.json declares a different template name than
    // its file name, loop.json contains an instance of itself, and twice.json has two components
    // of one type.
    const std::map<std::string, std::string> files = {
        {"templates/slot.json", kSlotTemplate},
        {"templates/other.json", R"({"template": "another", "root": {}})"},
        {"templates/loop.json", R"({"template": "loop", "root": {"children": [{"name": "x", "template": "loop"}]}})"},
        {"templates/twice.json", R"({"template": "twice", "root": {"components": [{"type": "Label"}, {"type": "Label"}]}})"},
    };
    // An override can change what exists or add a field to an existing component, but it cannot
    // create a component or an object. A value must also fit the kind already there: a text for
    // the width fails, and so does a number for a reference. With two Label components a key is
    // refused rather than applied to the first.
    struct Case {
        const char* instance;
        const char* expected;
    } const cases[] = {
        {R"({"name": "P", "template": "slot", "set": {"Button.onClick": []}})",
         "menu.json: object \"Slots/P\": set \"Button.onClick\": no component Button"},
        {R"({"name": "P", "template": "slot", "set": {"info/titel/Label.text": "a"}})",
         "menu.json: object \"Slots/P\": set \"info/titel/Label.text\": no object \"info/titel\" in it"},
        {R"({"name": "P", "template": "slot", "set": {"Sprite.width": "wide"}})",
         "menu.json: object \"Slots/P\": set \"Sprite.width\": a text where component Sprite has a number"},
        {R"({"name": "P", "template": "slot", "set": {"Handler.title": 3}})",
         "set \"Handler.title\": a number where component Handler has a reference"},
        {R"({"name": "P", "template": "slot", "set": {"Sprite": 1}})",
         "menu.json: object \"Slots/P\": set \"Sprite\": a key is [child path/]Component.field"},
        {R"({"name": "P", "template": "slot", "set": ["Sprite.width"]})", "object \"Slots/P\": \"set\" is an object"},
        {R"({"name": "P", "template": "slot", "sett": {}})", "menu.json: object \"Slots/P\": unknown key \"sett\""},
        {R"({"name": "P", "set": {"Sprite.width": 1}})", "object \"Slots/P\": \"set\" changes the fields"},
        {R"({"name": "P", "template": "slot", "include": "x.json"})", "takes an \"include\" or a \"template\", not both"},
        {R"({"name": "P", "template": "missing"})", "object \"Slots/P\": template \"missing\": no file templates/missing.json"},
        {R"({"name": "P", "template": "other"})", "template \"other\": templates/other.json is not the template \"other\""},
        {R"({"name": "P", "template": "../slot"})", "template \"../slot\": names a template by its name"},
        {R"({"name": "P", "template": "loop"})", "include cycle: templates/loop.json -> templates/loop.json"},
        {R"({"name": "P", "template": "twice", "set": {"Label.text": "a"}})", "two components Label: the key cannot choose one"},
        {R"({"name": "P", "template": "slot", "components": [{"type": "Label"}]})",
         "\"components\" are given both here and on the included root"},
    };
    for (const Case& c : cases) {
        LayoutLibrary lib;
        lib.set_include_reader(reader_of(files));
        // The instance is placed under Slots, so the messages must give Slots/P and not just its
        // own name. The closing characters end the children, Slots, the object list and the scene,
        // in that order.
        auto st = lib.add_text("menu.json", std::string(R"({"scene": "S", "objects": [{"name": "Slots", "children": [)") +
                                                c.instance + "]}]}");
        ASSERT_FALSE(st.ok()) << c.instance;
        EXPECT_NE(st.error().find(c.expected), std::string::npos) << st.error();
        // The rest of the scene is valid, yet one wrong instance keeps the whole scene out of the
        // library.
        EXPECT_TRUE(lib.scenes().empty());
    }
}
