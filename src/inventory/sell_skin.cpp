/*
 * Opens the skin modal for a cell and carries out the sale its button asks for. Each opening
 * method hands ShowModal the matching sell method, which ends in Sell; the balance changes only
 * once the answer has passed Sell's checks, and on_destroyed then lets the grid close up after a
 * deleted cell.
 */
#include "inventory/sell_skin.h"

#include "platform/format/format.h"
#include "platform/json/json.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/user_controlller.h"

namespace inventory {

using shell::Main;

void SellSkin::ShowModal(SellMethod sell) {
    // The modal can outlast the cell, as when the grid is rebuilt, so the callback holds a handle
    // instead of this; a press after that finds no object and sells nothing.
    platform::ObjectHandle cell = object().handle();
    Main::ShowSkinModal(skinObject, skinTexture, [cell, sell] {
        platform::SceneObject* o = cell.get();
        if (auto* self = o ? o->get_component<SellSkin>() : nullptr) (self->*sell)();
    });
}

void SellSkin::ExtCallShowSkinModal() {
    if (!skinTexture && !pictureLoadEnded) return;
    ShowModal(&SellSkin::ExtCallSell);
}

void SellSkin::ExtCallShowSkinModalWithoutDelete() {
    Main::openCaseAudio.Play();
    shell::CommonCaseData::caseOpening = false;
    ShowModal(&SellSkin::ExtCallSellWithoutDelete);
}

platform::Task<void> SellSkin::Sell(bool deleteCellAfterSell) {
    using shell::UserControlller;
    shell::net::ActionForm fields{shell::net::kUID, shell::net::kCode, shell::net::kAction, {"skinId", skinId}};
    auto result = co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.user), "sellSkin",
                                                  std::move(fields));
    if (!result) co_return;  // failed, empty or refused: logged (and a refusal shown)
    auto user = platform::json::decode_lenient<UserControlller::User>(result.body());
    if (!user) {
        log().warn("sellSkin answer: {}", user.error());
        co_return;
    }
    if (!user->Balance || !platform::format::parse_float_invariant(*user->Balance)) {
        log().warn("sellSkin answer: no readable Balance");
        co_return;
    }
    UserControlller::currentUser.Balance = std::move(user->Balance);
    Main::coinAudio.Play();
    Main::UpdateBalance();
    if (deleteCellAfterSell) {
        // Taken before destroy() because on_destroyed reads it.
        platform::SceneObject* parent = object().parent();
        _parent = parent ? parent->handle() : platform::ObjectHandle{};
        object().destroy();
    }
}

// Only a sale with deletion sets _parent. When a rebuild destroys the cells, the handle is still
// empty and no cell triggers a reposition.
void SellSkin::on_destroyed() {
    platform::SceneObject* parent = _parent.get();
    if (auto* grid = parent ? parent->get_component<platform::ui::Grid>() : nullptr) grid->reposition();
}

}  // namespace inventory
