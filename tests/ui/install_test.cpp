/*
 * Checks the link between layout data and widgets: the registry maps a class name to a factory and
 * a set of field setters, and each setter turns a FieldValue into a change on a live component.
 * Small builders make the values a parsed layout would hold, and set_field pushes them through the
 * registry. The tests then read the widget back, or tap and step the runtime to see that bound
 * actions run. Classes that a binding names must be registered before the field is set.
 */
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

FieldValue num(double v) {
    FieldValue f;
    f.kind = FieldValue::Kind::Number;
    f.number = v;
    return f;
}
FieldValue str(std::string s) {
    FieldValue f;
    f.kind = FieldValue::Kind::String;
    f.text = std::move(s);
    return f;
}
FieldValue map(std::map<std::string, FieldValue> m) {
    FieldValue f;
    f.kind = FieldValue::Kind::Map;
    f.map = std::move(m);
    return f;
}
// Carries the object's address as well as its name, so the object must still exist when the value
// is used.
FieldValue ref(SceneObject& o) {
    FieldValue f;
    f.kind = FieldValue::Kind::Reference;
    f.text = o.name();
    f.object = &o;
    return f;
}
FieldValue list(std::vector<FieldValue> items) {
    FieldValue f;
    f.kind = FieldValue::Kind::List;
    f.list = std::move(items);
    return f;
}

class Receiver : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
};

class InstallTest : public UiTest {
protected:
    // Makes a component through the registry and sets one layout field on it.
    template <class T>
    Status set_field(T& component, const std::string& cls_name, const std::string& field, const FieldValue& v) {
        // The component is passed in already attached to its object. An unknown class or field
        // name comes back as an error status instead of ending the test, so callers can expect
        // either outcome.
        const ComponentClass* cls = runtime->registry().find(cls_name);
        if (!cls) return make_error("no class " + cls_name);
        auto it = cls->fields.find(field);
        if (it == cls->fields.end()) return make_error("no field " + field);
        return it->second(component, v, component.object());
    }
};

TEST_F(InstallTest, EveryWidgetClassIsRegisteredWithItsFields) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Label", {"text", "fontSize", "alignment", "overflow", "overflowEllipsis", "color", "alpha", "depth", "width", "height"}},
        {"Sprite", {"image", "cornerRadius", "color", "alpha", "depth", "width", "height"}},
        {"TextureWidget", {"shader", "color", "depth", "width", "height"}},
        {"Button", {"enabled", "onClick"}},
        {"Grid", {"cellWidth", "cellHeight", "maxPerLine", "arrangement", "hideInactive"}},
        {"Table", {"columns", "padding", "hideInactive"}},
        {"Panel", {"alpha", "depth", "clipping", "clipCenter", "clipSize"}},
        {"ScrollView", {"movement", "restrictWithinPanel"}},
        {"SpringMove", {"target", "strength", "enabled"}},
        {"CenterOnChild", {"springStrength", "enabled"}},
        {"ProgressBar", {"value", "foreground"}},
        {"Slider", {"value", "foreground", "numberOfSteps", "onChange"}},
        {"PopupList", {"items", "value", "onChange"}},
        {"TextInput", {"value", "label", "readOnly", "hideInput", "characterLimit", "onChange", "onSubmit"}},
        {"LocalizedLabel", {"key"}},
        {"LanguageList", {"items", "value", "onChange"}},
        {"BoxCollider", {"size", "center", "enabled", "isTrigger"}},
        {"WidgetCollider", {"center", "enabled", "isTrigger"}},
        {"ParticleSystem", {"startColor"}},
        {"Stretch", {"container", "style", "initialSize"}},
        {"Anchor", {"container", "side", "offset", "enabled"}},
    };
    for (const auto& [name, fields] : expected) {
        const ComponentClass* cls = runtime->registry().find(name);
        // Stops the test here on an unregistered class, since the lines below dereference the
        // pointer.
        ASSERT_NE(cls, nullptr) << name;
        ASSERT_TRUE(cls->create) << name;
        // Looks only for the listed names, so a class may gain fields without failing. A field
        // that is dropped or renamed does fail, and EXPECT lets one run report several of them.
        for (const auto& f : fields) EXPECT_TRUE(cls->fields.count(f)) << name << "." << f;
    }
    install(*runtime);  // a second install changes nothing
    EXPECT_NE(runtime->registry().find("Grid"), nullptr);
}

