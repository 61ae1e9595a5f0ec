// The case shop, an opening and the inventory through the real `skins` executable and its
// automation driver, against the embedded demo server.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../app/game_process.h"

namespace skins::testing {
namespace {

using nlohmann::json;

const std::string kRankCases = "Sections/Shop/ShopPart/ShopView/ShopGrid/rank_parent/CasesGrid";
const std::string kRow = "Sections/Shop/PreviewPart/RowView/Row";
const std::string kModal = "Modals/UniversalSkinModal";
const std::string kInventory = "Sections/Inventory/View/Grid";

// Each test runs its own game process with its own data directory, so money and skins from one
// test never reach the next.
class CasesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_cases_" + std::to_string(getpid()) + "_" + info->name());
        // Cleared before the start as well, since an aborted run with the same process id could
        // have left a saved player behind.
        std::filesystem::remove_all(dir);
        game = std::make_unique<GameProcess>(
            std::vector<std::string>{"--demo", "--headless", "--lang", "en", "--data-dir", dir.string(), "--automation"});
        ASSERT_TRUE(game->started());
        Ask({{"cmd", "idle"}, {"max_seconds", 20}});
    }
    void TearDown() override {
        // The process is let go before its data directory is deleted, so it does not lose files it
        // is still using.
        game.reset();
        std::filesystem::remove_all(dir);
    }

    // A failed command is reported but does not stop the test. Callers get an object in any case,
    // because value() throws on other JSON types.
    json Ask(const json& command) {
        json answer = game->ask(command.dump());
        EXPECT_TRUE(answer.is_object() && answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer.is_object() ? answer : json::object();
    }
    // Game time; `idle` would wait out the rank bar's flash on the hidden home section.
    void Advance(double seconds) { Ask({{"cmd", "advance"}, {"seconds", seconds}}); }
    // A child counts from zero and picks among cells that share a name; -1 leaves it out and taps
    // the path itself.
    json Tap(const std::string& path, int child = -1) {
        json command{{"cmd", "tap"}, {"path", path}};
        if (child >= 0) command["child"] = child;
        return Ask(command);
    }
    json State(const std::string& path, int child = -1) {
        json command{{"cmd", "state"}, {"path", path}};
        if (child >= 0) command["child"] = child;
        return Ask(command);
    }
    std::string Text(const std::string& path) { return State(path).value("plain_text", std::string("<no text>")); }
    std::size_t Children(const std::string& path) { return State(path).value("children", json::array()).size(); }
    // "$ 1,234.50" as a number of dollars.
    static double Dollars(std::string text) {
        // Without its commas "$ 1,234.50" reads as 1234.5; stod() would otherwise stop at the
        // comma and give 1.
        std::erase(text, ',');
        auto at = text.find("$ ");
        // Text without a "$ " gives NaN, which no comparison accepts, so a missing label cannot
        // pass for a sum of money.
        return at == std::string::npos ? NAN : std::stod(text.substr(at + 2));
    }
    double Balance() { return Dollars(Text("TopBar/Balance")); }
    // The text of a cell's "rarityBg/title" (cells of a grid share their name, so by number).
    std::string CellTitle(const std::string& grid, int cell) {
        // Depth 2 is just enough: the cell's children and, below "rarityBg", its title.
        json tree = Ask({{"cmd", "tree"}, {"path", grid}, {"child", cell}, {"max_depth", 2}});
        for (const auto& child : tree["tree"]["children"])
            if (child.value("name", "") == "rarityBg" && !child["children"].empty())
                return child["children"][0].value("text", std::string());
        return "<no title>";
    }
    // The modal counts as shown exactly at y = 0. An answer without a position falls back to -1
    // and reads as hidden.
    bool ModalShown() { return State(kModal).value("position", json::object()).value("y", -1.0) == 0.0; }

    std::filesystem::path dir;
    std::unique_ptr<GameProcess> game;
};

TEST_F(CasesEndToEnd, ANewPlayerOpensARecruitCaseAndSellsTheWonSkin) {
    EXPECT_DOUBLE_EQ(Balance(), 25);
    Tap("SideMenu/Grid/ShopButton");
    Advance(2);
    // The Recruit block's ordinary cases follow its two real ones: the first the $25 buys.
    const std::size_t cells = Children(kRankCases);
    ASSERT_GE(cells, 3u);
    bool opened = false;
    // Starts at 2 to pass over the two real cases, which is why at least three cells are required
    // above. It stops at the first case whose open button is enabled.
    for (int cell = 2; cell < int(cells) && !opened; ++cell) {
        Tap(kRankCases, cell);
        Advance(1);
        if (State("Sections/Shop/PreviewPart/OpenButton").value("button_enabled", false)) {
            opened = true;
        } else {
            // Too dear for the balance: the preview has to be left again before the next cell can
            // be tapped.
            Tap("Sections/Shop/PreviewPart/BackButton");
            Advance(0.5);
        }
    }
    ASSERT_TRUE(opened) << "no Recruit case within $25";
    EXPECT_GT(Children("Sections/Shop/PreviewPart/LootView/LootGrid"), 0u);

    // The result is dropped on purpose, so that the call after the opening shows the opening's
    // sounds and not the clicks made on the way.
    game->sounds();
    Tap("Sections/Shop/PreviewPart/OpenButton");
    // Long enough in game time for the row to roll out and the modal to come up.
    Advance(8);
    ASSERT_EQ(Children(kRow), 40u);
    // The cell at the pointer is the fifth from the end, and it is the skin shown.
    const double pointer = State("Sections/Shop/PreviewPart/pointer").value("world_position", json::object()).value("x", 1e9);
    // Index 35 of 40 is the fifth from the end. The two fallbacks lie far apart, so a missing
    // position fails the comparison instead of matching.
    const double won = State(kRow, 35).value("world_position", json::object()).value("x", -1e9);
    EXPECT_NEAR(won, pointer, 1.0);
    ASSERT_TRUE(ModalShown());
    const std::string title = Text(kModal + "/title");
    const std::string rowTitle = CellTitle(kRow, 35);
    // The row's title may have more text in front of the skin's name, so only its end is compared.
    // The size check keeps the unsigned subtraction from wrapping round.
    ASSERT_GE(rowTitle.size(), title.size());
    EXPECT_EQ(rowTitle.substr(rowTitle.size() - title.size()), title) << rowTitle;
    auto sounds = game->sounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "roll"), sounds.end());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "openCase"), sounds.end());

    // Sold from the modal: the balance rises by the skin's price; the row stays.
    const double before = Balance();
    // Balance and price are read while the modal is still open, before the sale changes both.
    const double price = Dollars(Text(kModal + "/price"));
    Tap(kModal + "/buttons/sellButton");
    Advance(1);
    // A little over one cent of tolerance, for rounding and for the binary form of the amounts.
    EXPECT_NEAR(Balance(), before + price, 0.011);
    EXPECT_FALSE(ModalShown());
    EXPECT_EQ(Children(kRow), 40u);
    // The player's record holds the balance as a string and has to agree with the label, so the
    // sale was not just drawn on the screen.
    EXPECT_NEAR(std::stod(game->player().value("Balance", std::string("0"))), before + price, 0.011);
}

