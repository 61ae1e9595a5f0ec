/*
 * Runs the equipment screen of one soldier, from a tap through a server request to redrawn cells.
 * Each request task keeps its decoded answer in the statics of Soldier, and the equipment part and
 * the picker grid draw from those statics. Cells are reset before they are refilled, because the
 * reset ends the downloads and colour tweens of the fill before. When the equipment cells are
 * refilled, the overlay raised by the request task is lowered at the end of the fill; on the other
 * ways the request side lowers it.
 */
#include "squad/soldier.h"

#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace squad {

namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::UtilsCommon;
using Skin = shell::Inventory::InventoryItemSkin;

namespace {

// The soldier actions test no error answer: one is read as an answer, and refused by its decoder.
constexpr shell::net::AnswerChecks kChecks{.empty_body = true, .error_answer = false};

// An action's form: UID, code and action, then its own fields in order. Built outside the
// co_await: a braced list inside one trips the compiler.
shell::net::ActionForm Fields(std::vector<std::string> names, std::vector<std::string> values) {
    // Names and values pair by position. The loop ends at the shorter list, so a surplus entry on
    // either side is left out of the form.
    shell::net::ActionForm form{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) form.emplace_back(names[i], values[i]);
    return form;
}

std::string SquadUrl() { return shell::Api::GenerateUrl(shell::Api::urls.squad); }

// A price that does not convert gives an empty text, so the label goes blank instead of keeping an
// older amount.
std::string Money(const std::optional<std::string>& dollars) {
    auto text = UtilsCommon::ConvertToRublesIfNeeded(dollars, "N", false);
    return text ? *text : std::string();
}

// Takes a null object or one without a Label and then does nothing, so callers can pass the result
// of find_child unchecked.
void SetText(SceneObject* object, std::string text) {
    if (auto* label = object ? object->get_component<ui::Label>() : nullptr) label->set_text(std::move(text));
}

// Shows and hides a sign by its alpha alone; the object stays active.
void SetAlpha(SceneObject* object, float alpha) {
    if (auto* widget = object ? object->get_component<ui::Widget>() : nullptr) widget->set_alpha(alpha);
}

// Null when the skin's rarity is not in the table, so callers test the result before they take a
// colour from it.
const UtilsCommon::Rarity* RarityOf(const Skin& skin) {
    return UtilsCommon::FindRarity(UtilsCommon::rarities, shell::OrEmpty(skin.Rarity));
}

// The search goes on behind the inserted text, so a replacement that contains `from` cannot loop.
// `from` must not be empty, since an empty text matches at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Serves the static entry points, which have no object of their own to reach the scene through.
// Null when there is no runtime, no scene or no tagged object.
SceneObject* FindTagged(std::string_view tag) {
    auto* runtime = shell::Platform::runtime();
    auto* scene = runtime ? runtime->scene() : nullptr;
    return scene ? scene->find_by_tag(tag) : nullptr;
}

void SetActive(const platform::ObjectHandle& part, bool active) {
    if (SceneObject* o = part.get()) o->set_active(active);
}

}  // namespace

// The equipment slots' own colour (the layout's 1E2A44), behind their titles.
constexpr platform::Color kSlotColor{0x1E / 255.f, 0x2A / 255.f, 0x44 / 255.f, 1};

// The separator is put in even when the type or the name is empty. With type "Knife" and name
// "Frost" the text after the prefix is "Knife | Frost".
std::string SkinTitle(const Skin& skin, platform::Color background) {
    return UtilsCommon::GetCategoryLabel(skin.get_Category(), background) + std::string(shell::OrEmpty(skin.Type)) + " | " +
           UtilsCommon::GetLocalizedString(shell::OrEmpty(skin.Name_ru), shell::OrEmpty(skin.Name_en));
}

