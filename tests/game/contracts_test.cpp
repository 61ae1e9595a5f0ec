// Every component class's layout contract (the tags, names, child paths and components it
// looks up, declared beside the class) holds in every scene and template that carries it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/fixture.h"

namespace {

using shell::testing::ShellTest;

class LayoutContracts : public ShellTest {
protected:
    void SetUp() override {
        ScriptSession();
        StoredUser();
        Start();
    }
    void ExpectMet(platform::SceneObject& top, const std::string& where) {
        for (const std::string& unmet : harness->unmet_needs(top)) ADD_FAILURE() << where << ": " << unmet;
    }
};

TEST_F(LayoutContracts, HoldInEveryScene) {
    for (const auto& scene : runtime->layouts()->scenes()) {
        ASSERT_TRUE(harness->load_scene(scene->name));
        ExpectMet(harness->scene().root(), scene->file);
    }
}

// A template is checked in the first scene it builds in, as the scene it is made for.
TEST_F(LayoutContracts, HoldInEveryTemplate) {
    std::set<std::string> checked;
    for (const auto& scene : runtime->layouts()->scenes()) {
        ASSERT_TRUE(harness->load_scene(scene->name));
        for (const auto& tmpl : runtime->layouts()->templates()) {
            if (checked.count(tmpl->name)) continue;
            auto made = runtime->instantiate(tmpl->name, harness->scene().root());
            if (!made) continue;
            checked.insert(tmpl->name);
            ExpectMet(**made, tmpl->file + " in " + scene->name);
        }
    }
}

// The check itself: a scene that lacks what a class looks up fails with the class, the
// object and the missing piece.
TEST_F(LayoutContracts, AMissingObjectIsReportedWithTheComponentAndWhatIsMissing) {
    At("ErrorNotification/Label")->destroy();
    Tagged("rank_name")->set_tag("");
    auto unmet = harness->unmet_needs(harness->scene().root());
    auto has = [&](const std::string& text) {
        for (const auto& u : unmet)
            if (u.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("ErrorsHandler on \"ErrorNotification\" in Categories: needs a child \"Label\" carrying Label"));
    EXPECT_TRUE(has("Main on \"Shell\" in Categories: needs an object tagged \"rank_name\" carrying Label"));
    EXPECT_EQ(unmet.size(), 2u);
}

}  // namespace
