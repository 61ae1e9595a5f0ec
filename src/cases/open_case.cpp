#include "cases/open_case.h"

#include <cmath>

#include "cases/numbers.h"
#include "cases/preview_case.h"
#include "cases/spin_roll_handler.h"
#include "inventory/sell_skin.h"
#include "platform/system/random.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/utils_common.h"

namespace cases {

namespace ui = platform::ui;
using inventory::SellSkin;
using platform::SceneObject;
using shell::Main;
using shell::OrEmpty;
using shell::UtilsCommon;
using shell::UserControlller;

namespace {

bool is_knife(const shell::Inventory::InventoryItemSkin& skin) { return skin.IsKnife && *skin.IsKnife == "1"; }

void set_open_button_enabled(bool enabled) {
    SceneObject* o = CommonCaseData::openButton.get();
    if (auto* button = o ? o->get_component<ui::Button>() : nullptr) button->set_enabled(enabled);
}

// An opening that shows no row: the screen is uncovered and the open button follows the
// player's state again, so the player can try once more.
void end_without_row() {
    CommonCaseData::caseOpening = false;
    CommonCaseData::openingCover.Hide();
    if (auto* button = PreviewCase::OpenButton()) button->UpdateButtonState();
}

// Counts the showings and hidings of the rewarded block: a picture that arrives after the
// block was hidden again does not bring it back.
std::uint64_t offer_number = 0;

// The start both openings share: the button off, the click, the action posted under the
// loading overlay. Failed, empty and refused answers end the opening without a row: a
// refusal (an error answer, which would decode as an opening with every field absent) is
// shown to the player and changes nothing.
platform::Task<std::optional<std::string>> post_opening(std::string action, platform::http::FormFields extra) {
    set_open_button_enabled(false);
    Main::clickInAudio.Play();
    shell::net::ActionForm fields{shell::net::kUID, shell::net::kCode, shell::net::kAction,
                                  {"caseId", PreviewCase::caseItem.ID.value_or("")}};
    for (auto& [name, value] : extra) fields.emplace_back(std::move(name), std::move(value));
    CommonCaseData::openingCover.Show();
    auto result = co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.user), action,
                                                  std::move(fields));
    // The player may have left the preview meanwhile: the rest waits for it, the overlay does not.
    if (SceneObject* screen = CommonCaseData::openButton.get())
        CommonCaseData::openingCover.AnswerIn(*screen);
    else
        CommonCaseData::openingCover.Hide();
    if (!result) {
        end_without_row();
        co_return std::nullopt;
    }
    shell::Platform::log().info("{} answer: {}", action, result.body());
    co_return result.body();
}

// The row shows the won skin at index L - 5: a shorter one cannot be shown.
bool row_long_enough(platform::Log& log, std::string_view action, std::size_t entries) {
    if (entries >= GenerateCaseOpenRow::kMinLoot) return true;
    log.warn("{} answer: a row of {} entries, at least {} needed", action, entries, GenerateCaseOpenRow::kMinLoot);
    end_without_row();
    return false;
}

// Hands the stored row to the reveal row of this screen.
void start_row(platform::Log& log, std::string_view action) {
    SceneObject* row_object = CommonCaseData::openRowGrid.get();
    auto* row = row_object ? row_object->get_component<GenerateCaseOpenRow>() : nullptr;
    if (!row) {
        log.warn("{}: no reveal row on this screen", action);
        end_without_row();
        return;
    }
    row->GenerateRow();
}

}  // namespace

const platform::LayoutNeeds GenerateCaseOpenRow::layout_needs = {platform::needs::self<ui::Grid>(),
                                                                 platform::needs::self<ui::CenterOnChild>()};

// --- OpenCase ---------------------------------------------------------------------------

