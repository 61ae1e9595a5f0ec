/*
 * Turns JSON scene and template files into checked Layout trees and keeps them in a LayoutLibrary.
 * Text goes through parse, where a Parser walks the JSON objects; an entry that names an include
 * or a template is read by a nested Parser through the library's IncludeReader and merged into the
 * entry. References are looked up only once the whole tree is built, and add_text then turns away
 * duplicate names and build indices before it stores the layout. The reader must be set before a
 * file with includes is added, so load_directory sets it first.
 */
#include "platform/layout/layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace platform {

namespace {

using json = nlohmann::ordered_json;  // fields are set in file order

// Errors carry the file and the object path; the path is filled in as parsing descends.
bool valid_include_name(const std::string& name) {
    // The check is on the text alone: "sections/Shop.json" passes, while "", "/a", "a//b" and
    // "../x" do not. A backslash is refused because Windows also takes it as a separator, which
    // would hide steps from the "/" split below.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // `<=` lets the loop run once more when the name ends in "/": for "a/" start becomes 2, the
    // size, the step is empty and the name is refused.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string_view step = std::string_view(name).substr(start, slash == std::string::npos ? slash : slash - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// Joins a reference path below `prefix` ("" is the prefix itself).
std::string below(const std::string& prefix, const std::string& p) {
    if (prefix.empty()) return p;
    return p.empty() ? prefix : prefix + "/" + p;
}

// Calls `f` on the value first and on its list and map items after, so `f` may change the value in
// place before the descent.
template <class F>
void for_each_value(LayoutValue& v, const F& f) {
    f(v);
    for (auto& item : v.list) for_each_value(item, f);
    for (auto& [k, item] : v.map) for_each_value(item, f);
}

// Reaches the component fields of the object and of its whole subtree. Names, tags and positions
// are not values and are not visited.
template <class F>
void for_each_value(LayoutObject& o, const F& f) {
    for (auto& c : o.components)
        for (auto& [name, value] : c.fields) for_each_value(value, f);
    for (auto& child : o.children) for_each_value(child, f);
}

// The references of a template's objects, made the references of an instance of it whose
// path is `prefix` in the including layout: a path gets the prefix; a tag that an object of
// the instance carries becomes the path to the first such object, as the runtime looks a
// template's tags up among its own objects first.
void rebase_references(LayoutObject& top, const std::string& prefix) {
    // A parent is entered before its children and emplace keeps an existing entry, so with two
    // objects of one tag the first in depth-first order wins.
    std::map<std::string, std::string> tags;  // tag -> path from the top, first in hierarchy order
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto collect = [&tags](const LayoutObject& o, const std::string& path, auto& self) -> void {
        if (!o.tag.empty()) tags.emplace(o.tag, path);
        for (const auto& c : o.children) self(c, below(path, c.name), self);
    };
    // The top object has the empty path, so a tag on the instance's root resolves to `prefix`
    // itself.
    collect(top, "", collect);
    // With prefix "UI/card", the path "body/icon" becomes "UI/card/body/icon", and a tag carried
    // by that object becomes the same path.
    for_each_value(top, [&](LayoutValue& v) {
        if (v.kind == LayoutValue::Kind::Path) {
            v.text = below(prefix, v.text);
        } else if (v.kind == LayoutValue::Kind::Tag) {
            // A tag that no object of the instance carries stays a Tag, to be looked up in the
            // layout around it.
            if (auto it = tags.find(v.text); it != tags.end()) {
                v.kind = LayoutValue::Kind::Path;
                v.text = below(prefix, it->second);
            }
        }
    });
}

// Follows first matches by name and returns a pointer into the tree, so the caller can edit the
// object. An empty path gives `o` itself, unlike find_layout_path, which gives nullptr; a "set"
// key without a child path depends on this.
LayoutObject* find_below(LayoutObject& o, std::string_view path) {
    LayoutObject* at = &o;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        LayoutObject* next = nullptr;
        for (auto& c : at->children)
            if (c.name == step) {
                next = &c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
}

// Wording for error texts about values already read; Parser::type_name does the same for raw JSON.
// Both reference kinds read alike, since "set" lets one replace the other.
const char* kind_name(LayoutValue::Kind k) {
    switch (k) {
        case LayoutValue::Kind::Null: return "null";
        case LayoutValue::Kind::Bool: return "a boolean";
        case LayoutValue::Kind::Number: return "a number";
        case LayoutValue::Kind::String: return "a text";
        case LayoutValue::Kind::List: return "a list";
        case LayoutValue::Kind::Map: return "an object";
        case LayoutValue::Kind::Path:
        case LayoutValue::Kind::Tag: return "a reference";
    }
    return "a value";
}

// Reads one file. A method that fails records the error through fail and returns false, and its
// callers return false at once, so an `out` object may be half filled after a failure and must be
// dropped. `file` is a reference, so the string it names must outlive the parser.
struct Parser {
    const std::string& file;
    std::string error;
    const IncludeReader* reader = nullptr;
    // Holds the names as the reader gets them, without the file that parse was given. A file that
    // includes itself is therefore caught one level down, when its name comes up the second time.
    std::vector<std::string> chain;  // the includes being read, outermost first
    bool included = false;           // this file was included by another
    // Where reference paths start: a scene's paths start at its root (ref_root unset); a
    // template's, and a template instance's, below its root object, whose path is ref_root.
    bool template_layout = false;
    bool ref_root_set = false;
    std::string ref_root;

    // `path` (an object's path in error texts) as a reference path of this layout.
    std::string ref_path(const std::string& path) const {
        // With ref_root "UI/card", the path "UI/card/icon" becomes "icon" and "UI/card" becomes
        // "".
        if (!ref_root_set) return path;
        if (path == ref_root) return "";
        // The "/" is part of the comparison so that a sibling such as "UI/card2" is not taken for
        // something below "UI/card".
        if (path.rfind(ref_root + "/", 0) == 0) return path.substr(ref_root.size() + 1);
        return path;
    }

    bool fail(const std::string& path, const std::string& text) {
        // The first error is kept. Returning false lets callers write `return fail(...)`.
        if (error.empty())
            error = path.empty() ? file + ": " + text : file + ": object \"" + path + "\": " + text;
        return false;
    }

    static const char* type_name(const json& j) {
        switch (j.type()) {
            case json::value_t::null: return "null";
            case json::value_t::boolean: return "a boolean";
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
            case json::value_t::number_float: return "a number";
            case json::value_t::string: return "a text";
            case json::value_t::array: return "a list";
            case json::value_t::object: return "an object";
            default: return "an unknown value";
        }
    }

    // Converts one JSON value, recursing into lists and maps. `where` is put before error texts to
    // name the component and field, or the "set" key, and is passed down unchanged, so an error
    // deep in a list still names the field.
    bool value(const json& j, LayoutValue& out, const std::string& path, const std::string& where) {
        switch (j.type()) {
            case json::value_t::null: out.kind = LayoutValue::Kind::Null; return true;
            case json::value_t::boolean:
                out.kind = LayoutValue::Kind::Bool;
                out.boolean = j.get<bool>();
                return true;
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
            case json::value_t::number_float:
                out.kind = LayoutValue::Kind::Number;
                out.number = j.get<double>();
                if (!std::isfinite(out.number)) return fail(path, where + "number out of range");
                return true;
            case json::value_t::string:
                out.kind = LayoutValue::Kind::String;
                out.text = j.get<std::string>();
                return true;
            case json::value_t::array:
                out.kind = LayoutValue::Kind::List;
                for (const auto& item : j) {
                    LayoutValue v;
                    if (!value(item, v, path, where)) return false;
                    out.list.push_back(std::move(v));
                }
                return true;
            case json::value_t::object: {
                // An object with either key is taken as a reference, so a plain map field cannot
                // have a key named "ref" or "ref_tag".
                const bool ref = j.contains("ref"), ref_tag = j.contains("ref_tag");
                if (ref || ref_tag) {
                    if (j.size() != 1) return fail(path, where + "a reference has exactly one key, \"ref\" or \"ref_tag\"");
                    const json& target = ref ? j.at("ref") : j.at("ref_tag");
                    if (!target.is_string()) return fail(path, where + "a reference names its target by a text");
                    out.kind = ref ? LayoutValue::Kind::Path : LayoutValue::Kind::Tag;
                    out.text = target.get<std::string>();
                    // An empty path is allowed, as it means the object that paths start from. An
                    // empty tag would match objects that have no tag, so it is refused.
                    if (!ref && out.text.empty()) return fail(path, where + "empty tag in reference");
                    return true;
                }
                out.kind = LayoutValue::Kind::Map;
                for (const auto& [k, item] : j.items()) {
                    LayoutValue v;
                    if (!value(item, v, path, where)) return false;
                    out.map.emplace(k, std::move(v));
                }
                return true;
            }
            default: return fail(path, where + "value of unknown type");
        }
    }

    // Two numbers leave z at `default_z`: "scale": [2, 3] gives {2, 3, 1}, and "position": [2, 3]
    // gives {2, 3, 0}.
    bool vec3(const json& j, std::array<float, 3>& out, float default_z, const std::string& path, const char* key) {
        if (!j.is_array() || j.size() < 2 || j.size() > 3)
            return fail(path, std::string(key) + ": expected [x, y] or [x, y, z], got " + type_name(j));
        out[2] = default_z;
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return fail(path, std::string(key) + ": expected numbers, got " + type_name(j[i]));
            double v = j[i].get<double>();
            if (!std::isfinite(v)) return fail(path, std::string(key) + ": number out of range");
            out[i] = static_cast<float>(v);
        }
        return true;
    }

    bool component(const json& j, LayoutComponent& out, const std::string& path) {
        if (!j.is_object()) return fail(path, std::string("a component is an object, got ") + type_name(j));
        // Unknown keys are errors rather than ignored, so a misspelt "fields" does not silently
        // leave a component without its values.
        for (const auto& [k, v] : j.items())
            if (k != "type" && k != "fields" && k != "comment")
                return fail(path, "component: unknown key \"" + k + "\"");
        if (!j.contains("type") || !j.at("type").is_string() || j.at("type").get<std::string>().empty())
            return fail(path, "component without a \"type\" text");
        out.type = j.at("type").get<std::string>();
        // Set only for included files; an empty name makes check_references fall back to the
        // layout's own file.
        if (included) out.file = file;
        if (j.contains("fields")) {
            const json& f = j.at("fields");
            if (!f.is_object()) return fail(path, "component " + out.type + ": \"fields\" is an object");
            for (const auto& [name, v] : f.items()) {
                LayoutValue lv;
                if (!value(v, lv, path, "component " + out.type + ": field \"" + name + "\": ")) return false;
                // A vector of pairs keeps the written order, which the ordered JSON type preserved
                // up to here.
                out.fields.emplace_back(name, std::move(lv));
            }
        }
        return true;
    }

    // `set_keys`, when given, receives the keys the entry set (its included file's too).
    bool object(const json& j, LayoutObject& out, const std::string& parent_path, const std::string* default_name,
                std::set<std::string>* set_keys = nullptr) {
        if (!j.is_object())
            return fail(parent_path, std::string("an object entry is a JSON object, got ") + type_name(j));
        // The name is read before the other keys, wherever it stands in the entry, because error
        // texts and the children's paths need it. Without one, `default_name` is used: the
        // template's name for a template root, the including entry's name for an included root.
        if (j.contains("name")) {
            if (!j.at("name").is_string()) return fail(parent_path, "object \"name\" is a text");
            out.name = j.at("name").get<std::string>();
        } else if (default_name) {
            out.name = *default_name;
        }
        if (out.name.empty()) return fail(parent_path, "object without a name");
        // "/" separates the steps of a path, so a name containing it could never be reached by a
        // reference.
        if (out.name.find('/') != std::string::npos)
            return fail(parent_path, "object name \"" + out.name + "\" contains \"/\"");
        const std::string path = parent_path.empty() ? out.name : parent_path + "/" + out.name;
        // The first object read in a template file is its root, and its path is fixed here before
        // any child or include needs it. Parsers for included files and instances are usually
        // handed the root already and skip this.
        if (template_layout && !ref_root_set) {  // the template's root
            ref_root = path;
            ref_root_set = true;
        }
        // Records which keys were written, not their values. include needs this to tell an
        // explicit "active": true from the default, since only the written one replaces the
        // included root's value.
        std::set<std::string> own;
        for (const auto& [k, v] : j.items()) {
            // "name" was handled above; "include", "template" and "set" wait until the loop is
            // done, because they work on the finished entry.
            if (k == "name" || k == "comment" || k == "include" || k == "template" || k == "set") continue;
            own.insert(k);
            if (k == "tag") {
                if (!v.is_string()) return fail(path, "\"tag\" is a text");
                out.tag = v.get<std::string>();
            } else if (k == "active") {
                if (!v.is_boolean()) return fail(path, "\"active\" is true or false");
                out.active = v.get<bool>();
            } else if (k == "position") {
                if (!vec3(v, out.position, 0, path, "position")) return false;
            } else if (k == "scale") {
                if (!vec3(v, out.scale, 1, path, "scale")) return false;
            } else if (k == "components") {
                if (!v.is_array()) return fail(path, "\"components\" is a list");
                for (const auto& c : v) {
                    LayoutComponent lc;
                    if (!component(c, lc, path)) return false;
                    out.components.push_back(std::move(lc));
                }
            } else if (k == "children") {
                if (!v.is_array()) return fail(path, "\"children\" is a list");
                for (const auto& c : v) {
                    LayoutObject lo;
                    // A child gets no default name, so it must state its own even when it comes
                    // from an include or a template.
                    if (!object(c, lo, path, nullptr)) return false;
                    out.children.push_back(std::move(lo));
                }
            } else {
                return fail(path, "unknown key \"" + k + "\"");
            }
        }
        const bool include_key = j.contains("include"), template_key = j.contains("template");
        if (include_key && template_key) return fail(path, "an object takes an \"include\" or a \"template\", not both");
        if (j.contains("set") && !include_key && !template_key)
            return fail(path, "\"set\" changes the fields of an included file or a template instance: "
                              "it goes with \"include\" or \"template\"");
        // Runs after the loop since merging needs the full set of the entry's own keys and
        // children, whatever order they were written in.
        if (include_key && !include(j.at("include"), out, parent_path, path, own, false)) return false;
        if (template_key && !include(j.at("template"), out, parent_path, path, own, true)) return false;
        // "set" comes after the merge so that its keys can reach the objects just brought in. Its
        // references are also added after the instance's were rebased, so they are read from the
        // including layout's starting point and get no prefix.
        if (j.contains("set") && !overrides(j.at("set"), out, path)) return false;
        // After an include, `own` also holds the included root's keys, so a chain of includes
        // passes them up to the outermost entry.
        if (set_keys) *set_keys = std::move(own);
        return true;
    }

    // "set": {"[child path/]Component.field": value, ...}, applied to the included or
    // instanced objects (and the entry's own): each names a component of that type; a field
    // the component sets takes a value of the same kind, in its place; another field is added
    // after its fields (the registry's check finds one the class does not have).
    bool overrides(const json& v, LayoutObject& out, const std::string& path) {
        if (!v.is_object()) return fail(path, "\"set\" is an object of \"[child path/]Component.field\": value");
        for (const auto& [key, item] : v.items()) {
            const std::string where = "set \"" + key + "\": ";
            // "panel/label/Text.color" splits into the path "panel/label", the type "Text" and the
            // field "color". Only the last "/" splits off the path, and only the first "." after
            // it ends the type, so "Text.a.b" names the field "a.b".
            const std::size_t slash = key.rfind('/');
            const std::string at = slash == std::string::npos ? "" : key.substr(0, slash);
            const std::string tail = slash == std::string::npos ? key : key.substr(slash + 1);
            const std::size_t dot = tail.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == tail.size())
                return fail(path, where + "a key is [child path/]Component.field");
            const std::string type = tail.substr(0, dot), field = tail.substr(dot + 1);
            LayoutObject* target = find_below(out, at);
            if (!target) return fail(path, where + "no object \"" + at + "\" in it");
            const std::string on = at.empty() ? "" : " at \"" + at + "\"";
            LayoutComponent* component = nullptr;
            // The loop goes on after a match to find a second component of the same type, which
            // would make the key ambiguous.
            for (auto& c : target->components) {
                if (c.type != type) continue;
                if (component) return fail(path, where + "two components " + type + on + ": the key cannot choose one");
                component = &c;
            }
            if (!component) return fail(path, where + "no component " + type + on);
            auto field_it = std::find_if(component->fields.begin(), component->fields.end(),
                                         [&](const auto& f) { return f.first == field; });
            LayoutValue value_read;
            if (!value(item, value_read, path, where)) return false;
            // When a template's own "set" and the entry that instances it both give a field, the
            // outer one is applied later, so both the value and the file named in errors are the
            // outer ones.
            component->set_by[field] = file;
            if (field_it == component->fields.end()) {
                // Appending may move the vector's storage and invalidate `field_it`, so the loop
                // goes straight to the next key.
                component->fields.emplace_back(field, std::move(value_read));
                continue;
            }
            const LayoutValue& was = field_it->second;
            // Null fits on either side, so a field can be cleared or a null one given a value. A
            // path and a tag may replace each other; this matters because rebasing may already
            // have turned the template's tag into a path.
            const bool same = was.kind == value_read.kind || was.kind == LayoutValue::Kind::Null ||
                              value_read.kind == LayoutValue::Kind::Null ||
                              (was.is_reference() && value_read.is_reference());
            if (!same)
                return fail(path, where + std::string(kind_name(value_read.kind)) + " where component " + type + on +
                                      " has " + kind_name(was.kind));
            field_it->second = std::move(value_read);
        }
        return true;
    }

    // Reads the included file's root (`instance`: the root of the template the value names)
    // into `out`. The entry's own tag, active flag, position and scale replace the root's;
    // components come from one side only; children add up (the root's first), no name twice.
    bool include(const json& v, LayoutObject& out, const std::string& parent_path, const std::string& path,
                 std::set<std::string>& own, bool instance) {
        if (!v.is_string())
            return fail(path, instance ? "\"template\" names a template by a text" : "\"include\" names a file by a text");
        const std::string given = v.get<std::string>();
        // A template named "Card" is read from "templates/Card.json". The name may hold no
        // separators, so templates come directly from that folder, while an include may name
        // subfolders.
        const std::string name = instance ? "templates/" + given + ".json" : given;
        const std::string where = (instance ? "template \"" : "include \"") + given + "\": ";
        if (instance ? given.empty() || given.find_first_of("/\\") != std::string::npos || !valid_include_name(name)
                     : !valid_include_name(name))
            return fail(path, instance ? where + "names a template by its name (the file templates/<name>.json)"
                                       : where + "names a file inside the layout folder, without \".\" or \"..\" steps");
        // If a.json includes b.json and that includes a.json again, the text reads "a.json ->
        // b.json -> a.json". Without this check the recursion would not end.
        if (auto open = std::find(chain.begin(), chain.end(), name); open != chain.end()) {
            std::string cycle;
            for (auto it = open; it != chain.end(); ++it) cycle += *it + " -> ";
            return fail(path, "include cycle: " + cycle + name);
        }
        // Covers both a missing pointer and an empty std::function, which is what a library
        // without a reader passes.
        if (!reader || !*reader) return fail(path, where + "no layout folder to read it from");
        auto text = (*reader)(name);
        if (!text) return fail(path, where + text.error());
        // The values follow the order in which Parser declares its fields, so a new field there
        // must be matched here and in parse. `sub.file` refers into `text`, which lives until this
        // method returns. `chain` is copied, so two siblings may include the same file without it
        // counting as a cycle.
        Parser sub{text->file, {}, reader, chain, true, false, false, {}};
        sub.chain.push_back(name);
        if (instance) {
            // The template's references start at its root, which is this entry.
            sub.template_layout = true;
            sub.ref_root = path;
            sub.ref_root_set = true;
        } else {
            // A plain include shares the including file's starting point, so its paths read as if
            // they were written in place and need no rebasing.
            sub.template_layout = template_layout;
            sub.ref_root = ref_root;
            sub.ref_root_set = ref_root_set;
        }
        json j;
        try {
            j = json::parse(text->text.begin(), text->text.end());
        } catch (const json::parse_error& e) {
            return fail(path, where + text->file + " is not valid JSON: " + e.what());
        }
        if (!j.is_object() || !j.contains("root"))
            return fail(path, where + text->file + " holds one JSON object with a \"root\" object");
        // "template" is accepted only for an instance, so a template file cannot be pulled in
        // through "include".
        for (const auto& [k, item] : j.items())
            if (k != "root" && k != "comment" && !(instance && k == "template"))
                return fail(path, where + text->file + ": unknown key \"" + k + "\"");
        // The name inside the file must equal the name asked for, so a renamed or copied file is
        // caught.
        if (instance && (!j.contains("template") || j.at("template") != given))
            return fail(path, where + text->file + " is not the template \"" + given + "\"");
        // A copy, because the name may be erased from it. Without the name, the root takes the
        // entry's name as its default.
        json root_entry = j.at("root");
        if (instance && root_entry.is_object()) root_entry.erase("name");  // the instance is named by its entry
        LayoutObject root;
        std::set<std::string> theirs;
        // Gets `parent_path` rather than `path`: the root has the entry's name, so it arrives at
        // the entry's own path instead of one level below it.
        if (!sub.object(root_entry, root, parent_path, &out.name, &theirs)) {
            // Copied as it is, because the nested parser's text already names its own file and
            // object.
            error = sub.error;
            return false;
        }
        if (root.name != out.name)
            return fail(path, where + "the included root is named \"" + root.name + "\"");
        if (theirs.count("components") && own.count("components"))
            return fail(path, where + "\"components\" are given both here and on the included root");
        // Paths take the first child of a given name, so a name on both sides would hide the
        // entry's own child behind the included one.
        for (const LayoutObject& child : root.children)
            for (const LayoutObject& mine : out.children)
                if (mine.name == child.name)
                    return fail(path, where + "child \"" + child.name + "\" is given both here and in the included file");
        // Must run before the merge, while `root` holds only the instance's objects. The entry's
        // own children and components already use the including layout's paths and would otherwise
        // get the prefix a second time. Nested instances add one prefix per level: "x" becomes
        // "icon/x" in the outer template, then "UI/card/icon/x" in the scene.
        if (instance) rebase_references(root, ref_path(path));
        // The included value counts only if its file wrote the key and the entry did not; if
        // neither did, the default in `out` stands.
        if (theirs.count("tag") && !own.count("tag")) out.tag = root.tag;
        if (theirs.count("active") && !own.count("active")) out.active = root.active;
        if (theirs.count("position") && !own.count("position")) out.position = root.position;
        if (theirs.count("scale") && !own.count("scale")) out.scale = root.scale;
        if (theirs.count("components")) out.components = std::move(root.components);
        // The included children come first, then the including entry's own.
        for (LayoutObject& mine : out.children) root.children.push_back(std::move(mine));
        out.children = std::move(root.children);
        // Lets the next includer up see these keys as set by this entry.
        own.insert(theirs.begin(), theirs.end());
        return true;
    }
};

// Depth-first search of the objects and what is below them. `tag` is not empty here, since an
// empty tag reference fails while parsing.
bool has_tag(const std::vector<LayoutObject>& objects, const std::string& tag) {
    for (const auto& o : objects)
        if (o.tag == tag || has_tag(o.children, tag)) return true;
    return false;
}

// References by path must resolve inside the layout; by tag too for scenes (a template's
// tag may name an object of the scene it is instantiated into).
Status check_references(const Layout& l) {
    // A template's paths start below its root, so the lookup starts at the root's children.
    // front() relies on parse having stored exactly one root object.
    const std::vector<LayoutObject>& roots =
        l.kind == Layout::Kind::Scene ? l.objects : l.objects.front().children;
    std::string error;
    // Checks the value and then its items, since a reference may sit inside a list or a map. An
    // empty path needs no lookup. The message goes into `error`, and walk adds the file, object
    // and field.
    auto check_value = [&](const LayoutValue& v, auto& self) -> bool {
        if (v.kind == LayoutValue::Kind::Path && !v.text.empty() && !find_layout_path(roots, v.text)) {
            error = "no object at path \"" + v.text + "\"";
            return false;
        }
        if (v.kind == LayoutValue::Kind::Tag && l.kind == Layout::Kind::Scene && !has_tag(l.objects, v.text)) {
            error = "no object tagged \"" + v.text + "\"";
            return false;
        }
        for (const auto& item : v.list)
            if (!self(item, self)) return false;
        for (const auto& [k, item] : v.map)
            if (!self(item, self)) return false;
        return true;
    };
    // The path here starts with the top object's name, also in templates, so error texts show the
    // full path even where references leave the root out.
    auto walk = [&](const LayoutObject& o, const std::string& path, auto& self) -> Status {
        for (const auto& c : o.components)
            for (const auto& [name, value] : c.fields)
                if (!check_value(value, check_value))
                    return make_error((c.file_of(name).empty() ? l.file : c.file_of(name)) + ": object \"" + path +
                                      "\": component " + c.type + ": field \"" + name + "\": " + error);
        for (const auto& child : o.children) {
            auto st = self(child, path + "/" + child.name, self);
            if (!st) return st;
        }
        return ok_status();
    };
    for (const auto& o : l.objects) {
        auto st = walk(o, o.name, walk);
        if (!st) return st;
    }
    return ok_status();
}

// Binary mode keeps the bytes as stored. An empty file gives an empty string and not an error
// here; it then fails as JSON.
Result<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return make_error(path + ": read error");
    return text.str();
}

