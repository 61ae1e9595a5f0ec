// Registration of the toolkit's classes and the layout fields each one accepts.

#include <functional>

#include "platform/scene/field_values.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace {

// One layout field's writer: it either applies the value to the target or returns the reason it
// could not.
template <class T>
using Setter = std::function<Status(T&, const FieldValue&)>;

// A setter from a reader (FieldValue -> Result<V>) and an apply step (T&, V).
template <class T, class Read, class Apply>
Setter<T> set(Read read, Apply apply) {
    // Reader and apply step are captured by copy, because the returned setter outlives this call.
    // A value that cannot be read leaves the target untouched, and the reader's own message is
    // passed on.
    return [read, apply](T& target, const FieldValue& v) -> Status {
        auto value = read(v);
        if (!value) return Error{value.error()};
        // The value is passed as an lvalue, so an apply step that takes its parameter by value
        // gets a copy of its own and may move from it.
        apply(target, *value);
        return ok_status();
    };
}

// These shorthands fix the reader, leaving a registration to name the class and give the apply
// step. T has to be written out because it cannot be deduced from a lambda. Numbers arrive as
// double, and the apply steps narrow them to float where the class stores float.
template <class T, class Apply> Setter<T> number(Apply a) { return set<T>(field_values::number, a); }
template <class T, class Apply> Setter<T> integer(Apply a) { return set<T>(field_values::integer, a); }
template <class T, class Apply> Setter<T> boolean(Apply a) { return set<T>(field_values::boolean, a); }
template <class T, class Apply> Setter<T> text(Apply a) { return set<T>(field_values::text, a); }
template <class T, class Apply> Setter<T> vec3(Apply a) { return set<T>(field_values::vec3, a); }
template <class T, class Apply> Setter<T> color(Apply a) { return set<T>(field_values::color, a); }
template <class T, class Apply> Setter<T> texts(Apply a) { return set<T>(field_values::texts, a); }
template <class T, class Apply> Setter<T> object(Apply a) { return set<T>(field_values::object, a); }
template <class T, class E, class Apply>
Setter<T> choice(std::vector<std::pair<std::string, E>> table, Apply a) {
    // The table is copied into the reader, since the braced list at the call site is gone once
    // registration ends. E is spelled out by callers because a nested braced list gives the
    // compiler nothing to deduce it from.
    return set<T>([table](const FieldValue& v) { return field_values::choice<E>(v, table); }, a);
}
// {target, component, method} lists, checked against the registry when the layout loads.
template <class T, class Apply>
Setter<T> actions(Apply a) {
    // The names are resolved into callable actions while the field is being read, so a failed
    // binding comes back as the field's error and the apply step never sees a partial list.
    return set<T>([](const FieldValue& v) { return bind_actions(v); }, a);
}

// Fields common to the widget classes. It is a template because a builder and its setters are
// typed by the concrete class. The builder comes in by reference, so the caller can go on adding
// that class's own fields.
template <class T>
void widget_fields(ComponentRegistry::Builder<T>& b) {
    b.field("depth", integer<T>([](T& w, int v) { w.set_depth(v); }))
        .field("color", color<T>([](T& w, Color v) { w.set_color(v); }))
        .field("alpha", number<T>([](T& w, double v) { w.set_alpha(float(v)); }))
        .field("width", number<T>([](T& w, double v) { w.set_width(float(v)); }))
        .field("height", number<T>([](T& w, double v) { w.set_height(float(v)); }));
}

// Shared by PopupList and LanguageList, so both accept the same item, value and onChange fields.
template <class T>
void popup_fields(ComponentRegistry::Builder<T>& b) {
    b.field("items", texts<T>([](T& p, std::vector<std::string> v) { p.set_items(std::move(v)); }))
        .field("value", text<T>([](T& p, std::string v) { p.set_initial_value(std::move(v)); }))
        .field("onChange", actions<T>([](T& p, std::vector<Action> v) {
                   // The listeners receive the list that changed, while a layout action takes no
                   // argument, so each action is wrapped in a lambda that ignores it. The action
                   // is captured by copy because the vector ends with this call. Actions are
                   // appended, so listeners added earlier stay, and applying the field twice would
                   // run its actions twice.
                   for (auto& a : v) p.on_change.push_back([a](PopupList&) { a(); });
               }));
}

// Size is left out on purpose of sharing: only BoxCollider registers it, beside this call.
template <class T>
void collider_fields(ComponentRegistry::Builder<T>& b) {
    b.field("enabled", boolean<T>([](T& c, bool v) { c.set_enabled(v); }))
        .field("isTrigger", boolean<T>([](T& c, bool v) { c.set_trigger(v); }))
        .field("center", vec3<T>([](T& c, Vec3 v) { c.set_center(v); }));
}

