/*
 * Checks what layouts name against the component registry, and turns action values into callables.
 * check_layouts() walks each scene and template, check_object() goes down the object tree, and
 * check_value() goes down each field value; the first error ends the walk. bind_action() makes
 * similar checks on a value whose target is already resolved, then returns a callable that looks
 * up the component again on each run.
 */
#include "platform/scene/scene_ops.h"

namespace platform {

// --- layout checks --------------------------------------------------------------------------

namespace {

// Only the three keys are tested, not their kinds, so check_value() can report a component or
// method that is not text. A map such as {x, y} is no action and is just searched for nested ones.
bool is_action(const LayoutValue& v) {
    return v.kind == LayoutValue::Kind::Map && v.map.count("target") && v.map.count("component") &&
           v.map.count("method");
}

Status check_value(const ComponentRegistry& reg, const LayoutValue& v) {
    if (is_action(v)) {
        const LayoutValue& comp = v.map.at("component");
        const LayoutValue& method = v.map.at("method");
        if (comp.kind != LayoutValue::Kind::String || method.kind != LayoutValue::Kind::String)
            return make_error("action: component and method are texts");
        const ComponentClass* cls = reg.find(comp.text);
        if (!cls) return make_error("action: unknown component \"" + comp.text + "\"");
        if (!cls->methods.count(method.text))
            return make_error("action: " + comp.text + " has no method \"" + method.text + "\"");
    }
    // Actions may sit at any depth, for example in a list of maps, so lists and maps are both
    // searched. For a scalar value both loops are empty and the result is ok.
    for (const auto& item : v.list) {
        auto st = check_value(reg, item);
        if (!st) return st;
    }
    for (const auto& [k, item] : v.map) {
        auto st = check_value(reg, item);
        if (!st) return st;
    }
    return ok_status();
}

Status check_object(const ComponentRegistry& reg, const Layout& l, const LayoutObject& o, const std::string& path) {
    for (const LayoutComponent& c : o.components) {
        const ComponentClass* cls = reg.find(c.type);
        if (!cls) return make_error(layout_error(l, c, path, "unknown component \"" + c.type + "\""));
        // A class can be registered without a create function; it is then known by name, but a
        // layout cannot carry it.
        if (!cls->create)
            return make_error(layout_error(l, c, path, "component \"" + c.type + "\" cannot be made from a layout"));
        for (const auto& [name, value] : c.fields) {
            if (!cls->fields.count(name))
                return make_error(layout_field_error(l, c, name, path, "component " + c.type + ": field \"" + name + "\": no such field"));
            auto st = check_value(reg, value);
            if (!st)
                return make_error(layout_field_error(l, c, name, path, "component " + c.type + ": field \"" + name + "\": " + st.error()));
        }
    }
    for (const LayoutObject& child : o.children) {
        // The path grows on the way down for use in error texts: child "Ok" under "Menu" becomes
        // "Menu/Ok". An empty path adds no leading slash.
        auto st = check_object(reg, l, child, path.empty() ? child.name : path + "/" + child.name);
        if (!st) return st;
    }
    return ok_status();
}

}  // namespace

Status Runtime::check_layouts() const {
    if (!layouts_) return no_layouts();
    for (const auto* list : {&layouts_->scenes(), &layouts_->templates()})
        for (const auto& l : *list)
            for (const LayoutObject& o : l->objects) {
                auto st = check_object(registry_, *l, o, o.name);
                if (!st) return st;
            }
    return ok_status();
}

// --- actions --------------------------------------------------------------------------------

Result<std::function<void()>> bind_action(const FieldValue& action) {
    if (action.kind != FieldValue::Kind::Map) return make_error("an action is {target, component, method}");
    // Returns a pointer into the action's own map, or nullptr when the key is missing or not text.
    // The lambda below outlives that map, so it captures copies of the strings.
    auto text_of = [&](const char* key) -> const std::string* {
        auto it = action.map.find(key);
        return it != action.map.end() && it->second.kind == FieldValue::Kind::String ? &it->second.text : nullptr;
    };
    auto target = action.map.find("target");
    if (target == action.map.end() || target->second.kind != FieldValue::Kind::Reference)
        return make_error("action: target is not a reference");
    SceneObject* object = target->second.object;
    if (!object) return make_error("action: target \"" + target->second.text + "\" not found");
    const std::string* comp = text_of("component");
    const std::string* method = text_of("method");
    if (!comp || !method) return make_error("action: component and method are texts");
    Runtime* rt = &object->runtime();
    const ComponentClass* cls = rt->registry().find(*comp);
    if (!cls) return make_error("action: unknown component \"" + *comp + "\"");
    if (!cls->methods.count(*method)) return make_error("action: " + *comp + " has no method \"" + *method + "\"");
    // The handle reads null once the target is destroyed, which a plain object pointer could not
    // show. The path is copied now because the warning needs it after the object is gone. rt and
    // cls are plain pointers, so the runtime and its registry must outlive the callable.
    return std::function<void()>([rt, cls, h = object->handle(), path = object->path(), comp = *comp,
                                  method = *method]() {
        SceneObject* o = h.get();
        if (!o) {
            rt->log().warn("action {}.{}: \"{}\" is destroyed", comp, method, path);
            return;
        }
        for (const auto& c : o->components()) {
            // Classes are compared by table address. That holds after a name is registered again,
            // since ComponentRegistry::put() refills the same table object. The first match on the
            // object gets the call.
            if (c->component_class() != cls) continue;
            // Looked up on each run because registering the class again may have replaced its
            // methods since the binding.
            auto fn = cls->methods.find(method);
            if (fn == cls->methods.end()) break;
            Component* target_component = c.get();
            guarded(rt->log(), target_component, method.c_str(), [&] { fn->second(*target_component); });
            return;
        }
        rt->log().warn("action {}.{}: \"{}\" has no {}", comp, method, path, comp);
    });
}

Result<std::vector<std::function<void()>>> bind_actions(const FieldValue& actions) {
    std::vector<std::function<void()>> out;
    // Null means no actions: the result is an empty list, not an error.
    if (actions.kind == FieldValue::Kind::Null) return out;
    if (actions.kind == FieldValue::Kind::Map) {
        auto one = bind_action(actions);
        if (!one) return Error{one.error()};
        out.push_back(std::move(*one));
        return out;
    }
    if (actions.kind != FieldValue::Kind::List) return make_error("expected a list of actions");
    for (const FieldValue& item : actions.list) {
        auto one = bind_action(item);
        // One bad item fails the whole list, and the callables already bound are dropped with it.
        if (!one) return Error{one.error()};
        out.push_back(std::move(*one));
    }
    return out;
}

}  // namespace platform