Result<std::unique_ptr<Layout>> parse(const std::string& file, std::string_view text, const IncludeReader& reader) {
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // A parse error, and also a number beyond the range of a double (an out-of-range error).
        return make_error(file + ": not valid JSON: " + e.what());
    }
    Parser p{file, {}, &reader, {}, false, false, false, {}};
    if (!j.is_object()) return make_error(file + ": the file holds one JSON object");
    auto layout = std::make_unique<Layout>();
    layout->file = file;
    const bool scene = j.contains("scene"), tmpl = j.contains("template");
    // The two flags are equal when both keys are present and when neither is, so one test refuses
    // both cases.
    if (scene == tmpl) return make_error(file + ": the file names either a \"scene\" or a \"template\"");
    const json& name = scene ? j.at("scene") : j.at("template");
    if (!name.is_string() || name.get<std::string>().empty())
        return make_error(file + ": the " + (scene ? "scene" : "template") + " name is a text");
    layout->name = name.get<std::string>();
    if (scene) {
        layout->kind = Layout::Kind::Scene;
        for (const auto& [k, v] : j.items())
            if (k != "scene" && k != "build_index" && k != "objects" && k != "comment")
                return make_error(file + ": unknown key \"" + k + "\"");
        if (j.contains("build_index")) {
            const json& bi = j.at("build_index");
            // Accepts 0 to 1000000; 2.0 is a float in JSON terms and is refused. The range is
            // tested before the cast to int, and without the key the index stays -1.
            if (!bi.is_number_integer() || bi.get<long long>() < 0 || bi.get<long long>() > 1000000)
                return make_error(file + ": \"build_index\" is a whole number from 0");
            layout->build_index = static_cast<int>(bi.get<long long>());
        }
        if (j.contains("objects")) {
            const json& objs = j.at("objects");
            if (!objs.is_array()) return make_error(file + ": \"objects\" is a list");
            for (const auto& o : objs) {
                LayoutObject lo;
                if (!p.object(o, lo, "", nullptr)) return make_error(p.error);
                layout->objects.push_back(std::move(lo));
            }
        }
    } else {
        layout->kind = Layout::Kind::Template;
        // Has to be set before object runs, since that is where the root's path is recorded as the
        // start of references.
        p.template_layout = true;
        for (const auto& [k, v] : j.items())
            if (k != "template" && k != "root" && k != "comment")
                return make_error(file + ": unknown key \"" + k + "\"");
        if (!j.contains("root")) return make_error(file + ": a template has a \"root\" object");
        LayoutObject lo;
        if (!p.object(j.at("root"), lo, "", &layout->name)) return make_error(p.error);
        layout->objects.push_back(std::move(lo));
    }
    // Done last because a reference may name an object that comes later in the file or from an
    // include.
    auto st = check_references(*layout);
    if (!st) return Error{st.error()};
    return layout;
}

}  // namespace