platform::Task<void> OpenCase::Open() {
    platform::http::FormFields extra{{"rewarded", PreviewCase::rewarded ? "TRUE" : "FALSE"}};
    PreviewCase::rewarded = false;  // a rewarded opening is sent once
    std::string action = "openCase";
    auto answer = co_await post_opening(std::move(action), std::move(extra));
    if (!answer) co_return;
    auto decoded = platform::json::decode_strict<OpenCaseResponse>(*answer);
    if (!decoded) {
        log().warn("openCase answer: {}", decoded.error());
        end_without_row();
        co_return;
    }
    OpenCaseResponse& opened = *decoded;

    // Only what the answer says readably is written over the user.
    auto& user = UserControlller::currentUser;
    // Copied before user.Rank is overwritten, as the comparison below needs the old value. Going
    // from no rank to "3" counts as a change; "3" again does not, though the rank's other data is
    // still taken over.
    const std::optional<std::string> oldRank = user.Rank ? user.Rank->ID : std::nullopt;
    if (ReadDecimal(opened.balance)) user.Balance = opened.balance;
    if (ReadInt(opened.exp)) user.Exp = opened.exp;
    if (ReadDecimal(opened.inventoryCost)) user.InventoryCost = opened.inventoryCost;
    bool rankChanged = false;
    if (opened.rank && opened.rank->ID) {
        rankChanged = opened.rank->ID != oldRank;
        user.Rank = opened.rank;
    }
    Main::UpdateBalance();
    start_task(Main::UpdateRank(rankChanged));

    // Balance, experience and rank are applied before this check: the server has already carried
    // out the opening, even when its row is too short to show.
    if (!row_long_enough(log(), "openCase", opened.loot.size())) co_return;
    // The statics are filled before start_row(): the row takes no arguments, copies skins when the
    // door has closed and reads openResult only at the reveal.
    CommonCaseData::caseOpening = true;
    CommonCaseData::skins = std::move(opened.loot);
    CommonCaseData::rewardedCase = std::move(opened.rewardedCase);
    if (CommonCaseData::rewardedCase && CommonCaseData::rewardedCase->ID) start_task(FillRewardedCaseData());
    // Copied and not moved, because its Price is read just below.
    CommonCaseData::openResult = opened.result;

    const auto prize = ReadDecimal(opened.result.Price);
    // Assigned whether true or false, so an earlier true does not linger past this opening. With
    // app_rated at 0, a price of "100" gives true, while "99.5" or an unreadable price gives
    // false.
    CommonCaseData::rateModalWillOpenSoon = shell::Platform::GetInt("app_rated", 0) == 0 && prize && *prize >= 100;
    start_row(log(), "openCase");
}

platform::Task<void> OpenCase::FillRewardedCaseData() {
    if (!CommonCaseData::rewardedCase) co_return;
    // A copy, since a later opening may replace the static while the picture loads.
    const Shop::CaseItem offered = *CommonCaseData::rewardedCase;
    // Example: this offer takes number 1, ResetRewardedCaseData() moves the counter to 2, and the
    // picture then arrives; 1 differs from 2, so the block stays hidden.
    const std::uint64_t number = ++offer_number;
    auto picture = co_await shell::net::GetImage(offered.Image.value_or(""));
    if (number != offer_number) co_return;  // hidden (or offered again) meanwhile
    SceneObject* block = CommonCaseData::rewardedCaseBlockStatic.get();
    SceneObject* base = block ? block->find_child("base") : nullptr;
    if (!base) {
        log().warn("free case: no rewarded block with a \"base\"");
        co_return;
    }
    block->set_active(true);
    if (auto* handler = base->get_component<PreviewCaseHandler>()) handler->caseForOpen = offered;
    if (SceneObject* timer = base->find_child("TimerCountdown"))
        if (auto* countdown = timer->get_component<CaseTimerCountdown>()) countdown->set_enabled(true);
    SceneObject* container = base->find_child("Container");
    if (picture.failed || !picture.texture) {
        // The block is offered without its picture.
        log().warn("free case picture: {}", picture.error);
    } else if (container) {
        UtilsCommon::GenerateTx(*container, picture.texture);
    }
}

void OpenCase::ResetRewardedCaseData() {
    // Counted up before the block is looked for, so a pending picture load is cancelled even when
    // this screen has no block.
    ++offer_number;
    SceneObject* block = CommonCaseData::rewardedCaseBlockStatic.get();
    if (!block) return;
    if (SceneObject* timer = block->find_child("base/TimerCountdown"))
        if (auto* countdown = timer->get_component<CaseTimerCountdown>()) countdown->set_enabled(false);
    if (SceneObject* container = block->find_child("base/Container")) container->destroy_children();
    block->set_active(false);
}

// --- OpenRealCase -----------------------------------------------------------------------