// Each string here is the name that layouts use for a class, a field or a method, so changing one
// breaks the layouts that mention it, while the C++ name behind it can change freely. A method
// must be registered to be found by an action that names its component and method.
void register_classes(ComponentRegistry& r) {
    {
        // The builder is kept in a variable where a shared helper has to add fields to it; the
        // braces let each class reuse the short name. Classes without shared fields chain straight
        // from add.
        auto b = r.add<Label>("Label");
        widget_fields(b);
        b.field("text", text<Label>([](Label& l, std::string v) { l.set_text(std::move(v)); }))
            .field("fontSize", integer<Label>([](Label& l, int v) { l.set_font_size(v); }))
            .field("alignment", choice<Label, TextAlignment>({{"Left", TextAlignment::Left},
                                                              {"Center", TextAlignment::Center},
                                                              {"Right", TextAlignment::Right}},
                                                             [](Label& l, TextAlignment v) { l.set_alignment(v); }))
            .field("overflow", choice<Label, Overflow>({{"Clamp", Overflow::Clamp},
                                                        {"Shrink", Overflow::Shrink},
                                                        {"ResizeFreely", Overflow::ResizeFreely},
                                                        {"ResizeHeight", Overflow::ResizeHeight}},
                                                       [](Label& l, Overflow v) { l.set_overflow(v); }))
            .field("overflowEllipsis", boolean<Label>([](Label& l, bool v) { l.set_overflow_ellipsis(v); }))
            .field("wrap", boolean<Label>([](Label& l, bool v) { l.set_wrap(v); }))
            .field("minFontSize", integer<Label>([](Label& l, int v) { l.set_min_font_size(v); }));
    }
    {
        auto b = r.add<Sprite>("Sprite");
        // The shared widget fields go in first, followed by those that only this class has.
        widget_fields(b);
        b.field("image", text<Sprite>([](Sprite& s, std::string v) { s.set_image(std::move(v)); }))
            .field("cornerRadius", number<Sprite>([](Sprite& s, double v) { s.set_corner_radius(float(v)); }));
    }
    {
        auto b = r.add<TextureWidget>("TextureWidget");
        widget_fields(b);
        // The shader is given as text and handed on unchanged; this setter does not check that
        // such a shader exists.
        b.field("shader", text<TextureWidget>([](TextureWidget& t, std::string v) { t.set_shader(std::move(v)); }));
    }
    // Only the start colour can be set from a layout; the shared widget fields are not registered
    // for this class.
    r.add<ParticleSystem>("ParticleSystem")
        .field("startColor", color<ParticleSystem>([](ParticleSystem& p, Color v) { p.set_start_color(v); }));
    // The initial size is read as a vector but only x and y are used: x 100, y 50, z 7 becomes a
    // size of 100 by 50.
    r.add<Stretch>("Stretch")
        .field("container", object<Stretch>([](Stretch& s, SceneObject* v) { s.set_container(v); }))
        .field("style", choice<Stretch, StretchStyle>({{"None", StretchStyle::None}, {"FitInside", StretchStyle::FitInside}},
                                                      [](Stretch& s, StretchStyle v) { s.set_style(v); }))
        .field("initialSize", vec3<Stretch>([](Stretch& s, Vec3 v) { s.set_initial_size(v.x, v.y); }));
    // The container setter also takes a side, so the present one is passed back in. With side
    // "Left" applied first, setting the container then keeps Left instead of resetting it.
    r.add<Anchor>("Anchor")
        .field("container", object<Anchor>([](Anchor& a, SceneObject* v) { a.set_container(v, a.side()); }))
        .field("side", choice<Anchor, AnchorSide>({{"Center", AnchorSide::Center},
                                                   {"Left", AnchorSide::Left},
                                                   {"Right", AnchorSide::Right},
                                                   {"Top", AnchorSide::Top},
                                                   {"Bottom", AnchorSide::Bottom},
                                                   {"TopLeft", AnchorSide::TopLeft},
                                                   {"TopRight", AnchorSide::TopRight},
                                                   {"BottomLeft", AnchorSide::BottomLeft},
                                                   {"BottomRight", AnchorSide::BottomRight}},
                                                  [](Anchor& a, AnchorSide v) { a.set_side(v); }))
        .field("offset", vec3<Anchor>([](Anchor& a, Vec3 v) { a.set_offset(v); }))
        .field("enabled", boolean<Anchor>([](Anchor& a, bool v) { a.set_enabled(v); }));

    // "Click" is bound to the handler that a tap reaches, so a layout action can trigger this
    // button from another control. It calls on_tapped directly and does not pass through
    // tap_object.
    r.add<Button>("Button")
        .field("enabled", boolean<Button>([](Button& b, bool v) { b.set_enabled(v); }))
        .field("onClick", actions<Button>([](Button& b, std::vector<Action> v) { b.set_actions(std::move(v)); }))
        .method("Click", &Button::on_tapped);
    // The onBack list is bound like a button's onClick and handed over whole, in the order the
    // layout gives.
    r.add<BackAction>("BackAction")
        .field("button", object<BackAction>([](BackAction& b, SceneObject* v) { b.set_button(v); }))
        .field("onBack", actions<BackAction>([](BackAction& b, std::vector<Action> v) { b.set_actions(std::move(v)); }))
        .field("priority", integer<BackAction>([](BackAction& b, int v) { b.set_priority(v); }));
    // "Refresh" is registered as a method and not as a field: an action can call it, but a layout
    // cannot assign to it.
    r.add<ProgressBar>("ProgressBar")
        .field("value", number<ProgressBar>([](ProgressBar& p, double v) { p.set_value(float(v)); }))
        .field("foreground", object<ProgressBar>([](ProgressBar& p, SceneObject* v) { p.set_foreground(v); }))
        .method("Refresh", &ProgressBar::refresh);
    r.add<Slider>("Slider")
        .field("numberOfSteps", integer<Slider>([](Slider& s, int v) { s.set_number_of_steps(v); }))
        .field("value", number<Slider>([](Slider& s, double v) { s.set_value(float(v)); }))
        .field("foreground", object<Slider>([](Slider& s, SceneObject* v) { s.set_foreground(v); }))
        .field("thumb", object<Slider>([](Slider& s, SceneObject* v) { s.set_thumb(v); }))
        .field("onChange", actions<Slider>([](Slider& s, std::vector<Action> v) {
                   // Wrapped as in popup_fields, because slider listeners receive the slider. An
                   // action added here can only see changes made after this field is applied.
                   for (auto& a : v) s.on_change.push_back([a](Slider&) { a(); });
               }))
        .method("Refresh", &Slider::refresh);
    {
        // Everything a layout can set on this class comes from the shared helper.
        auto b = r.add<PopupList>("PopupList");
        popup_fields(b);
    }
    r.add<TextInput>("TextInput")
        .field("value", text<TextInput>([](TextInput& t, std::string v) { t.set_value(std::move(v)); }))
        .field("label", object<TextInput>([](TextInput& t, SceneObject* v) { t.set_label(v); }))
        .field("readOnly", boolean<TextInput>([](TextInput& t, bool v) { t.set_read_only(v); }))
        .field("hideInput", boolean<TextInput>([](TextInput& t, bool v) { t.set_hide_input(v); }))
        .field("secret", boolean<TextInput>([](TextInput& t, bool v) { t.set_secret(v); }))
        .field("characterLimit", integer<TextInput>([](TextInput& t, int v) { t.set_character_limit(v); }))
        .field("onChange", actions<TextInput>([](TextInput& t, std::vector<Action> v) {
                   // These listeners are stored as plain actions, so no wrapper is needed and each
                   // one can be moved out of the vector, which belongs to this lambda.
                   for (auto& a : v) t.on_change.push_back(std::move(a));
               }))
        .field("onSubmit", actions<TextInput>([](TextInput& t, std::vector<Action> v) {
                   // Appends in layout order, as onChange does, and keeps any handlers that code
                   // has already added.
                   for (auto& a : v) t.on_submit.push_back(std::move(a));
               }))
        .method("Submit", &TextInput::submit);

    // Width and height share one setter, so each field passes the other's current value along.
    // Setting cellWidth 200 and then cellHeight 80 calls the setter with 200 and the old height,
    // then with 200 and 80; the reverse order ends at the same size.
    r.add<Grid>("Grid")
        .field("cellWidth", number<Grid>([](Grid& g, double v) { g.set_cell_size(float(v), g.cell_height()); }))
        .field("cellHeight", number<Grid>([](Grid& g, double v) { g.set_cell_size(g.cell_width(), float(v)); }))
        .field("maxPerLine", integer<Grid>([](Grid& g, int v) { g.set_max_per_line(v); }))
        .field("arrangement", choice<Grid, Arrangement>({{"Horizontal", Arrangement::Horizontal},
                                                         {"Vertical", Arrangement::Vertical}},
                                                        [](Grid& g, Arrangement v) { g.set_arrangement(v); }))
        .field("hideInactive", boolean<Grid>([](Grid& g, bool v) { g.set_hide_inactive(v); }))
        .method("Reposition", &Grid::reposition)
        .method("ConstrainWithinPanel", &Grid::constrain_within_panel);
    // Unlike the size fields elsewhere that drop z, padding is passed on as a whole vector.
    r.add<Table>("Table")
        .field("columns", integer<Table>([](Table& t, int v) { t.set_columns(v); }))
        .field("padding", vec3<Table>([](Table& t, Vec3 v) { t.set_padding(v); }))
        .field("hideInactive", boolean<Table>([](Table& t, bool v) { t.set_hide_inactive(v); }))
        .method("Reposition", &Table::reposition);
    // The clip rectangle and the clipping switch are separate fields. Tap picking looks at the
    // rectangle only while clipping is on, but container_rect and the search for a scroll view
    // under a drag read it either way, so its values matter even with clipping off.
    r.add<Panel>("Panel")
        .field("alpha", number<Panel>([](Panel& p, double v) { p.set_alpha(float(v)); }))
        .field("depth", integer<Panel>([](Panel& p, int v) { p.set_depth(v); }))
        .field("clipping", boolean<Panel>([](Panel& p, bool v) { p.set_clipping(v); }))
        .field("clipCenter", vec3<Panel>([](Panel& p, Vec3 v) { p.set_clip_center(v); }))
        .field("clipSize", vec3<Panel>([](Panel& p, Vec3 v) { p.set_clip_size(v); }));
    // The visible area is not a field here: dragging reads it from the clip rectangle of the
    // view's panel, so a layout sets it through the Panel fields.
    r.add<ScrollView>("ScrollView")
        .field("movement", choice<ScrollView, Movement>({{"Horizontal", Movement::Horizontal},
                                                         {"Vertical", Movement::Vertical},
                                                         {"Unrestricted", Movement::Unrestricted}},
                                                        [](ScrollView& s, Movement v) { s.set_movement(v); }))
        .field("restrictWithinPanel", boolean<ScrollView>([](ScrollView& s, bool v) { s.set_restrict_within_panel(v); }))
        .method("ResetPosition", &ScrollView::reset_position);
    // Target keeps all three components, while strength is narrowed to float.
    r.add<SpringMove>("SpringMove")
        .field("target", vec3<SpringMove>([](SpringMove& s, Vec3 v) { s.set_target(v); }))
        .field("strength", number<SpringMove>([](SpringMove& s, double v) { s.set_strength(float(v)); }))
        .field("enabled", boolean<SpringMove>([](SpringMove& s, bool v) { s.set_enabled(v); }));
    // For "enabled" only false has an effect. A layout that says true leaves the component in
    // whatever state it already has, and "Recenter" is the registered way to ask for centring from
    // an action.
    r.add<CenterOnChild>("CenterOnChild")
        .field("springStrength", number<CenterOnChild>([](CenterOnChild& c, double v) { c.set_spring_strength(float(v)); }))
        .field("enabled", boolean<CenterOnChild>([](CenterOnChild& c, bool v) {
                   // Set before the layout is live: no recentring yet.
                   if (!v) c.set_enabled(false);
               }))
        .method("Recenter", &CenterOnChild::recenter);

    // The layout gives a key here, not the text to show; the shown wording is not a field of this
    // class.
    r.add<LocalizedLabel>("LocalizedLabel")
        .field("key", text<LocalizedLabel>([](LocalizedLabel& l, std::string v) { l.set_key(std::move(v)); }));
    {
        // Uses the popup helper unchanged, so its onChange listeners must accept a PopupList, just
        // as the base fields expect.
        auto b = r.add<LanguageList>("LanguageList");
        popup_fields(b);
    }

    {
        auto b = r.add<BoxCollider>("BoxCollider");
        collider_fields(b);
        // Added here and not in collider_fields, because WidgetCollider below does not offer a
        // size to layouts.
        b.field("size", vec3<BoxCollider>([](BoxCollider& c, Vec3 v) { c.set_size(v); }));
    }
    {
        auto b = r.add<WidgetCollider>("WidgetCollider");
        collider_fields(b);
    }
}

}  // namespace

// Prepares a runtime for the toolkit: the UI state, a localization service and the class registry.
// It can be called again on the same runtime, since the service and the classes are each checked
// before they are added.
void install(Runtime& runtime) {
    UiSystem::of(runtime);
    // A Localization that is already present is kept. An app that wants its language choice stored
    // elsewhere than in memory must therefore set its own service before this call.
    if (!runtime.services().get<Localization>())
        runtime.services().set(std::make_shared<Localization>(std::make_shared<MemoryLanguageStore>()));
    // "Label" stands for the whole set, as it is the first class registered. If a program
    // registered its own class under that name beforehand, none of the toolkit's classes would be
    // added.
    if (runtime.registry().find("Label")) return;  // installed before
    register_classes(runtime.registry());
}

// Asks the runtime's UiSystem, so callers need not include its header.
bool animating(Runtime& runtime) { return UiSystem::of(runtime).animating(); }

}  // namespace platform::ui