namespace needs = platform::needs;
// The tag is spelled out again where the picker is looked up, in GetFilteredInventory and in its
// coroutine; the three strings must change together.
const platform::LayoutNeeds Soldier::layout_needs = {needs::tagged<GenerateFilteredInventory>("filtered_inventory")};
// The handler itself reads none of these children. GenerateSoldierEquipment finds them by the same
// paths when it resets and fills the cell, and skips a path it does not find.
const platform::LayoutNeeds EquipSkinClickHandler::layout_needs = {
    needs::child<ui::Widget>("imageBg"),          needs::child<ui::Widget>("imageBg/Container"),
    needs::child<ui::Widget>("imageBg/RemoveButton"), needs::child<ui::Widget>("imageBg/Add"),
    needs::child<ui::Label>("info/title"),        needs::child<ui::Label>("info/price"),
    needs::child<ui::Label>("info/quality")};
const platform::LayoutNeeds GenerateFilteredInventory::layout_needs = {needs::self<ui::Grid>()};
// These are the children that GenerateFilteredInventory::setItemData writes to, by the same paths.
const platform::LayoutNeeds SetSkinToSlot::layout_needs = {
    needs::child<ui::Label>("price"),   needs::child<ui::Label>("Container/quality"), needs::child<ui::Label>("rarityBg/title"),
    needs::child<ui::Widget>("rarityBg"), needs::child<ui::Widget>("priceBg"),        needs::child<ui::Widget>("Container")};

// --- Soldier ----------------------------------------------------------------------------

std::array<std::optional<Skin>*, 8> Soldier::Slots(TeamSoldier& s) {
    // The pointers lead into `s` and hold only as long as it does. The order must match
    // skinsCells, because the fill pairs the two by index: index 2 is Smg, so skinsCells[2] has to
    // be the cell named "Smg". Otherwise a cell would show one slot's skin and send another slot's
    // name.
    return {&s.Pistol, &s.Rifle, &s.Smg, &s.Heavy, &s.KnifeLeft, &s.KnifeRight, &s.Sniper, &s.Gloves};
}

platform::Result<Soldier::TeamSoldier> Soldier::DecodeSoldier(std::string_view body) {
    auto decoded = platform::json::decode_lenient<TeamSoldier>(body);
    if (!decoded) return platform::make_error(decoded.error());
    // An error answer ({"error":2}) reads as a soldier without anything: no soldier at all.
    if (!decoded->ID || decoded->ID->empty()) return platform::make_error("the soldier record has no ID");
    return decoded;
}

// Copies the layout's pointers into static handles, so that the static entry points can switch the
// parts without a Soldier at hand. A Soldier created later takes over all four. A layout field
// left unset becomes an empty handle.
void Soldier::on_created() {
    thisGo = object().handle();
    equipmentPart = equipmentPartPublic ? equipmentPartPublic->handle() : platform::ObjectHandle{};
    squadListPart = squadListPartPublic ? squadListPartPublic->handle() : platform::ObjectHandle{};
    squadInventoryPart = squadInventoryPartPublic ? squadInventoryPartPublic->handle() : platform::ObjectHandle{};
}

// Looks the component up at each call instead of keeping a pointer that could outlive its object.
// On null the callers drop the request, but the sound and the part switches they have already made
// stand.
Soldier* Soldier::Instance() {
    SceneObject* o = thisGo.get();
    auto* s = o ? o->get_component<Soldier>() : nullptr;
    if (!s) shell::Platform::log().warn("soldier: no soldier screen");
    return s;
}

// The id is stored before the task starts because LoadSoldier builds its form from soldierId. The
// later set, remove and change requests read the same static, so they apply to the soldier tapped
// last.
void Soldier::GetSoldier(std::string id) {
    Main::clickInAudio.Play();
    soldierId = std::move(id);
    if (auto* s = Instance()) s->start_task(s->LoadSoldier());
}

// The entry points of a tap that change something on the server go through start_action, while
// those that only read use start_task. The cell keeps its skin until the answer is in.
void Soldier::RemoveSkin(std::string slot) {
    Main::clickOutAudio.Play();
    if (auto* s = Instance()) ui::start_action(*s, s->RemoveSkinCoroutine(std::move(slot)));
}

// Old picker cells go before the request is sent: they carry the slot they were made for, and a
// tap on one during the wait would put a skin into that slot. The equipment part stays active
// under the dimming.
void Soldier::GetFilteredInventory(std::string slot) {
    Main::clickInAudio.Play();
    SetActive(squadInventoryPart, true);
    if (SceneObject* picker = FindTagged("filtered_inventory")) picker->destroy_children();
    Main::FadeScreen(0.8f);
    if (auto* s = Instance()) s->start_task(s->GetFilteredInventoryCoroutine(std::move(slot)));
}

