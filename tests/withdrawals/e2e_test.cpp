// The withdrawals list through the real `skins` executable against its demo server: seeded
// withdrawals in several states with their badges, the problem notification, and a state
// that moves on with the server's clock.

#include <algorithm>
#include <map>

#include "../app/game_session.h"

namespace skins::testing {
namespace {

constexpr const char* kList = "Sections/Withdrawals/View/Grid";

class WithdrawalsEndToEnd : public GameSession {
protected:
    // The badge titles of the list, in order (the cells share one name, so the tree tells them).
    std::vector<std::string> Badges() {
        std::vector<std::string> out;
        json list = Ask({{"cmd", "tree"}, {"path", kList}})["tree"];
        for (const json& cell : list.value("children", json::array()))
            for (const json& part : cell.value("children", json::array()))
                if (part.value("name", "") == "status")
                    for (const json& piece : part.value("children", json::array()))
                        if (piece.value("name", "") == "Label") out.push_back(piece.value("text", ""));
        return out;
    }
};

TEST_F(WithdrawalsEndToEnd, StatesBadgesAndTheProblemNotification) {
    Show("Withdrawals");
    EXPECT_TRUE(State("Sections/Withdrawals/EmptyListLabel").value("active", false));

    game->set_problem_chance(0);
    game->seed_withdrawals("CREATED");
    game->seed_withdrawals("TRADING");
    game->seed_withdrawals("RESOLVED");
    game->seed_withdrawals("PROBLEMS", 2);
    Show("Withdrawals");
    EXPECT_FALSE(State("Sections/Withdrawals/EmptyListLabel").value("active", true));
    auto badges = Badges();
    ASSERT_EQ(badges.size(), 5u);
    // The first cell's badge colour goes with its title.
    const std::map<std::string, std::string> colours = {{"Processing", "5C00FFFF"}, {"Trade sent", "E89A00FF"},
                                                        {"Succeded", "189C14FF"}, {"STEAM acc issue", "EE4040FF"}};
    EXPECT_EQ(State(std::string(kList) + "/withdrawal/status/Sprite")["color"].value("hex", std::string()),
              colours.at(badges.front()));
    std::sort(badges.begin(), badges.end());
    EXPECT_EQ(badges, (std::vector<std::string>{"Processing", "STEAM acc issue", "STEAM acc issue", "Succeded", "Trade sent"}));
    EXPECT_EQ(Text("ErrorNotification/Label"),
              "Check STEAM settings: there's probably a trade freeze or your inventory is private");
    EXPECT_EQ(State("ErrorNotification")["position"].value("y", 0.0), 425.0);

    // Five minutes on, the new withdrawal's trade is sent.
    game->move_server_clock(301);
    Show("Withdrawals");
    badges = Badges();
    EXPECT_EQ(std::count(badges.begin(), badges.end(), "Processing"), 0);
    EXPECT_EQ(std::count(badges.begin(), badges.end(), "Trade sent"), 2);
}

}  // namespace
}  // namespace skins::testing
