// Building objects from layouts: a scene, or a template under a parent. The objects and
// components are made first, then every field and reference is set; the created and
// activated callbacks run after (SceneOps::finish_build).
#include "platform/scene/scene_ops.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Per-build state: the layout, where it goes, and its components in order for the fields.
struct SceneOps::Build {
    // Held by reference, and Made::desc points into the same layout, so the layout must outlive
    // the build.
    const Layout& layout;
    Scene& scene;
    SceneObject* top = nullptr;   // scene root, or the template instance
    SceneObject* base = nullptr;  // where the objects' paths in errors start below
    struct Made {
        const LayoutComponent* desc;
        Component* component;
        SceneObject* object;
    };
    // Filled depth first, an object's components before those of its children; set_fields walks it
    // in this order.
    std::vector<Made> made;
};

namespace {

// The path an error names for an object of a build, "Container/quality": its names from
// below the base down, made only when there is an error to tell.
std::string build_path(const SceneObject& o, const SceneObject* base) {
    // Collected from the object upwards, then joined in reverse: quality, Container becomes
    // "Container/quality". The base itself is left out, so its own path is empty.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* p = &o; p && p != base; p = p->parent()) chain.push_back(p);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path = path.empty() ? (*it)->name() : path + "/" + (*it)->name();
    return path;
}

}  // namespace

// The component's own file is named when it has one, else the layout's.
std::string layout_error(const Layout& l, const LayoutComponent& c, const std::string& path, const std::string& text) {
    return (c.file.empty() ? l.file : c.file) + ": object \"" + path + "\": " + text;
}

// Like layout_error, but the file is looked up for the single field, so fields of one component
// can be reported against different files.
std::string layout_field_error(const Layout& l, const LayoutComponent& c, const std::string& field, const std::string& path,
                               const std::string& text) {
    const std::string& file = c.file_of(field);
    return (file.empty() ? l.file : file) + ": object \"" + path + "\": " + text;
}

// Makes one object with its components, then recurses into its children. The first error stops the
// build and leaves what was made so far in place; build_scene and build_template do the cleaning
// up.
Status SceneOps::build_object(Runtime& rt, Build& b, const LayoutObject& d, SceneObject& parent, bool is_top) {
    SceneObject* o;
    // A template's root was already created by build_template, which needs it for undoing a
    // failure. build_scene passes false, so its layout objects become children of the scene root.
    if (is_top && b.top) {
        o = b.top;
    } else {
        o = &parent.create_child(d.name);
    }
    o->building_ = true;
    o->tag_ = d.tag;
    o->active_self_ = d.active;
    o->position_ = Vec3{d.position[0], d.position[1], d.position[2]};
    o->scale_ = Vec3{d.scale[0], d.scale[1], d.scale[2]};
    ++o->scene_->transform_epoch_;
    // A lambda, so that the path string is put together only on an error.
    auto path = [&] { return build_path(*o, b.base); };
    for (const LayoutComponent& cd : d.components) {
        const ComponentClass* cls = rt.registry().find(cd.type);
        if (!cls) return make_error(layout_error(b.layout, cd, path(), "unknown component \"" + cd.type + "\""));
        if (!cls->create)
            return make_error(layout_error(b.layout, cd, path(),
                                           "component \"" + cd.type + "\" cannot be made from a layout"));
        std::unique_ptr<Component> made;
        // Exceptions derived from std::exception become an ordinary error here, so the callers'
        // cleanup runs for them as well.
        try {
            made = cls->create();
        } catch (const std::exception& e) {
            return make_error(layout_error(b.layout, cd, path(), "component \"" + cd.type + "\": " + e.what()));
        }
        if (!made)
            return make_error(layout_error(b.layout, cd, path(), "component \"" + cd.type + "\" could not be made"));
        Component& c = o->add_component_instance(std::move(made), cls);
        // The object now owns the component; these plain pointers serve only until set_fields is
        // done.
        b.made.push_back(Build::Made{&cd, &c, o});
    }
    for (const LayoutObject& cd : d.children) {
        auto st = build_object(rt, b, cd, *o, false);
        if (!st) return st;
    }
    return ok_status();
}

// Finds the object a Path or Tag value names; convert calls it for those two kinds only. A success
// never carries a null pointer.
Result<SceneObject*> SceneOps::resolve(Build& b, const LayoutValue& v) {
    SceneObject* found = nullptr;
    if (v.kind == LayoutValue::Kind::Path) {
        // Paths start at the scene root or the template instance, and an empty path means that
        // object itself.
        found = v.text.empty() ? b.top : b.top->find_child(v.text);
        if (!found) return make_error("no object at path \"" + v.text + "\"");
    } else {
        if (b.layout.kind == Layout::Kind::Template) {
            // The instance's own objects first: each instance refers to its own parts.
            std::vector<SceneObject*> pre;
            collect_pre(*b.top, pre);
            // The first match wins. With two instances that each hold an object tagged "icon", the
            // second finds its own and not the first one's.
            for (SceneObject* o : pre)
                if (o->tag() == v.text) {
                    found = o;
                    break;
                }
        }
        // Scenes come straight here; a template does so only when no object of its own has the
        // tag, which lets it refer to things outside itself.
        if (!found) found = b.scene.find_by_tag(v.text);
        if (!found) return make_error("no object tagged \"" + v.text + "\"");
    }
    return found;
}

