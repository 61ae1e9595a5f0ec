// A screen left mid-request, for every row of the matrix that a player's tap sends (the rows
// live in the *_rows.cpp files; bad_server.h says what is checked).

#include "bad_server.h"

namespace hostile {

using platform::http::FakeAnswer;
using platform::SceneObject;

const std::vector<Leave>& AllLeaves() {
    static const std::vector<Leave> all = {Leave::BeforeTheAnswer, Leave::RightAfterTheAnswer, Leave::DuringTheMotion};
    return all;
}

namespace {

const char* LeaveText(Leave l) {
    switch (l) {
        case Leave::BeforeTheAnswer: return "BeforeTheAnswer";
        case Leave::RightAfterTheAnswer: return "RightAfterTheAnswer";
        case Leave::DuringTheMotion: return "DuringTheMotion";
    }
    return "?";
}

// The answer comes this long after the request.
constexpr double kAnswerDelay = 1.0;
// Long enough for anything the game does by itself (the longest are the wheel's and the
// reveal row's springs, a few seconds), far from the request deadline.
constexpr double kIdleBound = 30.0;

// The section of the side menu on screen: "Sections/<Name>", shown by "SideMenu/Grid/<Name>Button".
std::string SectionOnScreen(BadServerTest& t) {
    SceneObject* sections = t.At("Sections");
    if (!sections) return {};
    for (SceneObject* s : sections->children())
        if (s->active_in_hierarchy()) return s->name();
    return {};
}

// The first label active in the hierarchy that says the screen is still loading.
std::string LoadingLabel(BadServerTest& t) {
    std::string found;
    t.harness->runtime().scene()->visit([&](SceneObject& o) {
        if (!found.empty() || !o.active_in_hierarchy()) return;
        auto* label = o.get_component<platform::ui::Label>();
        if (!label) return;
        const std::string& text = label->text();
        if (text.find("Loading...") != std::string::npos || text.find("Загрузка...") != std::string::npos)
            found = o.path() + ": " + text;
    });
    return found;
}

}  // namespace

void PrintTo(Leave leave, std::ostream* os) { *os << LeaveText(leave); }

std::string LeaveName(const ::testing::TestParamInfo<std::tuple<Row, Leave>>& info) {
    return std::get<0>(info.param).name + "_" + LeaveText(std::get<1>(info.param));
}

TEST_P(LeftMidRequest, ShowsItsAnswerOnReturnAndUncoversTheGameMeanwhile) {
    const auto& [row, leave] = GetParam();
    if (!row.act) GTEST_SKIP() << "sent during the start, before there is a screen to leave";
    if (row.arrange) row.arrange(*this);
    Start();
    // Idle as the game counts it: no request in flight either.
    runtime->add_idle_probe([this] { return http->in_flight() == 0; });
    Run(3);
    http->clear_requests();
    FakeAnswer late = row.good.empty() ? FakeAnswer::image(shell::testing::picture()) : FakeAnswer::ok(row.good);
    http->rescript(row.endpoint, row.action, std::move(late).delayed_seconds(kAnswerDelay));
    row.act(*this);
    if (runtime->scene()->name() != "Categories") GTEST_SKIP() << "a request of the quiz scene, which has no sections";
    const std::string section = SectionOnScreen(*this);
    ASSERT_FALSE(section.empty()) << "no section on screen";
    auto sent = [&] {
        return row.action.empty() ? http->requests_to(row.endpoint) : http->requests_to(row.endpoint, row.action);
    };

    switch (leave) {
        case Leave::BeforeTheAnswer: Step(); break;
        case Leave::RightAfterTheAnswer: Run(kAnswerDelay + 0.1); break;
        case Leave::DuringTheMotion: Run(kAnswerDelay + 1.0); break;
    }
    ASSERT_FALSE(sent().empty()) << "the row never sent its request";
    const std::string away = section == "Home" ? "Promo" : "Home";
    Tap(At("SideMenu/Grid/" + away + "Button"));
    Run(kAnswerDelay + 0.5);
    EXPECT_FALSE(LoadingCovers()) << "the loading overlay stays over " << away << " after the answer came";
    EXPECT_TRUE(harness->run_until_idle(kIdleBound)) << "the game never becomes idle while " << section << " is hidden";

    Tap(At("SideMenu/Grid/" + section + "Button"));
    EXPECT_TRUE(harness->run_until_idle(kIdleBound)) << "the game never becomes idle back on " << section;
    EXPECT_FALSE(LoadingCovers()) << "the loading overlay covers " << section << " on return";
    EXPECT_EQ(LoadingLabel(*this), "") << "a dead \"Loading...\" on return";
    if (row.shown) {
        EXPECT_TRUE(row.shown(*this));
    }
}

}  // namespace hostile
