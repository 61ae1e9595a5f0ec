/*
 * Fetches the player's withdrawals from the user endpoint and builds one cell for each. Activation
 * empties the grid and starts the request; a decoded answer replaces the static widthdrawals, and
 * only then is the grid component on the same object told to rebuild. The rebuild reads that
 * static list, creates the cells and starts a separate task per cell, so pictures load
 * independently of each other and of the layout.
 */
#include "withdrawals/withdrawals.h"

#include <algorithm>

#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace withdrawals {

namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::UtilsCommon;

namespace {
// Accepts a null object or one without a label, so find_child results can be passed in unchecked.
void SetText(SceneObject* object, std::string text) {
    if (auto* label = object ? object->get_component<ui::Label>() : nullptr) label->set_text(std::move(text));
}
// The cell's colours slide to their table colour over 0.7 s.
void FadeToColor(SceneObject* object, const platform::Color& color) {
    if (object) ui::tween_color(*object, color, 0.7);
}
}  // namespace

namespace needs = platform::needs;
const platform::LayoutNeeds Withdrawals::layout_needs = {needs::self<GenerateWithdrawalsGrid>()};
const platform::LayoutNeeds GenerateWithdrawalsGrid::layout_needs = {needs::self<ui::Grid>()};

void Withdrawals::on_created() { apiUrl = shell::Api::GenerateUrl(shell::Api::urls.user); }

void Withdrawals::on_activated() {
    // The old cells go before the request is sent, so a failed request leaves the grid empty even
    // though widthdrawals still holds the earlier list.
    object().destroy_children();
    start_task(LoadUserWithdrawals());
}

platform::Task<void> Withdrawals::LoadUserWithdrawals() {
    Main::ShowLoading();
    if (emptyListLabel) emptyListLabel->set_active(false);
    shell::net::ActionForm none{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    // No error answer test: one is read as an answer, and refused by the decoder.
    constexpr shell::net::AnswerChecks checks{.empty_body = true, .error_answer = false};
    auto result = co_await shell::net::PostAction(apiUrl, "getWithdrawals", std::move(none), checks);
    Main::HideLoading();
    using Outcome = shell::net::ActionResult::Outcome;
    // Tested ahead of the early return, so the label appears whether or not an empty body counts
    // as a failed result.
    if (result.outcome == Outcome::Empty && emptyListLabel) emptyListLabel->set_active(true);
    if (!result) co_return;
    auto list = platform::json::decode_lenient<std::vector<Withdrawal>>(result.body());
    if (!list) {
        log().warn("getWithdrawals answer: {}", list.error());
        co_return;
    }
    // Reached only after a successful decode; every earlier exit keeps the previous list.
    widthdrawals = std::move(*list);
    const bool problems = std::any_of(widthdrawals.begin(), widthdrawals.end(), [](const Withdrawal& w) {
        return w.get_Status() == StatusEnum::PROBLEMS;
    });
    if (problems) shell::ErrorsHandler::ShowErrorStatic(shell::ErrorsHandler::ErrorsEnum::BAD_STEAM_SETTINGS);
    if (auto* grid = object().get_component<GenerateWithdrawalsGrid>()) grid->Generate();
}

// --- GenerateWithdrawalsGrid ------------------------------------------------------------

std::string GenerateWithdrawalsGrid::DateText(const Withdrawals::Withdrawal& withdrawal) {
    return std::string(shell::OrEmpty(withdrawal.CreationDate)) + "   [00FFB9]ID: " +
           std::string(shell::OrEmpty(withdrawal.ID));
}

// Clears the grid again because an overlapping load may have filled it since activation, which
// would leave duplicate cells.
void GenerateWithdrawalsGrid::Generate() {
    object().destroy_children();
    start_task(fillGridElements());
}

platform::Task<void> GenerateWithdrawalsGrid::fillGridElements() {
    // The loop iterates the static list by reference, so it must not suspend: a later answer could
    // replace the vector midway.
    for (const auto& withdrawal : Withdrawals::widthdrawals) {
        auto cell = runtime().instantiate("withdrawal", object());
        if (!cell) {
            log().error("withdrawals list: {}", cell.error());
            continue;
        }
        // The record is passed by value and the cell as a handle, because the task can outlive
        // both this list and the cell.
        start_task(setItemData(withdrawal, (*cell)->handle()));
    }
    auto* grid = object().get_component<ui::Grid>();
    if (grid) grid->reposition();
    platform::Vec3 p = object().local_position();
    // Pins x to kListX and z to 0 but keeps the current y; the panel constraint follows, so it
    // works from the final x.
    object().set_local_position({kListX, p.y, 0});
    if (grid) grid->constrain_within_panel();
    co_await platform::next_frame();
    Main::HideLoading();
}

namespace {
// The cell's inner plate (the template's 141D30), behind its title.
constexpr platform::Color kInnerColor{0x14 / 255.f, 0x1D / 255.f, 0x30 / 255.f, 1};
}  // namespace

platform::Task<void> GenerateWithdrawalsGrid::setItemData(Withdrawals::Withdrawal withdrawal,
                                                          platform::ObjectHandle handle) {
    SceneObject* cell = handle.get();
    if (!cell) co_return;
    const auto* status = UtilsCommon::FindWithdrawalStatus(withdrawal.get_Status());
    if (withdrawal.Skin) {
        const auto& skin = *withdrawal.Skin;
        const auto* rarity = UtilsCommon::FindRarity(UtilsCommon::rarities, shell::OrEmpty(skin.Rarity));
        const auto* translucent = UtilsCommon::FindRarity(UtilsCommon::raritiesWithAlpha, shell::OrEmpty(skin.Rarity));
        SetText(cell->find_child("quality"), std::string(shell::OrEmpty(skin.Quality)));
        // Type "Rifle" with name "Sand" gives the category label followed by "Rifle | Sand"; the
        // separator stays even when either is missing.
        SetText(cell->find_child("title"),
                UtilsCommon::GetCategoryLabel(skin.get_Category(), kInnerColor) + std::string(shell::OrEmpty(skin.Type)) + " | " +
                    UtilsCommon::GetLocalizedString(shell::OrEmpty(skin.Name_ru), shell::OrEmpty(skin.Name_en)));
        if (rarity) FadeToColor(cell, rarity->color);
        if (translucent) FadeToColor(cell->find_child("Container/blur"), translucent->color);
    }
    if (status) {
        FadeToColor(cell->find_child("status/Sprite"), status->color);
        UtilsCommon::ColorTextFor(cell->find_child("status/Label"), status->color);
    }
    SetText(cell->find_child("date"), DateText(withdrawal));
    // Set even without a matching status, so the template's own text doesn't remain.
    SetText(cell->find_child("status/Label"), status ? status->title : std::string());
    // The picture comes last so that waiting for it delays no text or colour. A rebuild may
    // destroy the cell during the wait, so code added after it must get the cell from the handle
    // again.
    if (withdrawal.Skin && withdrawal.Skin->Image)
        if (SceneObject* container = cell->find_child("Container"))
            co_await UtilsCommon::LoadTextureWithCache(*withdrawal.Skin->Image, *container);
    co_await platform::next_frame();
}

}  // namespace withdrawals