platform::Task<void> OpenRealCase::Open() {
    std::string action = "openRealCase";
    platform::http::FormFields extra;
    auto answer = co_await post_opening(std::move(action), std::move(extra));
    if (!answer) co_return;
    // The server has taken the credits: the SDK account follows.
    if (auto price = ReadInt(PreviewCase::caseItem.Price))
        shell::Platform::SdkSpendCurrency(*price);
    else
        log().warn("openRealCase: the case price is no whole number; nothing spent from the SDK account");
    // Decoding follows the spend: an unreadable answer ends without a row, yet the credits were
    // taken on the server and the SDK account has to follow.
    auto decoded = platform::json::decode_strict<OpenRealCaseResponse>(*answer);
    if (!decoded) {
        log().warn("openRealCase answer: {}", decoded.error());
        end_without_row();
        co_return;
    }
    if (!row_long_enough(log(), "openRealCase", decoded->loot.size())) co_return;
    CommonCaseData::caseOpening = true;
    CommonCaseData::skins = std::move(decoded->loot);
    CommonCaseData::openResult = std::move(decoded->result);
    start_row(log(), "openRealCase");
}

// --- GenerateCaseOpenRow ----------------------------------------------------------------

void GenerateCaseOpenRow::on_created() {
    if (auto* grid = object().get_component<ui::Grid>()) _cellWidth = int(grid->cell_width());
    mUiCenterOnChild = object().get_component<ui::CenterOnChild>();
}

void GenerateCaseOpenRow::on_activated() {
    // The shop section shown again: the row is as the player left it, a roll going on from
    // where it stopped. Only a new preview resets it, and not while a roll is under way: the
    // reveal (and its skin modal) still comes.
    if (resetFor_ == PreviewCase::previewsShown) return;
    resetFor_ = PreviewCase::previewsShown;
    if (rolling_) return;
    ++build_;  // the cells go: late picture loads of the old build change nothing
    object().destroy_children();
    if (emptyHint) emptyHint->set_active(true);
    ResetScrollPanel();
    // The door's slide replaces a running one with its completion: an opening whose row was
    // waiting for the door (the player left the screen meanwhile) is built after this one.
    if (rowPending_)
        CloseDoorThenBuild();
    else if (topCaseDoor)
        ui::tween_position(*topCaseDoor, kDoorClosed, kDoorSeconds);
}

void GenerateCaseOpenRow::on_deactivated() { CommonCaseData::openingCover.Left(); }

void GenerateCaseOpenRow::ResetScrollPanel() {
    SceneObject* parent = object().parent();
    auto* spring = parent ? parent->get_component<ui::SpringMove>() : nullptr;
    if (!spring) return;
    // Both the spring's target and the position are set: moving the panel alone would let a
    // running spring pull it back towards the last stop.
    spring->set_target(kPanelRest);
    parent->set_local_position(kPanelRest);
}

// The x to which the panel scrolls, negative because the row travels left; c shifts the stop
// within a cell. With 200-unit cells, count - kMinLoot = 40, an offset of 640.5 and c = 50 it is
// -(200 * 40 - 640 + 50) = -7410, and one more entry moves the stop 200 further left. The count
// must be at least kMinLoot, since the unsigned difference would otherwise wrap to a huge number;
// FillGridElements() checks that before it sets rowCount_.
float GenerateCaseOpenRow::StopX(int cellWidth, std::size_t count, float scrollBaseOffset, int c) {
    return -(float(cellWidth) * float(count - kMinLoot) - std::floor(scrollBaseOffset) + float(c));
}

void GenerateCaseOpenRow::GenerateRow() {
    // Stays true until FillGridElements() starts, so on_activated() knows that a row is still owed
    // if the screen is left while the door slides.
    rowPending_ = true;
    CloseDoorThenBuild();
}

void GenerateCaseOpenRow::CloseDoorThenBuild() {
    if (!topCaseDoor) {
        start_task(FillGridElements());
        return;
    }
    // The callback holds a handle and not this: the row may be destroyed during the slide, and the
    // lookup then yields null.
    platform::ObjectHandle self = object().handle();
    ui::tween_position(*topCaseDoor, kDoorClosed, kDoorSeconds).on_finished([self] {
        SceneObject* o = self.get();
        if (auto* row = o ? o->get_component<GenerateCaseOpenRow>() : nullptr) row->start_task(row->FillGridElements());
    });
}