const LayoutObject* find_layout_path(const std::vector<LayoutObject>& roots, std::string_view path) {
    if (path.empty()) return nullptr;
    const std::vector<LayoutObject>* level = &roots;
    const LayoutObject* found = nullptr;
    while (true) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        found = nullptr;
        // Takes the first match and does not go back: with two siblings "a" of which only the
        // second has a child "b", "a/b" gives nullptr.
        for (const auto& o : *level)
            if (o.name == step) {
                found = &o;
                break;
            }
        if (!found) return nullptr;
        if (slash == std::string_view::npos) return found;
        level = &found->children;
        path.remove_prefix(slash + 1);
    }
}

std::string join_layout_path(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        // The separator goes in only once there is text before it, so the path does not start with
        // "/".
        if (!out.empty()) out += '/';
        out += n;
    }
    return out;
}

// Names are compared within one kind, so a scene and a template may share a name. The tests come
// before the push_back, which leaves the library unchanged on failure.
Status LayoutLibrary::add_text(const std::string& file, std::string_view text) {
    auto parsed = parse(file, text, include_reader_);
    if (!parsed) return Error{parsed.error()};
    std::unique_ptr<Layout>& l = *parsed;
    if (l->kind == Layout::Kind::Scene) {
        if (const Layout* other = find_scene(l->name))
            return make_error(file + ": scene \"" + l->name + "\" is already defined in " + other->file);
        // -1 means no build index, and any number of scenes may go without one.
        if (l->build_index >= 0)
            if (const Layout* other = find_scene(l->build_index))
                return make_error(file + ": build index " + std::to_string(l->build_index) + " is already taken by " +
                                  other->file);
        // The layout stays on the heap behind its unique_ptr, so pointers from the find methods
        // remain valid when the vector grows.
        scenes_.push_back(std::move(l));
    } else {
        if (const Layout* other = find_template(l->name))
            return make_error(file + ": template \"" + l->name + "\" is already defined in " + other->file);
        templates_.push_back(std::move(l));
    }
    return ok_status();
}

