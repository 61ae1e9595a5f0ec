#include "inventory/inventory.h"

#include "inventory/sell_skin.h"
#include "platform/json/json.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace inventory {

namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::UtilsCommon;

namespace {
// The money's colour on the cells (the template's FFD24A).
constexpr platform::Color kPriceColor{1.f, 0xD2 / 255.f, 0x4A / 255.f, 1};
}  // namespace

const platform::LayoutNeeds Inventory::layout_needs = {platform::needs::self<generateGrid>()};
const platform::LayoutNeeds generateGrid::layout_needs = {platform::needs::self<ui::Grid>()};

void Inventory::on_created() { apiUrl = shell::Api::GenerateUrl(shell::Api::urls.inventory); }

platform::Task<void> Inventory::LoadUserSkins() {
    Main::ShowLoading();
    // The inventory request names no action: "inventory" names it in the log only.
    shell::net::ActionForm form{shell::net::kUID, shell::net::kCode};
    auto result = co_await shell::net::PostAction(apiUrl, "inventory", std::move(form), shell::net::kNoChecks);
    const auto& answer = result.answer;
    // Every answer that builds no grid uncovers the screen; the previous cells stay.
    if (answer.failed) {
        Main::HideLoading();
        co_return;
    }
    if (shell::net::EmptyBody(answer)) {
        Main::HideLoading();
        co_return;
    }
    auto decoded = platform::json::decode_lenient<std::vector<InventoryItemSkin>>(answer.body);
    if (!decoded) {
        log().warn("inventory answer: {}", decoded.error());
        // Too many skins to hold: the player is told, and the cells shown before stay.
        shell::net::ShowIfTooLarge(answer, decoded.error());
        Main::HideLoading();
        co_return;
    }
    skins = std::move(*decoded);
    if (auto* grid = object().get_component<generateGrid>()) {
        grid->Generate();
    } else {
        log().warn("inventory: no generateGrid beside Inventory");
        Main::HideLoading();
    }
}

void generateGrid::Generate() {
    object().destroy_children();
    start_task(fillGridElements());
}

platform::Task<void> generateGrid::fillGridElements() {
    SceneObject& self = object();
    if (emptyLabel) emptyLabel->set_active(Inventory::skins.empty());
    for (const auto& skin : Inventory::skins) {
        auto made = runtime().instantiate("skin_item", self);
        if (!made) {
            log().warn("inventory cell: {}", made.error());
            continue;
        }
        SceneObject& cell = **made;
        auto* sell = cell.get_component<SellSkin>();
        if (!sell) sell = &cell.add_component<SellSkin>();
        sell->skinId = skin.ID.value_or("");
        sell->skinObject = skin;
        start_task(setItemInfo(skin, cell.handle()));
    }

    auto* grid = self.get_component<ui::Grid>();
    if (grid) grid->reposition();
    auto* bounds = self.get_component<ui::WidgetCollider>();
    if (bounds)
        bounds->fit();
    else
        bounds = &self.add_component<ui::WidgetCollider>();
    bounds->set_enabled(false);

    SceneObject* parent = self.parent();
    auto* view = parent ? parent->get_component<ui::ScrollView>() : nullptr;
    const float w = view ? view->panel().width() : ui::kCanvasWidth;
    if (grid && grid->cell_width() > 0) {
        grid->set_max_per_line(int(w / grid->cell_width()));
        grid->reposition();
    }
    // The cells start at the view's left edge. (Cell 0's centre sits at the grid's origin, so
    // the origin is half a cell in from that edge.) In front of the view at z 190, then kept
    // inside the view along the way it scrolls.
    const float half_cell = grid ? grid->cell_width() / 2 : bounds->width() / 2;
    const float view_left = (view ? view->panel().clip_center().x : 0) - w / 2;
    platform::Vec3 p = self.local_position();
    self.set_local_position({view_left + half_cell, p.y, kGridZ});
    if (grid) grid->constrain_within_panel();

    co_await platform::next_frame();
    Main::HideLoading();
}

platform::Task<void> generateGrid::setItemInfo(shell::Inventory::InventoryItemSkin item, platform::ObjectHandle cell) {
    SceneObject* o = cell.get();
    if (!o) co_return;
    if (auto* price = shell::LabelAt(*o, "price")) {
        auto text = UtilsCommon::ConvertToRublesIfNeeded(item.Price, "N", false);
        if (text)
            price->set_text(*text);
        else
            log().warn("inventory cell price: {}", text.error());
    }
    if (auto* quality = shell::LabelAt(*o, "Container/quality")) quality->set_text(item.Quality.value_or(""));
    const platform::Color color = UtilsCommon::CellRarityColor(item.Rarity);
    // The title reads on the rarity colour behind it: black or white, and the prefix's colour
    // made readable there.
    if (auto* title = shell::LabelAt(*o, "rarityBg/title"))
        title->set_text(UtilsCommon::GetCategoryLabel(item.get_Category(), color) + item.Type.value_or("") + " | " +
                        UtilsCommon::GetLocalizedString(shell::OrEmpty(item.Name_ru), shell::OrEmpty(item.Name_en)));
    UtilsCommon::ColorTextFor(o->find_child("rarityBg/title"), color);
    // The price keeps the money's yellow where it reads, darker or lighter where it would not.
    if (auto* price = shell::LabelAt(*o, "price")) price->set_color(ui::readable_variant(kPriceColor, color));
    for (const char* part : {"rarityBg", "priceBg"})
        if (SceneObject* colored = o->find_child(part)) ui::tween_color(*colored, color, 0.7);

    const std::string url = item.Image.value_or("");
    if (SceneObject* container = o->find_child("Container")) co_await UtilsCommon::LoadTextureWithCache(url, *container);

    o = cell.get();
    auto* sell = o ? o->get_component<SellSkin>() : nullptr;
    if (!sell) co_return;
    if (const auto* cached = UtilsCommon::FindPreloadedTexture(url)) sell->skinTexture = cached->texture;
    sell->pictureLoadEnded = true;
}

}  // namespace inventory
