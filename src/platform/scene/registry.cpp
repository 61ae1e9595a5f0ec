/*
 * Keeps the component class tables and finds them by name or by C++ type. The name map owns each
 * table and the type map only points into it, so put() has to update both together. Table
 * addresses stay fixed while the registry lives, which components and bound actions rely on.
 */
#include "platform/scene/scene.h"

namespace platform {

void ComponentRegistry::put(std::type_index type, std::unique_ptr<ComponentClass> cls) {
    auto it = by_name_.find(cls->name);
    const ComponentClass* kept;
    if (it != by_name_.end()) {
        // Components made from the old table point at it: keep the object, replace its content.
        *it->second = std::move(*cls);
        kept = it->second.get();
    } else {
        kept = cls.get();
        // Copied out first because the emplace below moves cls away.
        std::string name = cls->name;
        by_name_.emplace(std::move(name), std::move(cls));
    }
    // A type registered under two names is found by type as the latest one, while both names
    // remain.
    by_type_[type] = kept;
}

const ComponentClass* ComponentRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second.get();
}

void ComponentRegistry::for_each_class(const std::function<void(ComponentClass&)>& fn) {
    for (auto& [name, cls] : by_name_) fn(*cls);
}

const ComponentClass* ComponentRegistry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

// --- fields ---------------------------------------------------------------------------------

namespace detail {

std::string missing_component_text(const SceneObject& object, std::type_index type) {
    const ComponentClass* cls = object.runtime().registry().find(type);
    return "object \"" + object.path() + "\" has no component " + (cls ? cls->name : std::string(type.name()));
}

}  // namespace detail

}  // namespace platform