// Closes the picker before the request starts, so the player is back at the equipment cells
// whatever the answer is. A failure leaves those cells as they were.
void Soldier::SetSkinToSlot(std::string slot, std::string skinId) {
    Main::clickOutAudio.Play();
    SetActive(squadInventoryPart, false);
    Main::FadeOutScreen();
    SetActive(equipmentPart, true);
    if (auto* s = Instance()) ui::start_action(*s, s->SetSlotCoroutine(std::move(slot), std::move(skinId)));
}

void Soldier::ExtCallChangeSoldierSkin() {
    Main::clickOutAudio.Play();
    ui::start_action(*this, ChangeSoldierSkinCoroutine());
}

// Only the parts are switched. The soldier held and soldierId are not cleared.
void Soldier::BackToSquadList() {
    Main::clickOutAudio.Play();
    SetActive(equipmentPart, false);
    SetActive(squadListPart, true);
}

// Leaves the picker without a request. Its cells and filteredInventory stay behind, and the next
// GetFilteredInventory removes the cells before it asks for a new list.
void Soldier::BackToSoldier() {
    Main::clickOutAudio.Play();
    SetActive(squadInventoryPart, false);
    Main::FadeOutScreen();
    SetActive(equipmentPart, true);
}

platform::Task<void> Soldier::LoadSoldier() {
    SetActive(squadListPart, false);
    SetActive(equipmentPart, true);
    // Reset before the wait, so the skins of the soldier shown before can neither be seen nor
    // tapped while the new one loads.
    if (auto* equipment = GenerateSoldierEquipment::Find()) equipment->RefreshCells();
    Main::ShowLoading();
    auto form = Fields({"soldierId"}, {soldierId});
    auto result = co_await shell::net::PostAction(SquadUrl(), "getSoldier", std::move(form), kChecks);
    if (result) {
        if (auto decoded = DecodeSoldier(result.body()))
            soldier = std::move(*decoded);
        else
            log().warn("getSoldier answer: {}", decoded.error());
    }
    // Every outcome fills, from the soldier held when the answer brought none.
    if (auto* equipment = GenerateSoldierEquipment::Find())
        equipment->Generate();
    else
        Main::HideLoading();
}

platform::Task<void> Soldier::GetFilteredInventoryCoroutine(std::string slot) {
    Main::ShowLoading();
    auto form = Fields({"slot"}, {slot});
    auto result = co_await shell::net::PostAction(SquadUrl(), "getFilteredInventory", std::move(form), kChecks);
    // Lowered before the result is tested, so no early return below leaves the overlay up. The
    // picker's own fill does not touch it.
    Main::HideLoading();
    if (!result) co_return;
    auto skins = platform::json::decode_lenient<std::vector<Skin>>(result.body());
    if (!skins) {
        log().warn("getFilteredInventory answer: {}", skins.error());
        shell::net::ShowIfTooLarge(result.answer, skins.error());
        co_return;
    }
    // The list has to be stored before Generate, since the grid reads filteredInventory and is
    // handed only the slot. The grid is looked up after the wait, when the scene may have changed.
    filteredInventory = std::move(*skins);
    SceneObject* picker = object().scene().find_by_tag("filtered_inventory");
    if (auto* grid = picker ? picker->get_component<GenerateFilteredInventory>() : nullptr)
        grid->Generate(slot);
    else
        log().warn("getFilteredInventory: no picker grid tagged \"filtered_inventory\"");
}

