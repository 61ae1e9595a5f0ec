/*
 * Binds C++ types to the untyped tables the runtime works with. Builder's field() and method()
 * wrap member pointers in closures stored by name in a ComponentClass. When a field closure for a
 * data member runs, it casts the Component back to T and passes the member to the assign_field
 * overload for its type, which writes only after the FieldValue was read successfully. Lookup of
 * components on objects goes by dynamic_cast, so asking for a base class also finds derived
 * components. The needs functions pack a way to find an object and an optional component type into
 * a LayoutNeed.
 */
#pragma once
// Templates of registry.h, component.h and scene_object.h: the registry builder, typed field
// setters, component access.
// Included at the end of scene_object.h; not for direct use.

#include <limits>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace platform {

namespace detail {

// A layout value assigned to a typed member; the errors are the readers' (field_values.h).
template <class T, class U>
Status store(T& out, Result<U> read) {
    // A failed read leaves the member untouched, so it keeps the value its constructor gave it.
    if (!read) return Error{read.error()};
    // The cast lets one reader serve several member types: number() feeds both the float and the
    // double overload.
    out = static_cast<T>(std::move(*read));
    return ok_status();
}
// A non-const reference binds only to its exact type. An unsigned or long member therefore matches
// none of these overloads and stops at the static_assert in assign_member instead of being
// converted silently.
inline Status assign_field(bool& out, const FieldValue& v) { return store(out, field_values::boolean(v)); }
inline Status assign_field(int& out, const FieldValue& v) { return store(out, field_values::integer(v)); }
inline Status assign_field(float& out, const FieldValue& v) { return store(out, field_values::number(v)); }
inline Status assign_field(double& out, const FieldValue& v) { return store(out, field_values::number(v)); }
inline Status assign_field(std::string& out, const FieldValue& v) { return store(out, field_values::text(v)); }
inline Status assign_field(Vec3& out, const FieldValue& v) { return store(out, field_values::vec3(v)); }
inline Status assign_field(Color& out, const FieldValue& v) { return store(out, field_values::color(v)); }
inline Status assign_field(SceneObject*& out, const FieldValue& v) { return store(out, field_values::object(v)); }
inline Status assign_field(std::vector<SceneObject*>& out, const FieldValue& v) {
    return store(out, field_values::objects(v));
}
inline Status assign_field(std::vector<std::string>& out, const FieldValue& v) {
    return store(out, field_values::texts(v));
}

std::string missing_component_text(const SceneObject& object, std::type_index type);

// For members that point at a component: the layout value names an object, and the member gets
// that object's first component of class C, derived classes included. No object gives a null
// member without an error; an object lacking such a component is an error and leaves the member as
// it was.
template <class C>
    requires std::is_base_of_v<Component, C>
Status assign_field(C*& out, const FieldValue& v) {
    auto object = field_values::object(v);
    if (!object) return Error{object.error()};
    if (!*object) {
        out = nullptr;
        return ok_status();
    }
    C* c = (*object)->template get_component<C>();
    if (!c) return make_error(missing_component_text(**object, std::type_index(typeid(C))));
    out = c;
    return ok_status();
}

// Depends on M so that the static_assert below fires only when assign_member is instantiated for
// an unsupported type; a plain false could be rejected as soon as the template is parsed.
template <class M>
inline constexpr bool always_false = false;

template <class M>
Status assign_member(M& out, const FieldValue& v) {
    // Asks at compile time whether an overload accepts this member, so a new field type needs only
    // another assign_field.
    if constexpr (requires { assign_field(out, v); }) {
        return assign_field(out, v);
    } else {
        static_assert(always_false<M>,
                      "field type not understood: register it with .field(name, setter)");
        return ok_status();
    }
}

}  // namespace detail

// --- registry -----------------------------------------------------------------------------

template <class T>
template <class M>
ComponentRegistry::Builder<T>& ComponentRegistry::Builder<T>::field(std::string name, M T::*member) {
    static_assert(!std::is_function_v<M>, "field() takes a data member; use method() for functions");
    // The static_cast is unchecked: the closure may be applied only to a component that really is
    // a T. Registering the same name again replaces the earlier setter.
    cls_->fields[std::move(name)] = [member](Component& c, const FieldValue& v, SceneObject&) -> Status {
        return detail::assign_member(static_cast<T&>(c).*member, v);
    };
    return *this;
}

template <class T>
ComponentRegistry::Builder<T>& ComponentRegistry::Builder<T>::field(
    std::string name, std::function<Status(T&, const FieldValue&)> setter) {
    // For values no assign_field understands, or that need checking: the setter reads the
    // FieldValue itself and its Status is passed on unchanged.
    cls_->fields[std::move(name)] = [setter = std::move(setter)](Component& c, const FieldValue& v,
                                                                 SceneObject&) -> Status {
        return setter(static_cast<T&>(c), v);
    };
    return *this;
}