TEST_F(InstallTest, LayoutFieldsReachTheWidgets) {
    SceneObject& o = make("o");
    auto& label = o.add_component<Label>();
    ASSERT_TRUE(set_field(label, "Label", "text", str("[D1740A]StatTrak [-]")).ok());
    ASSERT_TRUE(set_field(label, "Label", "color", str("4F95F3")).ok());
    ASSERT_TRUE(set_field(label, "Label", "alignment", str("Left")).ok());
    // The colour tags are stripped but the space before the closing tag is text and stays.
    EXPECT_EQ(label.plain_text(), "StatTrak ");
    // Each pair of hex digits is one channel over 255, so 4F gives 79 / 255, about 0.31. Six
    // digits leave alpha at 1.
    EXPECT_EQ(label.color(), (Color{0x4F / 255.0f, 0x95 / 255.0f, 0xF3 / 255.0f, 1}));
    EXPECT_EQ(label.alignment(), TextAlignment::Left);

    auto& panel = make("p").add_component<Panel>();
    ASSERT_TRUE(set_field(panel, "Panel", "clipSize", map({{"x", num(1000)}, {"y", num(200)}})).ok());
    // z was left out of the map and reads as 0.
    EXPECT_EQ(panel.clip_size(), (Vec3{1000, 200, 0}));

    auto& grid = make("g").add_component<Grid>();
    ASSERT_TRUE(set_field(grid, "Grid", "cellWidth", num(210)).ok());
    EXPECT_EQ(grid.cell_width(), 210);

    auto& sparks = make("sparks").add_component<ParticleSystem>();
    ASSERT_TRUE(set_field(sparks, "ParticleSystem", "startColor", str("D1740A80")).ok());
    // With eight digits the last pair is alpha: 80 gives 128 / 255, about 0.5.
    EXPECT_EQ(sparks.start_color(), (Color{0xD1 / 255.0f, 0x74 / 255.0f, 0x0A / 255.0f, 0x80 / 255.0f}));

    // Malformed values are errors that say what was expected.
    auto bad = set_field(grid, "Grid", "maxPerLine", str("three"));
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("number"), std::string::npos);
    EXPECT_FALSE(set_field(label, "Label", "overflow", str("Wrap")).ok());
    // The field counts cells, so a fraction is refused rather than rounded.
    EXPECT_FALSE(set_field(grid, "Grid", "maxPerLine", num(2.5)).ok());
    // The toolkit reads vectors and colours as the runtime does: a misspelt member is an error.
    auto typo = set_field(panel, "Panel", "clipSize", map({{"x", num(1000)}, {"yy", num(200)}}));
    EXPECT_NE(typo.error().find("unknown member \"yy\""), std::string::npos) << typo.error();
    EXPECT_FALSE(set_field(label, "Label", "color", map({{"r", num(255)}})).ok());
}

TEST_F(InstallTest, OnClickBindsLayoutActionsInOrder) {
    // Binding looks the component and method up by name, so this has to come before onClick is
    // set.
    runtime->registry().add<Receiver>("Receiver").method("Hit", &Receiver::Hit);
    SceneObject& target = make("handler");
    auto& receiver = target.add_component<Receiver>();
    auto& button = make("button").add_component<Button>();
    FieldValue hit = map({{"target", ref(target)}, {"component", str("Receiver")}, {"method", str("Hit")}});
    // The same action is listed twice on purpose: entries are not merged, so one tap gives two
    // hits.
    ASSERT_TRUE(set_field(button, "Button", "onClick", list({hit, hit})).ok());
    tap_object(button.object());
    EXPECT_EQ(receiver.hits, 2);

    FieldValue missing = map({{"target", ref(target)}, {"component", str("Receiver")}, {"method", str("Miss")}});
    // A method name that isn't registered is reported when the field is set, not later when the
    // button is tapped.
    EXPECT_FALSE(set_field(button, "Button", "onClick", list({missing})).ok());
}

TEST_F(InstallTest, SliderOnChangeFromTheLayoutFindsItsSender) {
    runtime->registry().add<Receiver>("Receiver").method("Hit", &Receiver::Hit);
    SceneObject& target = make("amount");
    auto& receiver = target.add_component<Receiver>();
    auto& slider = make("sliderBackground").add_component<Slider>();
    FieldValue hit = map({{"target", ref(target)}, {"component", str("Receiver")}, {"method", str("Hit")}});
    ASSERT_TRUE(set_field(slider, "Slider", "onChange", list({hit})).ok());
    ASSERT_TRUE(set_field(slider, "Slider", "numberOfSteps", num(9)).ok());
    // The slider reports its starting value on its first frame, so a hit needs this step. Setting
    // the number of steps after the binding adds no second one.
    step(1.0 / 60);
    EXPECT_EQ(receiver.hits, 1);  // the initial value
}

}  // namespace
}  // namespace platform::ui::testing
