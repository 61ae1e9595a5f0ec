/*
 * Shows one case: swaps the shop for the preview, asks the server for the case's contents, lists
 * them and keeps the open button and the rewarded offer in step. Preview stores the choice in
 * static members first, then switches the preview object off and on, so that the grid and the
 * button read the new choice when they activate. Two counters keep overlapping previews apart:
 * previewsShown tells the grid when it still shows an older case, and preview_number lets a late
 * answer recognise that it is stale. The static handles are filled in on_created, so the static
 * entry points find nothing to act on before that. LoadCaseSkins raises the loading overlay, and
 * FillGridElements lowers it once the cells are made.
 */
#include "cases/preview_case.h"

#include <cmath>

#include "cases/numbers.h"
#include "cases/open_case.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/utils_common.h"

namespace cases {

namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::OrEmpty;
using shell::UtilsCommon;

namespace {

// Accepts null and returns null when there is no label, so a caller can chain it after a lookup
// and test once.
ui::Label* label_on(SceneObject* o) { return o ? o->get_component<ui::Label>() : nullptr; }

// Counts previews, so that a contents answer that arrives after another preview began is
// not listed under the newer case.
std::uint64_t preview_number = 0;

}  // namespace

const platform::LayoutNeeds GenerateCaseLoot::layout_needs = {platform::needs::self<ui::Grid>()};
// The two child names are the ones UpdateButtonState passes to find_child, so a rename in the
// layout has to be made in both places.
const platform::LayoutNeeds CommonCaseData::layout_needs = {
    platform::needs::self<ui::Button>(), platform::needs::child<ui::Label>("Label"),
    platform::needs::child<ui::Widget>("creditIcon")};
const platform::LayoutNeeds OpenButtonHandler::layout_needs = {platform::needs::self<OpenCase>(),
                                                               platform::needs::self<OpenRealCase>()};
const platform::LayoutNeeds CaseTimerCountdown::layout_needs = {platform::needs::self<ui::Label>()};

// --- PreviewCase ------------------------------------------------------------------------

void PreviewCase::on_created() {
    // The layout's raw pointers are turned into handles because these members are static and read
    // from static methods; each use asks the handle again and copes with null.
    previewCasePart = ui::handle_of(previewCasePartPublic);
    shopPart = ui::handle_of(shopPartPublic);
    openCaseButton = ui::handle_of(openCaseButtonPublic);
    thisGo = object().handle();
    previewGrid_ = ui::handle_of(previewGridPublic);
}

CommonCaseData* PreviewCase::OpenButton() {
    SceneObject* o = openCaseButton.get();
    return o ? o->get_component<CommonCaseData>() : nullptr;
}

void PreviewCase::Preview(const Shop::CaseItem& item, bool isRewarded, bool isRealCase) {
    // Copied before anything is switched: item may refer to the rewarded block's own handler, and
    // the activation below resets that block. The two flags must also be in place by then, because
    // CommonCaseData::on_activated builds the caption from them.
    caseItem = item;
    rewarded = isRewarded;
    realCase = isRealCase;
    if (SceneObject* shop = shopPart.get()) shop->set_active(false);
    // Must rise before the activation below, since GenerateCaseLoot::on_activated resets only when
    // its own number differs from this one.
    ++previewsShown;
    // Off and on again: every component of the preview runs its activation steps, even when
    // the preview was already showing.
    if (SceneObject* preview = previewCasePart.get()) {
        preview->set_active(false);
        preview->set_active(true);
    }
    // This method is static, but a task needs a component to run on, so the live instance is
    // fetched through thisGo.
    SceneObject* holder = thisGo.get();
    auto* self = holder ? holder->get_component<PreviewCase>() : nullptr;
    if (!self) {
        shell::Platform::log().warn("case preview: none on this screen");
        return;
    }
    self->start_task(self->LoadCaseSkins());
}

void PreviewCase::ExtCallShowShop() {
    Main::clickOutAudio.Play();
    if (SceneObject* preview = previewCasePart.get()) preview->set_active(false);
    if (SceneObject* shop = shopPart.get()) shop->set_active(true);
}

platform::Task<void> PreviewCase::LoadCaseSkins() {
    // Repeated here although activation has done it, because ExtCallLoad gets here without a new
    // activation and the user's balance or trade link may have changed since.
    if (auto* button = OpenButton()) button->UpdateButtonState();
    // Each request takes its own number. If request 1 is still waiting when request 2 starts,
    // answer 1 finds 1 != 2 and leaves without touching skins or the overlay, which request 2
    // still needs.
    const std::uint64_t number = ++preview_number;
    platform::http::FormFields form{{"action", realCase ? "previewRealCase" : "previewCase"},
                                    {"caseId", caseItem.ID.value_or("")}};
    Main::ShowLoading();
    auto answer = co_await shell::net::PostForm(shell::Api::GenerateUrl(shell::Api::urls.casePreview), std::move(form));
    if (number != preview_number) co_return;  // a newer preview owns the grid and the overlay
    if (answer.failed) {
        log().warn("case preview: {}", answer.error);
        ShowFailure();
        Main::HideLoading();
        co_return;
    }
    if (shell::net::EmptyBody(answer)) {
        // No contents for this case: the previous case's must not be listed under it.
        skins.clear();
    } else {
        auto decoded = platform::json::decode_lenient<std::vector<InventoryItemSkin>>(answer.body);
        if (!decoded) {
            log().warn("case preview answer: {}", decoded.error());
            ShowFailure();
            Main::HideLoading();
            co_return;
        }
        skins = std::move(*decoded);
    }
    SceneObject* grid_object = previewGrid_.get();
    auto* grid = grid_object ? grid_object->get_component<GenerateCaseLoot>() : nullptr;
    if (!grid) {
        log().warn("case preview: no contents grid");
        Main::HideLoading();
        co_return;
    }
    // The overlay stays up on this path; FillGridElements hides it. The returns above start no
    // such task and so hide it themselves.
    grid->start_task(grid->FillGridElements());
}

void PreviewCase::ShowFailure() {
    SceneObject* grid_object = previewGrid_.get();
    auto* grid = grid_object ? grid_object->get_component<GenerateCaseLoot>() : nullptr;
    if (grid) grid->ShowFailure();
}

// --- GenerateCaseLoot -------------------------------------------------------------------

void GenerateCaseLoot::on_activated() {
    // Both numbers start at 0, so an activation before the first preview resets nothing, and a
    // return to the same preview keeps its cells.
    if (resetFor_ != PreviewCase::previewsShown) ResetForNewPreview();
}

void GenerateCaseLoot::ResetForNewPreview() {
    resetFor_ = PreviewCase::previewsShown;
    object().destroy_children();
    OpenCase::ResetRewardedCaseData();
    // An opening left unfinished in the previous preview would otherwise keep the rewarded block
    // dimmed and untappable through CommonCaseData::on_update.
    CommonCaseData::caseOpening = false;
    if (auto* counter = label_on(itemsCounter)) counter->set_text(UtilsCommon::GetLocalizedString("Загрузка...", "Loading..."));
}

void GenerateCaseLoot::ShowFailure() {
    // The new preview's reset first, as for contents that arrive (the failure may come while
    // the shop is not shown).
    if (resetFor_ != PreviewCase::previewsShown) ResetForNewPreview();
    if (auto* counter = label_on(itemsCounter))
        counter->set_text(UtilsCommon::GetLocalizedString("Не удалось загрузить содержимое кейса",
                                                          "The case contents could not be loaded"));
}

platform::Task<void> GenerateCaseLoot::FillGridElements() {
    // The contents came while the shop was not shown: the new preview's reset first, so that
    // showing the shop again keeps them.
    if (resetFor_ != PreviewCase::previewsShown) ResetForNewPreview();
    // The count is that of the records received, not of the cells made: a cell that fails to
    // instantiate is skipped below but still counted here.
    const std::string name = PreviewCase::caseItem.Name.value_or("");
    const std::string count = std::to_string(PreviewCase::skins.size());
    if (auto* counter = label_on(itemsCounter))
        counter->set_text(UtilsCommon::GetLocalizedString("Предметов в " + name + " кейсе: " + count,
                                                          "Items in " + name + " case: " + count));
    SceneObject& self = object();
    self.destroy_children();
    for (const auto& skin : PreviewCase::skins) {
        auto made = runtime().instantiate("skin_item_preview", self);
        if (!made) {
            log().warn("case contents cell: {}", made.error());
            continue;
        }
        // The task gets its own copy of the record and a handle rather than a pointer, so a later
        // answer that replaces skins, or a rebuild that destroys the cell, leaves it nothing
        // dangling.
        start_task(setItemData(skin, (*made)->handle()));
    }
    // Placed once after the loop, when all the cells exist.
    if (auto* grid = self.get_component<ui::Grid>()) grid->reposition();
    co_await platform::next_frame();
    Main::HideLoading();
}

platform::Task<void> GenerateCaseLoot::setItemData(shell::Inventory::InventoryItemSkin skin, platform::ObjectHandle cell) {
    SceneObject* c = cell.get();
    if (!c) co_return;
    // A knife is titled by its name alone; other skins get their type in front. Type "Rifle" with
    // the name "Dawn" gives "Rifle | Dawn", while IsKnife "1" gives just "Dawn". A missing IsKnife
    // counts as not a knife.
    const std::string prefix = skin.IsKnife && *skin.IsKnife == "1" ? "" : skin.Type.value_or("") + " | ";
    const platform::Color color = UtilsCommon::CellRarityColor(skin.Rarity);
    if (auto* title = shell::LabelAt(*c, "rarityBg/title"))
        title->set_text(UtilsCommon::GetCategoryLabel(skin.get_Category(), color) +
                        UtilsCommon::GetLocalizedString(prefix + skin.Name_ru.value_or(""), prefix + skin.Name_en.value_or("")));
    UtilsCommon::ColorTextFor(c->find_child("rarityBg/title"), color);
    if (SceneObject* background = c->find_child("rarityBg")) ui::tween_color(*background, color, 0.7);
    ui::tween_color(*c, color, 0.7);
    if (SceneObject* container = c->find_child("Container"))
        start_task(UtilsCommon::LoadTextureWithCache(skin.Image.value_or(""), *container));
    co_await platform::next_frame();
}

// --- CommonCaseData ---------------------------------------------------------------------

void CommonCaseData::on_created() {
    // Kept in static members so that CheckOpenCaseAbility and the opening code can reach the
    // button and the row without an instance.
    openButton = object().handle();
    openRowGrid = ui::handle_of(openRowGridPublic);
    rewardedCaseBlockStatic = ui::handle_of(rewardedCaseBlock);
    if (rewardedCaseBlock) {
        // Looked up once here because on_update needs both parts every frame. A missing part
        // leaves an empty handle, which on_update skips.
        SceneObject* base = rewardedCaseBlock->find_child("base");
        auto* collider = base ? base->get_component<ui::BoxCollider>() : nullptr;
        rewardedCaseCollider_ = collider ? base->handle() : platform::ObjectHandle{};
        rewardedCasePanel_ = rewardedCaseBlock->get_component<ui::Panel>() ? rewardedCaseBlock->handle()
                                                                           : platform::ObjectHandle{};
    }
}

bool CommonCaseData::CanOpen(const Shop::CaseItem& item, const shell::UserControlller::User& user, bool isRewarded,
                             bool isRealCase) {
    // A rewarded case is free, so experience, price and trade link are not looked at.
    if (isRewarded) return true;
    // The readers return nothing for text they cannot read, and each condition below demands a
    // value, so an unreadable number refuses the opening instead of counting as zero.
    const auto exp = ReadInt(user.Exp);
    const auto points = ReadInt(item.Points);
    const bool experienced = exp && points && *exp >= *points;
    const auto price = ReadDecimal(item.Price);
    if (isRealCase) {
        const bool linked = user.TradeLink && !user.TradeLink->empty();
        const bool available = item.Available && *item.Available == "1";
        const auto credits = ReadInt(user.VcBalance);
        // A real case is paid from VcBalance and needs a trade link and Available equal to "1" as
        // well. With price 150, credits of 150 pass and 149 do not.
        return experienced && linked && available && price && credits && *price <= float(*credits);
    }
    // An ordinary case is paid from Balance, and neither Available nor the trade link plays a
    // part.
    const auto balance = ReadDecimal(user.Balance);
    return experienced && price && balance && *balance >= *price;
}

void CommonCaseData::CheckOpenCaseAbility() {
    SceneObject* o = openButton.get();
    auto* button = o ? o->get_component<ui::Button>() : nullptr;
    if (!button) return;
    button->set_enabled(CanOpen(PreviewCase::caseItem, shell::UserControlller::currentUser, PreviewCase::rewarded,
                                PreviewCase::realCase));
}

void CommonCaseData::UpdateButtonState() {
    const auto& tradeLink = shell::UserControlller::currentUser.TradeLink;
    const bool linked = tradeLink && !tradeLink->empty();
    CheckOpenCaseAbility();

    SceneObject& self = object();
    SceneObject* icon = self.find_child("creditIcon");
    auto* iconSprite = icon ? icon->get_component<ui::Widget>() : nullptr;
    // The icon is hidden and the label centred before the cases are told apart. Only the linked
    // real case changes this, so without the reset its icon and shifted label would stay for the
    // next case.
    if (iconSprite) iconSprite->set_alpha(0);
    SceneObject* labelObject = self.find_child("Label");
    if (labelObject) labelObject->set_local_position({0, 0, 0});
    auto* label = label_on(labelObject);
    auto caption = [&](const std::string& text) {
        if (label) label->set_text(text);
    };
    const std::string price = PreviewCase::caseItem.Price.value_or("");

    // Not exclusive with the real-case branch below: with both flags set, that branch writes its
    // caption over this one.
    if (PreviewCase::rewarded) caption(UtilsCommon::GetLocalizedString("Бесплатное открытие", "Free open"));
    if (PreviewCase::realCase) {
        if (linked) {
            if (iconSprite) iconSprite->set_alpha(1);
            if (labelObject) labelObject->set_local_position(kLabelWithIcon);
            caption(UtilsCommon::GetLocalizedString("Открыть за " + price, "Open for " + price));
        } else {
            caption(UtilsCommon::GetLocalizedString("Не указана ссылка обмена", "Trade link required before"));
        }
    } else if (!PreviewCase::rewarded) {
        auto money = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(price), "N", false);
        // A failed conversion still leaves a usable caption, with the price as the server sent it.
        if (!money) log().warn("open button price: {}", money.error());
        const std::string shown = money ? *money : price;
        caption(UtilsCommon::GetLocalizedString("Открыть за " + shown, "Open for " + shown));
    }
}

