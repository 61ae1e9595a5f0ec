#pragma once
// The registry of component classes: how each is made, the fields a layout may set, the
// methods callable by name, and its layout contract. Include platform/scene/scene.h.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/result.h"
#include "platform/scene/field_values.h"

namespace platform {

class SceneObject;
class Scene;
class Runtime;
class Component;
struct Services;
struct SceneOps;  // the runtime's own tree operations (scene_ops.h)

// Vec3, Color and FieldValue (what a layout gives a field) and their readers: field_values.h.

// What a component class looks up in the scene it is built into (its layout contract),
// stated beside the class as a short static list:
//
//   class ErrorsHandler : public platform::Component {
//   public:
//       static inline const platform::LayoutNeeds layout_needs = {
//           platform::needs::child<platform::ui::Label>("Label"),      // a child path from its object
//           platform::needs::tagged<platform::ui::Label>("balance"),   // the first object with a tag
//           platform::needs::named("Container"),                       // the first object of a name
//           platform::needs::tagged<platform::ui::Widget>("fade", "Sprite"),  // a path below a tagged one
//           platform::needs::self<GetSettings>(),                      // on its own object
//       };
//
// ComponentRegistry::add<T> takes T::layout_needs into the class table; the game's tests
// check every registered class against every scene and template that carries it
// (testing::Harness::unmet_needs).
struct LayoutNeed {
    enum class Find { Tag, Name, Child, Self };
    Find find = Find::Self;
    std::string where;  // Tag: the tag; Name: the name; Child: the path from the component's object
    std::string path;   // Tag and Name: a child path below the object found ("": the object itself)
    const std::type_info* type = nullptr;   // the component expected there; nullptr: the object alone
    bool (*has)(SceneObject&) = nullptr;    // whether the object carries it
};
using LayoutNeeds = std::vector<LayoutNeed>;

// The per-class table: how to make the component, the fields a layout may set, and the
// methods callable by name (button actions in layouts, delayed invocation). Checked when a
// layout loads: a layout naming a class, field or method that does not exist fails to load.
struct ComponentClass {
    std::string name;
    LayoutNeeds needs;  // the class's layout contract (T::layout_needs)
    std::function<std::unique_ptr<Component>()> create;
    // Sets a field from a layout value; returns an error text on a malformed value.
    std::map<std::string, std::function<Status(Component&, const FieldValue&, SceneObject& context)>> fields;
    std::map<std::string, std::function<void(Component&)>> methods;
};

class ComponentRegistry {
public:
    // Registers T under `name` and returns a builder to add fields and methods:
    //   registry.add<ErrorsHandler>("ErrorsHandler")
    //       .method("HideErrorNotification", &ErrorsHandler::HideErrorNotification)
    //       .field("errorNotification", &ErrorsHandler::errorNotification);
    // Field member types understood: bool, int, float, double, std::string, Vec3, Color,
    // SceneObject*, std::vector<SceneObject*>, std::vector<std::string>, and a pointer to a
    // component class (the referenced object's component of that class; an error when it
    // has none); anything else through .field(name, [](T&, const FieldValue&) -> Status {...}).
    // Registering a name again replaces its table in place (existing components keep it).
    template <class T>
    class Builder {
    public:
        template <class M>
        Builder& field(std::string name, M T::*member);
        Builder& field(std::string name, std::function<Status(T&, const FieldValue&)> setter);
        Builder& method(std::string name, void (T::*fn)());

    private:
        friend class ComponentRegistry;
        explicit Builder(ComponentClass& cls) : cls_(&cls) {}
        ComponentClass* cls_;
    };
    template <class T>
    Builder<T> add(std::string name);

    const ComponentClass* find(std::string_view name) const;
    const ComponentClass* find(std::type_index type) const;
    // Every class, in name order, to change in place (a test tool wraps the field setters to
    // record what each component is given).
    void for_each_class(const std::function<void(ComponentClass&)>& fn);

private:
    std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>> by_name_;
    std::map<std::type_index, const ComponentClass*> by_type_;
    void put(std::type_index type, std::unique_ptr<ComponentClass> cls);
    template <class T>
    friend class Builder;
};

}  // namespace platform
