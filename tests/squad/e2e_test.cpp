// The squad through the real `skins` executable against its demo server: buying a soldier,
// equipping a fitting skin and taking it off, collecting a filled buffer.

#include "../app/game_session.h"

namespace skins::testing {
namespace {

constexpr const char* kList = "Sections/Squad/List/View/Grid";
constexpr const char* kEquipment = "Sections/Squad/Equipment";

class SquadEndToEnd : public GameSession {};

TEST_F(SquadEndToEnd, BuyEquipTakeOffAndCollect) {
    game->give_money(500);  // $525 in all
    Restart();
    Show("Squad");
    ASSERT_EQ(Children(kList), 1u);
    EXPECT_EQ(Text(std::string(kList) + "/squad_list_add/price"), "$ 100");
    EXPECT_TRUE(State(kList, 0).value("button_enabled", false));

    // Buy: the balance and the add cell's price follow.
    Tap(kList, 0);
    EXPECT_EQ(ServerBalance(), "425.00");
    EXPECT_EQ(Text("TopBar/Balance"), "$ 425");
    ASSERT_EQ(Children(kList), 2u);
    EXPECT_EQ(Text(std::string(kList) + "/squad_list_add/price"), "$ 200");
    EXPECT_EQ(Text(std::string(kList) + "/squad_list_item/tag/Power"), "0");

    // Equip a fitting skin from the picker; the power is the server's.
    auto item = game->give_skin({{"kind", "Rifle"}});
    ASSERT_TRUE(item.value("ok", false)) << item.dump();
    Tap(kList, 0);
    EXPECT_TRUE(State(kEquipment).value("active", false));
    EXPECT_EQ(Text(std::string(kEquipment) + "/Power"), "0 / 800");
    Tap(std::string(kEquipment) + "/Slots/Rifle");
    ASSERT_EQ(Ask({{"cmd", "find"}, {"tag", "filtered_inventory"}})["objects"].size(), 1u);
    ASSERT_EQ(State("Sections/Squad/Picker/View/Grid").value("children", json::array()).size(), 1u);
    Tap("Sections/Squad/Picker/View/Grid", 0);
    EXPECT_FALSE(State("Sections/Squad/Picker").value("active", true));
    const std::string equipped = Text(std::string(kEquipment) + "/Power");
    EXPECT_NE(equipped, "0 / 800");
    EXPECT_EQ(State(std::string(kEquipment) + "/Slots/Rifle/imageBg/RemoveButton").value("alpha", 0.0), 1.0);

    // Back on the list the server's squad says the same power.
    Tap(std::string(kEquipment) + "/BackButton");
    const std::string power = Text(std::string(kList) + "/squad_list_item/tag/Power");
    EXPECT_EQ(power + " / 800", equipped);

    // Take it off and put it on again.
    Tap(kList, 0);
    Tap(std::string(kEquipment) + "/Slots/Rifle");
    EXPECT_EQ(Text(std::string(kEquipment) + "/Power"), "0 / 800");
    EXPECT_EQ(State(std::string(kEquipment) + "/Slots/Rifle/imageBg/Add").value("alpha", 0.0), 1.0);
    Tap(std::string(kEquipment) + "/Slots/Rifle");
    Tap("Sections/Squad/Picker/View/Grid", 0);
    EXPECT_EQ(Text(std::string(kEquipment) + "/Power"), equipped);
    Tap(std::string(kEquipment) + "/BackButton");

    // Twelve hours fill the buffer; collecting moves it into the balance.
    game->move_server_clock(12 * 3600);
    Show("Squad");
    const std::string buffer = Text("Sections/Squad/List/BufferStatus");
    EXPECT_NE(buffer.rfind("$ 0 /", 0), 0u) << buffer;
    ASSERT_TRUE(State("Sections/Squad/List/UseButton").value("button_enabled", false));
    game->sounds();
    Tap("Sections/Squad/List/UseButton");
    auto heard = game->sounds();
    EXPECT_EQ(heard, (std::vector<std::string>{"clickIn", "coin"}));
    const double collected = std::stod(buffer.substr(2, buffer.find(" /") - 2));
    EXPECT_NEAR(std::stod(ServerBalance()), 425.0 + collected, 0.005);
    EXPECT_EQ(Text("Sections/Squad/List/BufferStatus").rfind("$ 0 /", 0), 0u);
    EXPECT_FALSE(State("Sections/Squad/List/UseButton").value("button_enabled", true));
}

}  // namespace
}  // namespace skins::testing