platform::Task<void> GenerateCaseOpenRow::FillGridElements() {
    rowPending_ = false;
    const std::uint64_t build = ++build_;
    revealed_ = false;
    revealRealCase_ = PreviewCase::realCase;
    const std::vector<shell::Inventory::InventoryItemSkin> row = CommonCaseData::skins;
    const std::size_t count = row.size();

    SceneObject& self = object();
    SceneObject* parent = self.parent();
    auto* panel = parent ? parent->get_component<ui::Panel>() : nullptr;
    _scrollBaseOffset = (panel ? panel->width() : ui::kCanvasWidth) * 0.5f;
    self.destroy_children();
    _cellCounter = 0;
    _imagesResolvedCounter = 0;
    ResetScrollPanel();
    if (emptyHint) emptyHint->set_active(count < kMinLoot);
    if (count < kMinLoot) {
        log().warn("reveal row: {} entries, at least {} needed", count, kMinLoot);
        end_without_row();
        co_return;
    }
    rowCount_ = count;
    rolling_ = true;

    for (const auto& skin : row) {
        const int n = ++_cellCounter;
        auto made = runtime().instantiate("skin_item_preview_open_row", self);
        if (!made) {
            log().warn("reveal cell: {}", made.error());
            CellResolved(build);
            continue;
        }
        SceneObject& cell = **made;
        const bool won = std::size_t(n) == count - 4;
        if (won) cell.add_component<SellSkin>();
        if (SpinRollHandler::CellTicks(n, int(count))) cell.add_component<SpinRollHandler>();
        start_task(setItemData(skin, cell.handle(), build));
    }
    if (build != build_) co_return;
    if (auto* grid = self.get_component<ui::Grid>()) grid->reposition();
    if (topCaseDoor) ui::tween_position(*topCaseDoor, kDoorOpen, kDoorSeconds);
    co_await platform::next_frame();
}

platform::Task<void> GenerateCaseOpenRow::setItemData(shell::Inventory::InventoryItemSkin skin,
                                                      platform::ObjectHandle cell, std::uint64_t build) {
    SceneObject* c = cell.get();
    if (!c) co_return;
    const std::string prefix = is_knife(skin) ? "" : skin.Type.value_or("") + " | ";
    if (auto* title = shell::LabelAt(*c, "rarityBg/title"))
        title->set_text(UtilsCommon::GetLocalizedString(prefix + skin.Name_ru.value_or(""), prefix + skin.Name_en.value_or("")));
    const platform::Color color = UtilsCommon::CellRarityColor(skin.Rarity);
    UtilsCommon::ColorTextFor(c->find_child("rarityBg/title"), color);
    ui::tween_color(*c, color, 0.7);
    if (SceneObject* background = c->find_child("rarityBg")) ui::tween_color(*background, color, 0.7);
    const std::string url = skin.Image.value_or("");
    if (SceneObject* container = c->find_child("Container")) co_await UtilsCommon::LoadTextureWithCache(url, *container);
    if (build != build_) co_return;
    CellResolved(build);
    c = cell.get();
    if (auto* sell = c ? c->get_component<SellSkin>() : nullptr) {
        if (const auto* cached = UtilsCommon::FindPreloadedTexture(url)) sell->skinTexture = cached->texture;
        sell->pictureLoadEnded = true;
    }
}

void GenerateCaseOpenRow::CellResolved(std::uint64_t build) {
    if (build != build_) return;
    _imagesResolvedCounter += 1;
    // The last cell to finish starts the roll.
    if (std::size_t(_imagesResolvedCounter) == rowCount_) StartRoll();
}