TEST_F(CasesEndToEnd, TheInventoryListsTheServersOrderAndASoldSkinsCellGoes) {
    // Both skins are given before the inventory is opened, the rare one last, so it is the newest.
    json first = game->give_skin({{"rarity", "common"}});
    json second = game->give_skin({{"rarity", "rare"}});
    const std::string firstName = first["item"].value("Name_en", "");
    const std::string secondName = second["item"].value("Name_en", "");
    // An empty name would be found in any title and make the order check meaningless.
    ASSERT_FALSE(firstName.empty());
    Tap("SideMenu/Grid/InventoryButton");
    Advance(2);
    ASSERT_EQ(Children(kInventory), 2u);
    auto titleOf = [&](int cell) { return CellTitle(kInventory, cell); };
    // Newest first.
    EXPECT_NE(titleOf(0).find(secondName), std::string::npos) << titleOf(0);
    EXPECT_NE(titleOf(1).find(firstName), std::string::npos) << titleOf(1);

    const double before = Balance();
    // Cell 0 is the newest skin, so this sells the second one given.
    Tap(kInventory, 0);
    Advance(0.5);
    ASSERT_TRUE(ModalShown());
    Tap(kModal + "/buttons/sellButton");
    Advance(1);
    ASSERT_EQ(Children(kInventory), 1u);
    // The cells are numbered anew after the sale: the older skin has moved up to 0.
    EXPECT_NE(titleOf(0).find(firstName), std::string::npos) << titleOf(0);
    EXPECT_GT(Balance(), before);
}

}  // namespace
}  // namespace skins::testing
