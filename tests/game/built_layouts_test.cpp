// Every scene and template as the runtime builds it, field by field, against the dump kept in
// tests/game/data/built_layouts.txt: a change of the layout files (a copy made an instance,
// a template's overrides) that changes no built object leaves the dump as it is, and one that
// changes an object shows as the lines of the dump it changes.
//
// A change meant to alter built objects writes the dump again and commits its diff:
//   SKINS_UPDATE_LAYOUT_DUMP=1 build-test/tests/game/game_tests --gtest_filter='BuiltLayouts.*'
//
// The dump: per scene, then per template (built in the first scene it builds in), every
// object in hierarchy order with its tag, own active flag, position and scale, then each of
// its components with every field the layout gave it, as the component received it
// (references as the path of the object they name).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "shell/fixture.h"

namespace {

using platform::FieldValue;
using platform::SceneObject;
using shell::testing::ShellTest;

std::string number(double v) {
    if (v == 0) v = 0;  // no "-0"
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string render(const FieldValue& v) {
    switch (v.kind) {
        case FieldValue::Kind::Null: return "null";
        case FieldValue::Kind::Bool: return v.boolean ? "true" : "false";
        case FieldValue::Kind::Number: return number(v.number);
        case FieldValue::Kind::String: return quoted(v.text);
        case FieldValue::Kind::Reference: return v.object ? "@" + quoted(v.object->path()) : "@null";
        case FieldValue::Kind::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.list.size(); ++i) out += (i ? ", " : "") + render(v.list[i]);
            return out + "]";
        }
        case FieldValue::Kind::Map: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, item] : v.map) {
                out += (first ? "" : ", ") + k + ": " + render(item);
                first = false;
            }
            return out + "}";
        }
    }
    return "?";
}

std::string vec(const platform::Vec3& p) { return "(" + number(p.x) + ", " + number(p.y) + ", " + number(p.z) + ")"; }

class BuiltLayouts : public ShellTest {
protected:
    void SetUp() override {
        // Every field setter of every class also writes down what it was given.
        install_more = [this](platform::Runtime& rt) {
            rt.registry().for_each_class([this](platform::ComponentClass& cls) {
                for (auto& [name, setter] : cls.fields) {
                    setter = [this, field = name, inner = setter](platform::Component& c, const FieldValue& v,
                                                                  SceneObject& o) {
                        given[&c].push_back(field + " = " + render(v));
                        return inner(c, v, o);
                    };
                }
            });
        };
        ScriptSession();
        StoredUser();
        Start();
    }

    void DumpTree(const SceneObject& top, const std::string& prefix, std::ostringstream& out) {
        auto walk = [&](const SceneObject& o, const std::string& path, auto& self) -> void {
            out << "  " << (path.empty() ? "." : path) << " tag=" << quoted(o.tag()) << " active=" << o.active_self()
                << " position=" << vec(o.local_position()) << " scale=" << vec(o.local_scale()) << "\n";
            for (const auto& c : o.components()) {
                out << "    " << (c->component_class() ? c->component_class()->name : "(unregistered)") << "\n";
                if (auto it = given.find(c.get()); it != given.end())
                    for (const std::string& f : it->second) out << "      " << f << "\n";
            }
            for (const SceneObject* child : o.children())
                self(*child, path.empty() ? child->name() : path + "/" + child->name(), self);
        };
        walk(top, prefix, walk);
    }

    std::string DumpAll() {
        std::ostringstream out;
        const platform::LayoutLibrary* layouts = runtime->layouts();
        for (const auto& scene : layouts->scenes()) {
            given.clear();
            auto loaded = harness->load_scene(scene->name);
            EXPECT_TRUE(loaded) << loaded.error();
            out << "scene " << scene->name << " (" << scene->build_index << ")\n";
            DumpTree(harness->scene().root(), "", out);
        }
        std::map<std::string, std::string> templates;
        std::set<std::string> left;
        for (const auto& tmpl : layouts->templates()) left.insert(tmpl->name);
        for (const auto& scene : layouts->scenes()) {
            EXPECT_TRUE(harness->load_scene(scene->name));
            for (const auto& tmpl : layouts->templates()) {
                if (!left.count(tmpl->name)) continue;
                given.clear();
                auto made = runtime->instantiate(tmpl->name, harness->scene().root());
                if (!made) continue;
                left.erase(tmpl->name);
                std::ostringstream one;
                one << "template " << tmpl->name << " (in " << scene->name << ")\n";
                DumpTree(**made, "", one);
                templates[tmpl->name] = one.str();
                (*made)->destroy();
            }
        }
        for (const auto& name : left) ADD_FAILURE() << "template " << name << " builds in no scene";
        for (const auto& [name, text] : templates) out << text;
        return out.str();
    }

    std::map<const platform::Component*, std::vector<std::string>> given;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(BuiltLayouts, MatchTheRecordedDump) {
    const std::string dump = DumpAll();
    const std::string file = shell::testing::source_dir() + "/tests/game/data/built_layouts.txt";
    if (std::getenv("SKINS_UPDATE_LAYOUT_DUMP")) {
        std::ofstream(file) << dump;
        GTEST_SKIP() << "wrote " << file;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << file << " is missing; write it with SKINS_UPDATE_LAYOUT_DUMP=1";
    std::stringstream recorded;
    recorded << in.rdbuf();
    if (recorded.str() == dump) return;
    // The first lines that differ, with the object they belong to.
    auto want = lines_of(recorded.str()), got = lines_of(dump);
    std::string report;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 12; ++i) {
        const std::string w = i < want.size() ? want[i] : "(end)", g = i < got.size() ? got[i] : "(end)";
        if (w == g) continue;
        report += "line " + std::to_string(i + 1) + ":\n  recorded: " + w + "\n  built:    " + g + "\n";
        ++shown;
    }
    ADD_FAILURE() << "the built layouts differ from " << file << " (a change meant to alter them writes it again "
                  << "with SKINS_UPDATE_LAYOUT_DUMP=1 and commits the diff):\n" << report;
}

// The dump is the same from one build to the next: nothing in it depends on the clock or a
// random draw, so a difference is a change of the layouts.
TEST_F(BuiltLayouts, AreTheSameEachTimeTheyAreBuilt) { EXPECT_EQ(DumpAll(), DumpAll()); }

}  // namespace