template <class T>
ComponentRegistry::Builder<T>& ComponentRegistry::Builder<T>::method(std::string name, void (T::*fn)()) {
    cls_->methods[std::move(name)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    return *this;
}

template <class T>
ComponentRegistry::Builder<T> ComponentRegistry::add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>, "a component class derives from Component");
    auto cls = std::make_unique<ComponentClass>();
    cls->name = std::move(name);
    // A class without a default constructor gets no create function here, but add_component can
    // still build it with arguments.
    if constexpr (std::is_default_constructible_v<T>)
        cls->create = [] {
            auto made = std::make_unique<T>();
            // The concrete type is lost once the pointer becomes a Component, so updates_ is set
            // before that conversion. add_component does the same for components made in code.
            made->updates_ = overrides_update<T>;
            return std::unique_ptr<Component>(std::move(made));
        };
    ComponentClass* kept = cls.get();
    put(std::type_index(typeid(T)), std::move(cls));
    // put() may keep an earlier table of the same name (pointers to it stay valid).
    kept = const_cast<ComponentClass*>(find(std::type_index(typeid(T))));
    // Written to the table that was kept, not to the one just built, because put() may have
    // discarded the latter.
    if constexpr (requires { T::layout_needs; }) kept->needs = T::layout_needs;
    return Builder<T>(*kept);
}

// --- components on objects ------------------------------------------------------------------

template <class C, class... Args>
C& SceneObject::add_component(Args&&... args) {
    static_assert(std::is_base_of_v<Component, C>, "a component class derives from Component");
    auto owned = std::make_unique<C>(std::forward<Args>(args)...);
    C& ref = *owned;
    static_cast<Component&>(ref).updates_ = overrides_update<C>;
    // Ownership moves here and on_created and on_activated may run before this returns, so C's
    // constructor must have done all the setup those callbacks rely on. The null class makes
    // add_component_instance look it up by the component's dynamic type.
    add_component_instance(std::move(owned), nullptr);
    return ref;
}

template <class C>
C* SceneObject::get_component() const {
    // Components are tried in the order they were added, so with several matches the earliest
    // wins.
    for (const auto& c : components_)
        if (auto* p = dynamic_cast<C*>(c.get())) return p;
    return nullptr;
}

// Searches depth first, this object before its children, and returns the first match. Inactive
// objects are searched too.
template <class C>
C* SceneObject::get_component_in_children() const {
    if (C* c = get_component<C>()) return c;
    for (SceneObject* child : children_view_)
        if (C* c = child->get_component_in_children<C>()) return c;
    return nullptr;
}

template <class C>
std::vector<C*> SceneObject::get_components_in_children() const {
    std::vector<C*> out;
    // A lambda cannot name itself, so it receives itself as a parameter in order to recurse. The
    // result lists parents before their children.
    auto walk = [&out](const SceneObject& o, auto& self) -> void {
        for (const auto& c : o.components_)
            if (auto* p = dynamic_cast<C*>(c.get())) out.push_back(p);
        for (SceneObject* child : o.children_view_) self(*child, self);
    };
    walk(*this, walk);
    return out;
}

// --- typed helpers ----------------------------------------------------------------------------

template <class T>
Status Component::invoke(void (T::*method)(), double delay) {
    static_assert(std::is_base_of_v<Component, T>, "invoke takes a method of a component class");
    // This check is what entitles the stored closure to its static_cast: a method of another class
    // is refused now rather than called on the wrong type later.
    if (!dynamic_cast<T*>(this)) return make_error("invoke: the method is not of this component's class");
    return schedule([method](Component& c) { (static_cast<T&>(c).*method)(); }, "delayed call", delay);
}

template <class C>
C* component_of(const SceneObject* object) {
    return object ? object->get_component<C>() : nullptr;
}

// A handle whose object is gone yields null, and so does this.
template <class C>
C* component_of(const ObjectHandle& holder) {
    return component_of<C>(holder.get());
}

// --- layout contracts -------------------------------------------------------------------------

namespace needs {

namespace detail {
template <class C>
LayoutNeed make(LayoutNeed::Find find, std::string where, std::string path) {
    LayoutNeed n{find, std::move(where), std::move(path), nullptr, nullptr};
    // With C void, type and has stay null and the need concerns only the object, not a component
    // on it.
    if constexpr (!std::is_void_v<C>) {
        n.type = &typeid(C);
        n.has = [](SceneObject& o) { return o.get_component<C>() != nullptr; };
    }
    return n;
}
}  // namespace detail

template <class C = void>
LayoutNeed tagged(std::string tag, std::string path = {}) {
    return detail::make<C>(LayoutNeed::Find::Tag, std::move(tag), std::move(path));
}
template <class C = void>
LayoutNeed named(std::string name, std::string path = {}) {
    return detail::make<C>(LayoutNeed::Find::Name, std::move(name), std::move(path));
}
// The child's path goes into the where argument; the separate path stays empty.
template <class C = void>
LayoutNeed child(std::string path) {
    return detail::make<C>(LayoutNeed::Find::Child, std::move(path), {});
}
// C has no default here, since an object always finds itself and the need would otherwise demand
// nothing.
template <class C>
LayoutNeed self() {
    return detail::make<C>(LayoutNeed::Find::Self, {}, {});
}

}  // namespace needs

}  // namespace platform