namespace {
// The soldier answer of a change; the overlay is hidden on every way that does not fill.
platform::Result<Soldier::TeamSoldier> ChangeAnswer(std::string_view action, const shell::net::ActionResult& result) {
    // Starts as an error, so a failed request, which skips the block below, returns one without a
    // log line here. Only a body that does not decode is logged, with the name of its action.
    platform::Result<Soldier::TeamSoldier> decoded = platform::make_error("no answer");
    if (result) {
        decoded = Soldier::DecodeSoldier(result.body());
        if (!decoded) shell::Platform::log().warn("{} answer: {}", action, decoded.error());
    }
    // On success the overlay stays up, so the caller must go on to Refill, whose fill lowers it.
    if (!decoded) Main::HideLoading();
    return decoded;
}

void Refill() {
    auto* equipment = GenerateSoldierEquipment::Find();
    if (!equipment) {
        Main::HideLoading();
        return;
    }
    // This order matters: RefreshCells clears the component's tasks, so called after Generate it
    // would end the very fill that Generate started, and the overlay would stay up.
    equipment->RefreshCells();
    equipment->Generate();
}
}  // namespace

// The answer is the whole soldier, not just the changed slot, so the record held is replaced and
// all cells and the power are drawn again.
platform::Task<void> Soldier::SetSlotCoroutine(std::string slot, std::string skinId) {
    Main::ShowLoading();
    auto form = Fields({"slot", "skinId", "soldierId"}, {slot, skinId, soldierId});
    auto result = co_await shell::net::PostAction(SquadUrl(), "setItem", std::move(form), kChecks);
    auto decoded = ChangeAnswer("setItem", result);
    if (!decoded) co_return;
    soldier = std::move(*decoded);
    Refill();
}

// Follows the same course as SetSlotCoroutine. On a failure the cells are not reset, so the skin
// stays in view and its cell can be tapped again.
platform::Task<void> Soldier::RemoveSkinCoroutine(std::string slot) {
    Main::ShowLoading();
    auto form = Fields({"soldierId", "slot"}, {soldierId, slot});
    auto result = co_await shell::net::PostAction(SquadUrl(), "removeItem", std::move(form), kChecks);
    auto decoded = ChangeAnswer("removeItem", result);
    if (!decoded) co_return;
    soldier = std::move(*decoded);
    Refill();
}

// Replaces the whole record but redraws only the large picture; slot cells and power label stay as
// drawn. As no fill follows, the overlay is lowered here as soon as the answer is in.
platform::Task<void> Soldier::ChangeSoldierSkinCoroutine() {
    Main::ShowLoading();
    auto form = Fields({"soldierId"}, {soldierId});
    auto result = co_await shell::net::PostAction(SquadUrl(), "changeSoldierSkin", std::move(form), kChecks);
    Main::HideLoading();
    if (!result) co_return;
    auto decoded = DecodeSoldier(result.body());
    if (!decoded) {
        log().warn("changeSoldierSkin answer: {}", decoded.error());
        co_return;
    }
    soldier = std::move(*decoded);
    if (auto* equipment = GenerateSoldierEquipment::Find()) equipment->LoadSoldierImage();
}

// --- GenerateSoldierEquipment -----------------------------------------------------------

GenerateSoldierEquipment* GenerateSoldierEquipment::Find() {
    // On null no fill will run to lower the overlay, so a caller that has it up must lower it
    // itself.
    SceneObject* part = Soldier::equipmentPart.get();
    return part ? part->get_component<GenerateSoldierEquipment>() : nullptr;
}

void GenerateSoldierEquipment::RefreshCells() {
    // The cells stay and only their pictures go: a download of the last fill still under way
    // would put its picture into a cell that now shows another skin or none.
    tasks().clear();
    if (soldierContainer) soldierContainer->destroy_children();
    if (powerLabel) powerLabel->set_text("");
    // When the table has no "default" entry, the cells keep their present colour.
    const auto* fallback = UtilsCommon::FindRarity(UtilsCommon::rarities, "default");
    for (SceneObject* cell : skinsCells) {
        if (!cell) continue;
        if (SceneObject* container = cell->find_child("imageBg/Container")) container->destroy_children();
        if (SceneObject* bg = cell->find_child("imageBg")) {
            // A colour tween of the last fill would paint over the reset.
            ui::remove_tween(*bg, ui::TweenKind::Color);
            if (auto* sprite = bg->get_component<ui::Widget>(); sprite && fallback) sprite->set_color(fallback->color);
        }
        SetText(cell->find_child("info/title"), "");
        SetText(cell->find_child("info/price"), "");
        SetText(cell->find_child("info/quality"), "");
        if (auto* handler = cell->get_component<EquipSkinClickHandler>()) {
            handler->slot.clear();
            handler->full = false;
        }
        // Both signs go out because the fill raises just one of them. Without this, a slot that
        // was filled and is now empty would show the remove sign beside the add sign.
        SetAlpha(cell->find_child("imageBg/RemoveButton"), 0);
        SetAlpha(cell->find_child("imageBg/Add"), 0);
    }
}