void GenerateCaseOpenRow::StartRoll() {
    CommonCaseData::openingCover.Hide();
    if (mUiCenterOnChild) mUiCenterOnChild->set_enabled(false);
    auto* random = services().get<platform::system::Random>();
    const int c = random ? random->range_int(10, _cellWidth - 10) : _cellWidth / 2;
    SceneObject* parent = object().parent();
    if (!parent) {
        log().warn("reveal row: no scrolling panel above the row");
        rolling_ = false;
        return;
    }
    const float x = StopX(_cellWidth, rowCount_, _scrollBaseOffset, c);
    auto& spring = ui::SpringMove::begin(*parent, {x, kPanelRest.y, 0}, kSpringStrength);
    platform::ObjectHandle self = object().handle();
    const std::uint64_t build = build_;
    spring.on_finished = [self, build] {
        SceneObject* o = self.get();
        auto* row = o ? o->get_component<GenerateCaseOpenRow>() : nullptr;
        if (!row || row->build_ != build) return;
        ui::CenterOnChild* centre = row->mUiCenterOnChild;
        if (!centre) {
            row->log().warn("reveal row: no centre-on-child behaviour on the row");
            return;
        }
        // The handler is in place before the behaviour is switched on, which centres at once.
        centre->on_center = [self, build](SceneObject& centered) {
            SceneObject* holder = self.get();
            if (auto* r = holder ? holder->get_component<GenerateCaseOpenRow>() : nullptr) r->Reveal(centered, build);
        };
        centre->set_enabled(true);
    };
}

void GenerateCaseOpenRow::Reveal(SceneObject& centered, std::uint64_t build) {
    // Once per opening: a later centring (a drag of the row) changes nothing.
    if (build != build_ || revealed_) return;
    revealed_ = true;
    rolling_ = false;
    const auto& won = CommonCaseData::openResult;
    SceneObject* cell = &centered;
    auto* sell = cell->get_component<SellSkin>();
    if (!sell) {
        // The centring settled on another cell: the won one is still the one revealed.
        log().warn("reveal row: the centred cell is not the won one");
        for (SceneObject* child : object().children())
            if ((sell = child->get_component<SellSkin>())) {
                cell = child;
                break;
            }
    }
    if (sell) {
        sell->skinObject = won;
        sell->skinId = won.ID.value_or("");
        if (is_knife(won)) {
            start_task(loadKnifeTexture(won, cell->handle(), revealRealCase_));
            if (auto* title = shell::LabelAt(*cell, "rarityBg/title"))
                title->set_text(won.Type.value_or("") + " | " +
                                UtilsCommon::GetLocalizedString(OrEmpty(won.Name_ru), OrEmpty(won.Name_en)));
        } else if (revealRealCase_) {
            CommonCaseData::caseOpening = false;
            shell::SuccessHandler::ShowSuccess({shell::SuccessHandler::SuccessEnum::WITHDRAWAL_CREATED});
        } else {
            sell->ExtCallShowSkinModalWithoutDelete();
        }
        if (auto* title = shell::LabelAt(*cell, "rarityBg/title")) title->set_overflow_ellipsis(true);
    }
    if (auto* button = openButton ? openButton->get_component<ui::Button>() : nullptr) button->set_enabled(true);
    if (auto* state = PreviewCase::OpenButton()) state->UpdateButtonState();
    CommonCaseData::CheckOpenCaseAbility();
}

platform::Task<void> GenerateCaseOpenRow::loadKnifeTexture(shell::Inventory::InventoryItemSkin knifeSkin,
                                                           platform::ObjectHandle centeredObject, bool realCase) {
    SceneObject* cell = centeredObject.get();
    SceneObject* container = cell ? cell->find_child("Container") : nullptr;
    if (!container) co_return;
    if (SceneObject* placeholder = container->find_child("Texture")) placeholder->destroy();
    const std::string url = knifeSkin.Image.value_or("");
    co_await UtilsCommon::LoadTextureWithCache(url, *container);
    // No build number is needed: rebuilding the row destroys its cells, the handle then yields
    // null and nothing is announced.
    cell = centeredObject.get();
    auto* sell = cell ? cell->get_component<SellSkin>() : nullptr;
    if (!sell) co_return;
    if (const auto* cached = UtilsCommon::FindPreloadedTexture(url)) sell->skinTexture = cached->texture;
    sell->pictureLoadEnded = true;
    if (realCase) {
        // A knife from a real case is told like any real prize: the withdrawal was created.
        CommonCaseData::caseOpening = false;
        shell::SuccessHandler::ShowSuccess({shell::SuccessHandler::SuccessEnum::WITHDRAWAL_CREATED});
    } else {
        sell->ExtCallShowSkinModalWithoutDelete();
    }
}

}  // namespace cases