// Copies a layout value into a field value, replacing paths and tags by object pointers. Lists and
// maps recurse: a list of 1 and a path becomes a list of a Number and a Reference. One unresolved
// item fails the whole value.
Result<FieldValue> SceneOps::convert(Build& b, const LayoutValue& v) {
    FieldValue f;
    switch (v.kind) {
        case LayoutValue::Kind::Null: f.kind = FieldValue::Kind::Null; break;
        case LayoutValue::Kind::Bool:
            f.kind = FieldValue::Kind::Bool;
            f.boolean = v.boolean;
            break;
        case LayoutValue::Kind::Number:
            f.kind = FieldValue::Kind::Number;
            f.number = v.number;
            break;
        case LayoutValue::Kind::String:
            f.kind = FieldValue::Kind::String;
            f.text = v.text;
            break;
        case LayoutValue::Kind::List:
            f.kind = FieldValue::Kind::List;
            for (const auto& item : v.list) {
                auto c = convert(b, item);
                if (!c) return c;
                f.list.push_back(std::move(*c));
            }
            break;
        case LayoutValue::Kind::Map:
            f.kind = FieldValue::Kind::Map;
            for (const auto& [k, item] : v.map) {
                auto c = convert(b, item);
                if (!c) return c;
                f.map.emplace(k, std::move(*c));
            }
            break;
        case LayoutValue::Kind::Path:
        case LayoutValue::Kind::Tag: {
            auto o = resolve(b, v);
            // The error is wrapped anew because resolve returns a different Result type; the
            // recursive calls can return theirs as it is.
            if (!o) return Error{o.error()};
            f.kind = FieldValue::Kind::Reference;
            f.text = v.text;
            f.object = *o;
            break;
        }
    }
    return f;
}

// Runs after every object of the build exists, so a reference may point to one that comes later in
// the layout. It stops at the first failure, and fields set before that stay set.
Status SceneOps::set_fields(Build& b) {
    for (const Build::Made& m : b.made) {
        const ComponentClass* cls = m.component->component_class();
        for (const auto& [name, value] : m.desc->fields) {
            // A named reference: clang 14 does not let a lambda capture a structured binding.
            const std::string& field = name;
            auto where = [&] { return "component " + m.desc->type + ": field \"" + field + "\": "; };
            auto fail = [&](const std::string& text) {
                return make_error(
                    layout_field_error(b.layout, *m.desc, field, build_path(*m.object, b.base), where() + text));
            };
            // The setters come from the component's class; a field name without one is an error,
            // not something to skip.
            auto it = cls->fields.find(name);
            if (it == cls->fields.end()) return fail("no such field");
            auto fv = convert(b, value);
            if (!fv) return fail(fv.error());
            Status st = ok_status();
            // A setter can fail by returned status or by exception; both end in the same message
            // with file, object, component and field.
            try {
                st = it->second(*m.component, *fv, *m.object);
            } catch (const std::exception& e) {
                st = make_error(std::string("setter failed: ") + e.what());
            }
            if (!st) return fail(st.error());
        }
    }
    return ok_status();
}

Result<std::unique_ptr<Scene>> SceneOps::build_scene(Runtime& rt, const Layout& l) {
    auto scene = std::make_unique<Scene>(rt, l.name, l.build_index);
    SceneObject& root = scene->root();
    root.building_ = true;
    // The root is both top and base: references are resolved from it, and error paths leave it
    // out. On any early return the unique_ptr destroys the partly built scene.
    Build b{l, *scene, &root, &root, {}};
    for (const LayoutObject& d : l.objects) {
        auto st = build_object(rt, b, d, root, false);
        if (!st) return Error{st.error()};
    }
    // Called once the whole tree stands and before any setter runs, as in build_template.
    set_flags(root, true);
    auto st = set_fields(b);
    if (!st) return Error{st.error()};
    return scene;
}

// Builds one instance under the parent, which owns it; the returned pointer is only borrowed.
Result<SceneObject*> SceneOps::build_template(Runtime& rt, const Layout& l, SceneObject& parent) {
    // Checked before anything is created, so this error leaves the parent untouched.
    if (l.objects.size() != 1) return make_error(l.file + ": a template has one root object");
    const LayoutObject& d = l.objects.front();
    SceneObject& top = parent.create_child(d.name);
    top.building_ = true;
    // Top and base differ here: references start at the instance, while error paths start below
    // the parent and so include the instance's name.
    Build b{l, parent.scene(), &top, &parent, {}};
    auto st = build_object(rt, b, d, parent, true);
    if (st) {
        // A scene root starts from true, but an instance takes the parent's state in the
        // hierarchy.
        set_flags(top, parent.active_in_hierarchy_);
        st = set_fields(b);
    }
    if (!st) {
        // Nothing of it ran a callback: it goes at once, as if never made.
        retire_quietly(rt, top);
        auto it = std::find_if(parent.children_.begin(), parent.children_.end(),
                               [&top](const std::unique_ptr<SceneObject>& c) { return c.get() == &top; });
        // Ownership is moved out first, so the parent's two child lists no longer mention the
        // object when reset destroys it.
        std::unique_ptr<SceneObject> gone = std::move(*it);
        parent.children_.erase(it);
        std::erase(parent.children_view_, &top);
        gone.reset();
        return Error{st.error()};
    }
    return &top;
}

}  // namespace platform