platform::Task<void> GenerateSoldierEquipment::fillGridElements() {
    if (!Soldier::soldier) {
        // No soldier held (the first "getSoldier" failed): the cells stay reset.
        Main::HideLoading();
        co_return;
    }
    // Used only before the wait below. After it, another answer may have replaced the record.
    Soldier::TeamSoldier& s = *Soldier::soldier;
    // A power of 350 reads "350 / 800". The 800 is fixed text, and nothing here holds the power to
    // it.
    if (powerLabel) powerLabel->set_text(std::to_string(s.Power) + " / 800");
    auto slots = Soldier::Slots(s);
    // Stops at the shorter side: a layout with fewer cells leaves the last slots undrawn, and a
    // null cell is passed over without shifting the others.
    for (std::size_t i = 0; i < skinsCells.size() && i < slots.size(); ++i) {
        SceneObject* cell = skinsCells[i];
        if (!cell) continue;
        auto* handler = cell->get_component<EquipSkinClickHandler>();
        // Set before the slot is tested, since empty and filled cells both take taps. The name
        // goes to the server as the slot.
        if (handler) handler->slot = cell->name();
        // A reference into the record held, not a copy. The picture size is changed in place, and
        // a second fill of the same record finds nothing left to replace.
        std::optional<Skin>& skin = *slots[i];
        // `full` is still false from the reset, so a tap on this cell opens the picker.
        if (!Soldier::SlotFilled(skin)) {
            SetAlpha(cell->find_child("imageBg/Add"), 1);
            continue;
        }
        // The cells show the small picture size.
        if (skin->Image) ReplaceAll(*skin->Image, "/92fx69fdpx2x", "/40fx30fdpx2x");
        SetAlpha(cell->find_child("imageBg/RemoveButton"), 1);
        if (handler) handler->full = true;
        SetText(cell->find_child("info/price"), Money(skin->Price));
        SetText(cell->find_child("info/quality"), std::string(shell::OrEmpty(skin->Quality)));
        SetText(cell->find_child("info/title"), SkinTitle(*skin, kSlotColor));
        SceneObject* bg = cell->find_child("imageBg");
        // A skin of unknown rarity keeps the default colour set by the reset.
        if (const auto* rarity = RarityOf(*skin); rarity && bg) ui::tween_color(*bg, rarity->color, 0.7);
        // Each download is a task of this component, which is what lets RefreshCells end it by
        // clearing the tasks. None is awaited, so a slow picture holds up neither the other cells
        // nor the overlay.
        if (SceneObject* container = cell->find_child("imageBg/Container"); container && skin->Image)
            start_task(UtilsCommon::LoadTextureWithCache(*skin->Image, *container));
    }
    co_await platform::next_frame();
    LoadSoldierImage();
    Main::HideLoading();
}

// Called by the fill and after a change of the soldier's look. The container is emptied first so
// that pictures do not pile up; without an ImageFull it stays empty.
void GenerateSoldierEquipment::LoadSoldierImage() {
    if (!soldierContainer) return;
    soldierContainer->destroy_children();
    if (Soldier::soldier && Soldier::soldier->ImageFull)
        start_task(UtilsCommon::LoadTextureWithCache(*Soldier::soldier->ImageFull, *soldierContainer, 0));
}

void EquipSkinClickHandler::on_tapped() {
    // A cell between its reset and its fill names no slot yet.
    if (slot.empty()) return;
    if (full)
        Soldier::RemoveSkin(slot);
    else
        Soldier::GetFilteredInventory(slot);
}

// --- the picker -------------------------------------------------------------------------

void GenerateFilteredInventory::Generate(std::string slot) {
    object().destroy_children();
    // The slot travels by value, so the task owns its text and does not depend on the caller's
    // string.
    start_task(fillGridElements(std::move(slot)));
}