// The path becomes the layout's `file`, which load_directory compares afterwards.
Status LayoutLibrary::add_file(const std::string& path) {
    auto text = read_text(path);
    if (!text) return Error{text.error()};
    return add_text(path, *text);
}

Result<std::shared_ptr<LayoutLibrary>> LayoutLibrary::load_directory(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return make_error(dir + ": not a layout folder");
    auto lib = std::make_shared<LayoutLibrary>();
    // `dir` is captured by value because the reader is kept in the library and is called after
    // this function has returned.
    lib->set_include_reader([dir](const std::string& name) -> Result<IncludedText> {
        std::string path = (fs::path(dir) / name).string();
        auto text = read_text(path);
        if (!text) return Error{text.error()};
        return IncludedText{path, std::move(*text)};
    });
    // Scenes can be read before templates, because an instance reads its template's file through
    // the reader and does not look in templates_.
    for (const char* sub : {"scenes", "templates"}) {
        fs::path folder = fs::path(dir) / sub;
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> files;
        // Only files directly in the folder are taken; sections in other folders are read when an
        // include names them.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
        if (ec) return make_error(folder.string() + ": " + ec.message());
        // Directory order is not specified. Sorting fixes the order of scenes() and templates(),
        // and which of two files with the same name is reported as the duplicate.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            auto st = lib->add_file(f.string());
            if (!st) return Error{st.error()};
            // add_file chooses the list by the file's content. If the last entry of this folder's
            // list is not the file just added, it went into the other list, so it is in the wrong
            // folder and the load fails.
            const auto& list = std::string(sub) == "scenes" ? lib->scenes_ : lib->templates_;
            if (list.empty() || list.back()->file != f.string())
                return make_error(f.string() + ": a " + (std::string(sub) == "scenes" ? "template" : "scene") +
                                  " file in " + sub + "/");
        }
    }
    return lib;
}

const Layout* LayoutLibrary::find_scene(std::string_view name) const {
    for (const auto& l : scenes_)
        if (l->name == name) return l.get();
    return nullptr;
}

const Layout* LayoutLibrary::find_scene(int build_index) const {
    // Scenes without an index hold -1, so without this test a search for -1 would return the first
    // of them.
    if (build_index < 0) return nullptr;
    for (const auto& l : scenes_)
        if (l->build_index == build_index) return l.get();
    return nullptr;
}

// The returned pointer belongs to the library and is valid as long as the library lives; nullptr
// means there is no such template.
const Layout* LayoutLibrary::find_template(std::string_view name) const {
    for (const auto& l : templates_)
        if (l->name == name) return l.get();
    return nullptr;
}

}  // namespace platform
