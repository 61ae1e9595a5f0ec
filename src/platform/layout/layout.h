#pragma once
// Layout files: scenes and templates as data (the format is described in layout/README.md).
//
// A LayoutLibrary holds parsed, checked descriptions; the scene runtime builds objects from
// them (platform/scene). Reading is all or nothing: a file with any error adds nothing, and
// load_directory returns no library when any file fails.
//
//   auto lib = LayoutLibrary::load_directory(source_dir + "/layout");
//   if (!lib) { log.error("{}", lib.error()); return; }
//   runtime.set_layouts(*lib);
//
// An object may take its fields and children from another file ("include"); the included
// objects become part of the layout as if written in place.
//
// What is checked here: the JSON syntax, the shape of every object (known keys, a name,
// positions of three numbers, ...), component entries, and references by path or tag that
// must resolve inside the layout. Component class, field and method names are checked
// against the registry by the runtime (Runtime::check_layouts, and again at build).

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace platform {

// A field value as written in a layout, references not yet resolved.
struct LayoutValue {
    enum class Kind { Null, Bool, Number, String, List, Map, Path, Tag };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                        // String; Path: the child path; Tag: the tag
    std::vector<LayoutValue> list;           // List
    std::map<std::string, LayoutValue> map;  // Map

    bool is_reference() const { return kind == Kind::Path || kind == Kind::Tag; }
};

struct LayoutComponent {
    std::string type;
    // The included file the component was written in; empty when it is the layout's own.
    // Error texts name this file.
    std::string file;
    // In file order: fields are set in the order they are written.
    std::vector<std::pair<std::string, LayoutValue>> fields;
    // Fields an instance's "set" gave, by name: the file it is written in (error texts about
    // the field name it rather than `file`).
    std::map<std::string, std::string> set_by;

    // The file error texts about `field` name ("" for the layout's own).
    const std::string& file_of(const std::string& field) const {
        auto it = set_by.find(field);
        return it == set_by.end() ? file : it->second;
    }
};

struct LayoutObject {
    std::string name;
    std::string tag;
    bool active = true;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    std::vector<LayoutComponent> components;
    std::vector<LayoutObject> children;
};

// One file: a scene (its top-level objects go under the scene's root) or a template (one
// root object, instantiated as a child of some object).
struct Layout {
    enum class Kind { Scene, Template };
    Kind kind = Kind::Scene;
    std::string name;
    int build_index = -1;  // scenes only
    std::string file;      // as given to the loader; used in error texts
    // Scene: the top-level objects. Template: exactly one, the root.
    std::vector<LayoutObject> objects;
};

// The text of an included file, by the name an "include" key gives ("sections/Shop.json"),
// and the file name error texts use for it.
struct IncludedText {
    std::string file;
    std::string text;
};
using IncludeReader = std::function<Result<IncludedText>(const std::string& name)>;

class LayoutLibrary {
public:
    // Reads <dir>/scenes/*.json and <dir>/templates/*.json (a missing folder is empty);
    // "include" keys name files under <dir>.
    static Result<std::shared_ptr<LayoutLibrary>> load_directory(const std::string& dir);

    // Where "include" keys of files added later are read from. Without a reader, a file
    // with an include fails to add.
    void set_include_reader(IncludeReader reader) { include_reader_ = std::move(reader); }

    // Parses one scene or template file and adds it. On any error nothing is added; the
    // error text starts with `file` and names the object path and field at fault.
    Status add_text(const std::string& file, std::string_view text);
    Status add_file(const std::string& path);

    const Layout* find_scene(std::string_view name) const;
    const Layout* find_scene(int build_index) const;
    const Layout* find_template(std::string_view name) const;

    const std::vector<std::unique_ptr<Layout>>& scenes() const { return scenes_; }
    const std::vector<std::unique_ptr<Layout>>& templates() const { return templates_; }

private:
    IncludeReader include_reader_;
    std::vector<std::unique_ptr<Layout>> scenes_;
    std::vector<std::unique_ptr<Layout>> templates_;
};

// "a/b/c" resolved in a layout by first match at each step, from `roots` (a scene's
// top-level objects, or a template's root object's children). Empty path: nullptr.
const LayoutObject* find_layout_path(const std::vector<LayoutObject>& roots, std::string_view path);

// Path of names from the layout's root for error texts ("UI Root/panel/label").
std::string join_layout_path(const std::vector<std::string>& names);

}  // namespace platform