platform::Task<void> GenerateFilteredInventory::fillGridElements(std::string slot) {
    if (emptyLabel) emptyLabel->set_active(Soldier::filteredInventory.empty());
    // This loop must stay free of waits: a later answer replaces filteredInventory, which would
    // leave the iteration pointing into the old list.
    for (const Skin& skin : Soldier::filteredInventory) {
        auto cell = runtime().instantiate("skin_item_filtered", object());
        if (!cell) {
            log().error("picker: {}", cell.error());
            continue;
        }
        // The cell gets all that its tap will send, so it needs no way back to the list.
        if (auto* target = (*cell)->get_component<SetSkinToSlot>()) {
            target->slot = slot;
            target->skinId = skin.ID.value_or("");
        }
        start_task(setItemData(skin, (*cell)->handle()));
    }
    auto* grid = object().get_component<ui::Grid>();
    if (grid) grid->reposition();

    // The collider serves as a ruler: fitted to the cells after the first layout, read for its
    // width, and switched off because nothing else here needs it.
    auto* bounds = object().get_component<ui::WidgetCollider>();
    if (!bounds) bounds = &object().add_component<ui::WidgetCollider>();
    bounds->fit();
    bounds->set_enabled(false);
    const float a = bounds->width();

    SceneObject* parent = object().parent();
    auto* view = parent ? parent->get_component<ui::ScrollView>() : nullptr;
    // A cell width of zero would make the division below invalid; the grid then keeps its first
    // layout.
    if (grid && view && grid->cell_width() > 0) {
        const float w = view->panel().width();
        // The cast cuts the fraction off: a panel 1000 wide with cells of 180 gives 5.55, so 5
        // cells to a line.
        grid->set_max_per_line(int(w / grid->cell_width()));
        grid->reposition();
        platform::Vec3 p = object().local_position();
        // The x value comes to -(w - a / 2). With w = 1000 and a = 400 it is -(600 + 200) = -800.
        // Here `a` is still the width of the first layout, measured before the line limit was set.
        object().set_local_position({-(w - a + a * 0.5f), p.y, 190});
        grid->constrain_within_panel();
    }
    co_await platform::next_frame();
}

// Takes a copy of the skin and a handle to the cell because it runs on its own: the list may be
// replaced and the cell destroyed before or while the picture loads. The cell pointer is not used
// after the first wait.
platform::Task<void> GenerateFilteredInventory::setItemData(Skin skin, platform::ObjectHandle handle) {
    SceneObject* cell = handle.get();
    if (!cell) co_return;
    SetText(cell->find_child("price"), Money(skin.Price));
    SetText(cell->find_child("Container/quality"), std::string(shell::OrEmpty(skin.Quality)));
    const auto* rarity = RarityOf(skin);
    // Text colours are chosen against the final background colour, not the one showing while the
    // tween runs. With no known rarity the slot colour stands in and the backgrounds are left
    // alone.
    const platform::Color behind = rarity ? rarity->color : kSlotColor;
    SetText(cell->find_child("rarityBg/title"), SkinTitle(skin, behind));
    UtilsCommon::ColorTextFor(cell->find_child("rarityBg/title"), behind);
    UtilsCommon::ColorTextFor(cell->find_child("price"), behind);
    if (rarity) {
        if (SceneObject* bg = cell->find_child("rarityBg")) ui::tween_color(*bg, rarity->color, 0.7);
        if (SceneObject* bg = cell->find_child("priceBg")) ui::tween_color(*bg, rarity->color, 0.7);
    }
    // The picker sits above the dimmer: its pictures go on top of it too.
    if (SceneObject* container = cell->find_child("Container"); container && skin.Image)
        co_await UtilsCommon::LoadTextureWithCache(*skin.Image, *container, GenerateFilteredInventory::kPictureDepth);
    co_await platform::next_frame();
}

// Both values were written by the grid's fill; cells of one fill share the slot the picker was
// opened for.
void SetSkinToSlot::on_tapped() { Soldier::SetSkinToSlot(slot, skinId); }

}  // namespace squad
