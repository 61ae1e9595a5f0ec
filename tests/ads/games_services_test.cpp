// The games-services buttons of the home section: hooks that only click for now.

#include "../shell/fixture.h"

namespace shell::testing {
namespace {

using GamesServices = ShellTest;

TEST_F(GamesServices, HookButtonsOnlyClick) {
    StoredUser();
    ScriptSession();
    Start();
    Run(1);
    const std::size_t requests = http->requests().size();
    const std::size_t sdk_calls = ads->calls().size();
    for (const char* tag : {"leaderboard_button", "achievements_button"}) {
        SCOPED_TRACE(tag);
        audio->played.clear();
        Tap(Tagged(tag));
        Run(0.5);
        EXPECT_EQ(audio->played, std::vector<std::string>{"click"});
    }
    EXPECT_EQ(http->requests().size(), requests);
    EXPECT_EQ(ads->calls().size(), sdk_calls);
    EXPECT_FALSE(LoadingShown());
}

}  // namespace
}  // namespace shell::testing