void CommonCaseData::on_update() {
    // Polled every frame, so code that starts or ends an opening only sets caseOpening and needs
    // no reference to the block.
    const bool opening = caseOpening;
    if (SceneObject* panelObject = rewardedCasePanel_.get())
        if (auto* panel = panelObject->get_component<ui::Panel>()) panel->set_alpha(opening ? 0.6f : 1.f);
    if (SceneObject* base = rewardedCaseCollider_.get())
        if (auto* collider = base->get_component<ui::BoxCollider>()) collider->set_enabled(!opening);
}

// --- OpenButtonHandler ------------------------------------------------------------------

void OpenButtonHandler::ExtCallOpen() {
    // The kind is read at the tap, so one button with both opening components beside it serves
    // whichever case was previewed last.
    if (PreviewCase::realCase) {
        if (auto* open = object().get_component<OpenRealCase>()) open->ExtCallOpen();
        else log().warn("open button: no OpenRealCase beside it");
    } else {
        if (auto* open = object().get_component<OpenCase>()) open->ExtCallOpen();
        else log().warn("open button: no OpenCase beside it");
    }
}

// --- CaseTimerCountdown -----------------------------------------------------------------

void CaseTimerCountdown::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) return;
    // There is no early return for a repeated true, so a new offer during a running countdown also
    // gets the full time. The label is written at once and does not show the old number until the
    // next update.
    _timeLeft = kSeconds;
    ShowTime();
}

void CaseTimerCountdown::on_update() {
    if (!enabled_) return;
    // Keeps falling below zero while an advertisement holds the offer, so the offer goes on the
    // first update after adShowing drops, unless it was reset before.
    _timeLeft -= float(runtime().delta_time());
    // Once the advertisement is showing, the offer stays until the player closes it.
    if (_timeLeft < 0 && !PreviewCaseHandler::adShowing) OpenCase::ResetRewardedCaseData();
    ShowTime();
}

// Negative time is shown as 0, which matters while an advertisement outlasts the countdown. As for
// rounding, 2.5 shows 2 and 3.5 shows 4.
void CaseTimerCountdown::ShowTime() {
    // Halves go to the even neighbour (the default rounding mode).
    const long seconds = std::lrint(std::max(0.f, _timeLeft));
    if (auto* label = object().get_component<ui::Label>())
        label->set_text(UtilsCommon::GetLocalizedString(std::to_string(seconds) + "с", std::to_string(seconds) + "s"));
}

}  // namespace cases
