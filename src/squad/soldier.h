#pragma once
// A soldier's equipment: eight slot cells, the soldier's full-size picture and power, and
// the skin picker for one slot. The squad screen has three parts (list, equipment, picker);
// Soldier switches them and runs every soldier request, on the Soldier component of the
// object recorded in Soldier::thisGo.
//
//   tap on a soldier cell      -> Soldier::GetSoldier(id): "getSoldier", cells filled
//   tap on an empty slot cell  -> Soldier::GetFilteredInventory(slot): the picker opens
//   tap on a picker cell       -> Soldier::SetSkinToSlot(slot, skinId): "setItem"
//   tap on a filled slot cell  -> Soldier::RemoveSkin(slot): "removeItem", at once
//
// Every failure hides the loading overlay (a connection or HTTP error, an empty answer, an
// answer that is no soldier record); the cells keep what they showed. A soldier answer
// counts only with its ID (an error answer decodes into an empty record). With no soldier
// held the cells stay reset.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"

namespace platform::ui {
class Label;
}

namespace squad {

class Soldier : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    using InventoryItemSkin = shell::Inventory::InventoryItemSkin;

    // One soldier as the server returns it; each slot is empty (nullopt) or holds a skin.
    struct TeamSoldier {
        std::optional<std::string> ID;
        std::optional<std::string> Image;
        std::optional<std::string> ImageFull;
        std::int32_t Power = 0;
        std::optional<InventoryItemSkin> Pistol, Rifle, Smg, Heavy, KnifeLeft, KnifeRight, Sniper, Gloves;
    };

    // The slots in slot order; the names are the server's slot identifiers and the names of
    // the equipment cells.
    static constexpr std::array<std::string_view, 8> kSlotNames = {"Pistol",    "Rifle",      "Smg",    "Heavy",
                                                                    "KnifeLeft", "KnifeRight", "Sniper", "Gloves"};
    static std::array<std::optional<InventoryItemSkin>*, 8> Slots(TeamSoldier& soldier);
    // A slot counts as filled when it holds a skin that has an ID.
    static bool SlotFilled(const std::optional<InventoryItemSkin>& skin) { return skin && skin->ID; }

    // A soldier answer by name; refused without an ID.
    static platform::Result<TeamSoldier> DecodeSoldier(std::string_view body);

    static inline std::optional<TeamSoldier> soldier;
    static inline std::string soldierId;
    static inline std::vector<InventoryItemSkin> filteredInventory;
    static inline platform::ObjectHandle equipmentPart, squadListPart, squadInventoryPart;
    static inline platform::ObjectHandle thisGo;

    // Layout fields, copied into the statics at creation.
    platform::SceneObject* equipmentPartPublic = nullptr;
    platform::SceneObject* squadListPartPublic = nullptr;
    platform::SceneObject* squadInventoryPartPublic = nullptr;

    // Entry points of the cells (static: they find the Soldier on thisGo).
    static void GetSoldier(std::string id);
    static void RemoveSkin(std::string slot);
    static void GetFilteredInventory(std::string slot);
    static void SetSkinToSlot(std::string slot, std::string skinId);

    // Layout bindings.
    void ExtCallLoadSoldier() { start_task(LoadSoldier()); }
    void ExtCallChangeSoldierSkin();
    void BackToSquadList();
    void BackToSoldier();
    // The tasks with no sound and no part switch.
    void ExtCallRemoveSkin(std::string slot) { start_task(RemoveSkinCoroutine(std::move(slot))); }
    void ExtCallGetFilteredInventory(std::string slot) { start_task(GetFilteredInventoryCoroutine(std::move(slot))); }
    void ExtCallSetSlot(std::string slot, std::string skinId) {
        start_task(SetSlotCoroutine(std::move(slot), std::move(skinId)));
    }

    platform::Task<void> LoadSoldier();
    platform::Task<void> GetFilteredInventoryCoroutine(std::string slot);
    platform::Task<void> SetSlotCoroutine(std::string slot, std::string skinId);
    platform::Task<void> RemoveSkinCoroutine(std::string slot);
    platform::Task<void> ChangeSoldierSkinCoroutine();

    void on_created() override;

private:
    static Soldier* Instance();
};

// The equipment part: the eight slot cells in slot order, the soldier's picture target and
// the power label.
class GenerateSoldierEquipment : public platform::Component {
public:
    std::vector<platform::SceneObject*> skinsCells;
    platform::SceneObject* soldierContainer = nullptr;
    platform::ui::Label* powerLabel = nullptr;

    // Empties the cells: default colour, no signs, no texts, no slot, and ends the picture
    // downloads of the last fill. Called from the Soldier's tasks, never from this one's.
    void RefreshCells();
    platform::Task<void> fillGridElements();
    void Generate() { start_task(fillGridElements()); }
    void LoadSoldierImage();

    // The equipment part's component (on Soldier::equipmentPart).
    static GenerateSoldierEquipment* Find();
};

// A slot cell: `slot` is the cell's name once filled (empty after a reset), `full` while
// it shows a skin.
class EquipSkinClickHandler : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    std::string slot;
    bool full = false;
    void on_tapped() override;
};

// The picker's grid (tag "filtered_inventory").
class GenerateFilteredInventory : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The picker's pictures are drawn above its panel, which is above the dimmer.
    static constexpr int kPictureDepth = 12;
    // "No skins for this slot", shown while the slot's list is empty (layout; optional).
    platform::SceneObject* emptyLabel = nullptr;

    void Generate(std::string slot);
    platform::Task<void> fillGridElements(std::string slot);
    platform::Task<void> setItemData(Soldier::InventoryItemSkin skin, platform::ObjectHandle cell);
};

// A picker cell: a tap puts its skin into the slot.
class SetSkinToSlot : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    std::string slot;
    std::string skinId;
    void on_tapped() override;
};

// The title of a skin: category prefix, type, " | ", name in the player's language.
// The prefix's colour is made readable on `background`, the colour behind the title.
std::string SkinTitle(const shell::Inventory::InventoryItemSkin& skin, platform::Color background);

}  // namespace squad

template <>
struct platform::json::Describe<squad::Soldier::TeamSoldier> {
    using S = squad::Soldier::TeamSoldier;
    static constexpr auto fields = std::make_tuple(
        field("ID", &S::ID), field("Image", &S::Image), field("ImageFull", &S::ImageFull), field("Power", &S::Power),
        property("Pistol", &S::Pistol), property("Rifle", &S::Rifle), property("Smg", &S::Smg),
        property("Heavy", &S::Heavy), property("KnifeLeft", &S::KnifeLeft), property("KnifeRight", &S::KnifeRight),
        property("Sniper", &S::Sniper), property("Gloves", &S::Gloves));
};
