// A bet through the real `skins` executable against its demo server: the wheel stops with the
// server's number under the pointer, and the balance and the win sound follow that number.

#include <cmath>

#include "../app/game_session.h"

namespace skins::testing {
namespace {

constexpr const char* kWheel = "Sections/Roulette/View/Grid";

class RouletteEndToEnd : public GameSession {
protected:
    // The number on the wheel's cell `index` (the cells share one name, so the tree tells them).
    std::string Number(std::size_t index) {
        json cells = Ask({{"cmd", "tree"}, {"path", kWheel}})["tree"].value("children", json::array());
        if (index >= cells.size()) return "";
        for (const json& part : cells[index].value("children", json::array()))
            if (part.value("name", "") == "Label") return part.value("text", "");
        return "";
    }
};

TEST_F(RouletteEndToEnd, TheWheelStopsOnTheServersNumber) {
    game->give_money(100);  // $125
    Restart();
    Show("Roulette");
    EXPECT_EQ(Text("Sections/Roulette/AmountLabel"), "$ 5");
    ASSERT_TRUE(State("Sections/Roulette/SpinButton").value("button_enabled", false));
    Tap("Sections/Roulette/Bets/redEvenLabel");
    game->sounds();

    Tap("Sections/Roulette/SpinButton");
    ASSERT_EQ(Children(kWheel), 30u);
    // The target cell, index 25, rests under the pointer.
    const double pointer = State("Sections/Roulette/pointer")["world_position"]["x"];
    const double target = State(kWheel, 25)["world_position"]["x"];
    EXPECT_NEAR(target, pointer, 1.0);
    const std::string number = Number(25);
    ASSERT_FALSE(number.empty());
    const int result = std::stoi(number);
    const bool won = result % 2 == 0;  // 0 counts as even: the server pays what the client announces

    const std::string balance = ServerBalance();
    EXPECT_EQ(balance, won ? "130.00" : "120.00") << "result " << result;
    EXPECT_EQ(Text("TopBar/Balance"), won ? "$ 130" : "$ 120");
    auto heard = game->sounds();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "coin"), won ? 1 : 0) << "result " << result;
    EXPECT_GE(std::count(heard.begin(), heard.end(), "roll"), 1);
    EXPECT_TRUE(State("Sections/Roulette/SpinButton").value("button_enabled", false));
}

}  // namespace
}  // namespace skins::testing
