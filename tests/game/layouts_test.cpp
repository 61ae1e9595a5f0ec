// Every scene and every template under layout/ builds with the whole game installed: a
// component class, field or method that a layout names and no folder registers fails here
// with the file and the object.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/fixture.h"

namespace {

using shell::testing::ShellTest;

class GameLayouts : public ShellTest {};

TEST_F(GameLayouts, EverySceneLoadsAndRunsItsFirstFrames) {
    ScriptSession();
    StoredUser();
    Start();
    const platform::LayoutLibrary* layouts = runtime->layouts();
    ASSERT_NE(layouts, nullptr);
    ASSERT_FALSE(layouts->scenes().empty());
    for (const auto& scene : layouts->scenes()) {
        auto loaded = harness->load_scene(scene->name);
        ASSERT_TRUE(loaded) << scene->file << ": " << loaded.error();
        Run(0.5);
        EXPECT_EQ(harness->scene().name(), scene->name);
    }
}

// A template may rely on tags of the scene it is made for, so it passes when it builds in
// one of the scenes.
TEST_F(GameLayouts, EveryTemplateInstantiatesInAScene) {
    ScriptSession();
    StoredUser();
    Start();
    const platform::LayoutLibrary* layouts = runtime->layouts();
    std::map<std::string, std::string> failures;  // template -> the errors by scene
    for (const auto& tmpl : layouts->templates()) failures[tmpl->name];
    for (const auto& scene : layouts->scenes()) {
        ASSERT_TRUE(harness->load_scene(scene->name));
        for (const auto& tmpl : layouts->templates()) {
            if (!failures.count(tmpl->name)) continue;
            auto made = runtime->instantiate(tmpl->name, harness->scene().root());
            Step();
            if (made)
                failures.erase(tmpl->name);
            else
                failures[tmpl->name] += "\n  in " + scene->name + ": " + made.error();
        }
    }
    for (const auto& [name, errors] : failures) ADD_FAILURE() << "template " << name << errors;
}

}  // namespace
