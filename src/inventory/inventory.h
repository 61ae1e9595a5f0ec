#pragma once
// The inventory screen: every time it is shown it fetches the player's skins and rebuilds a
// grid of "skin_item" cells, in the order the server sends. A cell shows the skin's picture,
// price, quality and its name in the rarity's colour; a tap opens the skin modal, from which
// the skin is sold (SellSkin).
//
// The grid object carries Inventory and generateGrid together, inside a scroll view on its
// parent:
//
//   Inventory::LoadUserSkins  (on activation) -> generateGrid::Generate -> fillGridElements
//                                                                        -> setItemInfo per cell

#include <string>
#include <vector>

#include "platform/core/task.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"

namespace inventory {

class Inventory : public platform::Component, public shell::Inventory {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The skins of the last inventory answer that could be read.
    static inline std::vector<InventoryItemSkin> skins;
    // The inventory endpoint, built when the component is created.
    static inline std::string apiUrl;

    platform::Task<void> LoadUserSkins();

    void on_created() override;
    void on_activated() override { start_task(LoadUserSkins()); }
};

class generateGrid : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // Rebuilds the cells from Inventory::skins.
    void Generate();
    platform::Task<void> fillGridElements();
    // Fills one cell; the cell is held by handle, so a rebuild during the picture download
    // leaves the task nothing to write into.
    platform::Task<void> setItemInfo(shell::Inventory::InventoryItemSkin item, platform::ObjectHandle cell);

    // "Open a case to get skins", shown while the last answer had no skins (layout; optional).
    platform::SceneObject* emptyLabel = nullptr;

    // The z the grid is moved to, in front of the view's background.
    static constexpr float kGridZ = 190;
};

}  // namespace inventory
