#pragma once
// SellSkin: the component of a skin cell that opens the skin modal for its skin and sells
// the skin back to the game server. Inventory cells use the deleting variants (the sold cell
// goes and the grid closes the gap); the won cell of a case opening uses the others (the
// reveal row stays as it is).
//
//   cell.add_component<SellSkin>();        // skinId, skinObject set by the grid
//   ...picture arrives...                  // skinTexture set, pictureLoadEnded = true
//   sell->ExtCallShowSkinModal();          // the modal; its sell button runs ExtCallSell

#include <string>

#include "platform/core/task.h"
#include "platform/core/texture.h"
#include "platform/scene/scene.h"
#include "platform/ui/action_guard.h"
#include "shell/inventory_records.h"

namespace inventory {

class SellSkin : public platform::Component {
public:
    std::string skinId;
    shell::Inventory::InventoryItemSkin skinObject;
    // The cell's former parent, remembered just before a sold cell is destroyed.
    platform::ObjectHandle _parent;
    platform::TexturePtr skinTexture;
    // The cell's picture load has ended, with or without a picture: the modal may open from
    // then on (without a picture when the download failed, so the skin can still be sold).
    bool pictureLoadEnded = false;

    // Opens the skin modal with ExtCallSell once the cell's picture load has ended.
    void ExtCallShowSkinModal();
    // The reveal of a case opening: the reveal sound, the opening ends, the modal opens with
    // ExtCallSellWithoutDelete.
    void ExtCallShowSkinModalWithoutDelete();
    // A player's action: the sell button takes no tap until the answer (ui::start_action).
    void ExtCallSell() { platform::ui::start_action(*this, Sell(true)); }
    void ExtCallSellWithoutDelete() { platform::ui::start_action(*this, Sell(false)); }

    // Posts "sellSkin". Only an answer that reads as a user with a readable Balance changes
    // anything: the balance (and nothing else of the user), the coin sound and, with
    // deleteCellAfterSell, the cell.
    platform::Task<void> Sell(bool deleteCellAfterSell);

    void on_destroyed() override;

private:
    // The modal's sell action: finds this cell's component again when the button is pressed.
    using SellMethod = void (SellSkin::*)();
    void ShowModal(SellMethod sell);
};

}  // namespace inventory
