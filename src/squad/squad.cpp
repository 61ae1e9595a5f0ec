/*
 * Shows the squad as a grid of soldier cells with the buffer and the hourly income, and sends the
 * requests that load it, collect the buffer and buy a soldier. An accepted answer updates
 * Squad::soldiers, and the whole grid is then rebuilt from that static, with a buy cell at the end
 * while there is room. A rebuild destroys the cells, so a purchase runs on the Squad object and
 * not on the cell that was tapped. The overlay raised by a request is lowered at the end of the
 * rebuild, or by the request itself when it fails without one.
 */
#include "squad/squad.h"

#include <algorithm>
#include <limits>

#include "platform/format/format.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"
#include "squad/soldier.h"

namespace squad {

namespace fmt = platform::format;
namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::UserControlller;
using shell::UtilsCommon;

namespace {

// The squad's actions test no error answer: one is read as an answer, and refused by its decoder.
constexpr shell::net::AnswerChecks kChecks{.empty_body = true, .error_answer = false};

// The money text of a dollar amount; empty for one that is no number.
std::string Money(std::string_view dollars) {
    auto text = UtilsCommon::ConvertToRublesIfNeeded(dollars, "N", false);
    return text ? *text : std::string();
}

void SetText(ui::Label* label, std::string text) {
    if (label) label->set_text(std::move(text));
}
// The argument is typed as a Label pointer even when null, so this calls the overload above and
// not itself.
void SetText(SceneObject* object, std::string text) {
    SetText(object ? object->get_component<ui::Label>() : nullptr, std::move(text));
}

// Parsed by invariant rules, so the player's locale does not decide whether "1.5" is a number. A
// missing text counts as no number.
bool IsDecimal(const std::optional<std::string>& text) {
    return text && fmt::parse_float_invariant(*text).ok();
}

GenerateSquadGrid* GridOn(const platform::ObjectHandle& holder) {
    SceneObject* o = holder.get();
    return o ? o->get_component<GenerateSquadGrid>() : nullptr;
}

}  // namespace

namespace needs = platform::needs;
// The grid must sit on the Squad's own object, because LoadSquad and UseBufferCoroutine look for
// it there.
const platform::LayoutNeeds Squad::layout_needs = {needs::self<GenerateSquadGrid>()};
const platform::LayoutNeeds GenerateSquadGrid::layout_needs = {needs::self<ui::Grid>()};
const platform::LayoutNeeds AddSoldier::layout_needs = {needs::self<ui::Button>(), needs::child<ui::Label>("price")};
const platform::LayoutNeeds OpenSoldierEquipment::layout_needs = {needs::child<ui::Label>("tag/Power"),
                                                                  needs::child<ui::Widget>("Container")};

// --- Squad ------------------------------------------------------------------------------

platform::Result<Squad::SquadSoldiers> Squad::DecodeSquad(std::string_view body) {
    // Serves both "getSquad" and "addSoldier". Balance is not demanded here; AddSoldierCoroutine
    // tests it on its own.
    auto squad = platform::json::decode_strict<SquadSoldiers>(body);
    if (!squad) return platform::make_error(squad.error());
    // An error answer ({"error":2}) decodes into empty fields: it is no squad.
    if (!IsDecimal(squad->CurrentBuffer) || !IsDecimal(squad->BufferMax))
        return platform::make_error("the squad answer has no decimal CurrentBuffer or BufferMax");
    return squad;
}

// LoadSquad reads apiUrl, so it has to be set before the first activation starts that task.
void Squad::on_created() {
    thisGO = object().handle();
    apiUrl = shell::Api::GenerateUrl(shell::Api::urls.squad);
}

// Runs at each activation, so a list that is shown again is also asked for again.
void Squad::on_activated() { start_task(LoadSquad()); }

// Does not lower the overlay on any branch: the grid's fill does so at its end, even when no squad
// is held.
platform::Task<void> Squad::LoadSquad() {
    Main::ShowLoading();
    shell::net::ActionForm none{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    auto result = co_await shell::net::PostAction(apiUrl, "getSquad", std::move(none), kChecks);
    if (result) {
        if (auto squad = DecodeSquad(result.body()))
            soldiers = std::move(*squad);
        else
            log().warn("getSquad answer: {}", squad.error());
    }
    // Every outcome rebuilds, from the squad held when the answer brought none.
    if (auto* grid = object().get_component<GenerateSquadGrid>()) grid->Generate();
}

// Runs as an action of the Squad component, as a purchase does, which keeps a collect and a
// purchase from overlapping.
void Squad::ExtCallUseBuffer() {
    Main::clickInAudio.Play();
    ui::start_action(*this, UseBufferCoroutine());
}

platform::Task<void> Squad::UseBufferCoroutine() {
    Main::ShowLoading();
    shell::net::ActionForm none{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    auto result =
        co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.user), "useBuffer", std::move(none), kChecks);
    if (!result) {
        Main::HideLoading();
        co_return;
    }
    auto user = UserControlller::DecodeUser(result.body());
    // Balance decides the buy button, and the other two are copied into the squad below, so a
    // record lacking one of them is refused as a whole. Turning it into an error lets the next
    // test handle both kinds of failure.
    if (user && !(IsDecimal(user->Balance) && IsDecimal(user->CurrentBuffer) && IsDecimal(user->BufferMax)))
        user = platform::make_error("the user record has no decimal Balance, CurrentBuffer or BufferMax");
    if (!user) {
        log().warn("useBuffer answer: {}", user.error());
        Main::HideLoading();
        co_return;
    }
    UserControlller::currentUser = std::move(*user);
    // The answer is a user record, not a squad. Copying the two buffer fields lets the rebuild
    // show the new amounts without another "getSquad".
    if (soldiers) {
        soldiers->CurrentBuffer = UserControlller::currentUser.CurrentBuffer;
        soldiers->BufferMax = UserControlller::currentUser.BufferMax;
    }
    if (auto* grid = object().get_component<GenerateSquadGrid>()) grid->Generate();
    Main::UpdateBalance();
    Main::coinAudio.Play();
}

void Squad::ExtCallGenerateSquadGrid() {
    if (auto* grid = GridOn(thisGO)) grid->Generate();
}

// --- GenerateSquadGrid ------------------------------------------------------------------

std::string GenerateSquadGrid::IncomeText(std::int32_t totalPower) {
    // Income is a tenth of the power: 125 gives "12.5". The text is invariant because Money takes
    // it as a dollar amount, not as text for display.
    return fmt::invariant_text(float(totalPower) / 10.f);
}

void GenerateSquadGrid::Generate() {
    // Stays off until the fill finds a buffer above zero, so an amount not yet drawn cannot be
    // collected.
    if (useButton) useButton->set_enabled(false);
    SetText(bufferStatus, "");
    SetText(powerStatus, "");
    totalPower = 0;
    // Forgotten before the cells are destroyed, so ApplyAddCellRule finds no cell until the fill
    // has made a new one.
    addCell_ = {};
    object().destroy_children();
    start_task(fillGridElements());
}

void GenerateSquadGrid::ApplyAddCellRule() {
    SceneObject* cell = addCell_.get();
    auto* button = cell ? cell->get_component_in_children<ui::Button>() : nullptr;
    if (!button) return;
    // With a price of 10, a balance of "9.5" switches the button off and "10" switches it on. A
    // balance that does not parse switches it off too.
    auto balance = fmt::parse_float_invariant(UserControlller::currentUser.Balance.value_or(""));
    button->set_enabled(balance && *balance >= float(addPrice_));
}

platform::Task<void> GenerateSquadGrid::fillGridElements() {
    if (!Squad::soldiers) {
        // Nothing held yet (the first "getSquad" failed): the list stays empty.
        co_await platform::next_frame();
        Main::HideLoading();
        co_return;
    }
    const Squad::SquadSoldiers& squad = *Squad::soldiers;
    // Counts the soldiers held, not the cells made, so a cell that could not be created does not
    // change the price of the next soldier.
    const std::size_t n = squad.Soldiers.size();

    SetText(bufferStatus, Money(shell::OrEmpty(squad.CurrentBuffer)) + " / " + Money(shell::OrEmpty(squad.BufferMax)));
    auto buffer = fmt::parse_float_invariant(shell::OrEmpty(squad.CurrentBuffer));
    if (useButton && buffer && *buffer > 0) useButton->set_enabled(true);

    // Summed wide and held within 32 bits: the server's powers are its own business.
    std::int64_t power = 0;
    for (const auto& soldier : squad.Soldiers) {
        auto cell = runtime().instantiate("squad_list_item", object());
        if (!cell) {
            log().error("squad list: {}", cell.error());
            continue;
        }
        if (auto* opener = (*cell)->get_component<OpenSoldierEquipment>()) opener->soldierId = soldier.ID.value_or("");
        SetText((*cell)->find_child("tag/Power"), std::to_string(soldier.Power));
        // Reached only when the cell was made, so a soldier without a cell does not count towards
        // the total shown.
        power += soldier.Power;
        if (SceneObject* container = (*cell)->find_child("Container"); container && soldier.Image)
            start_task(UtilsCommon::LoadTextureWithCache(*soldier.Image, *container));
    }
    // Two soldiers of 2,000,000,000 each sum to 4,000,000,000, which is held at 2,147,483,647. A
    // 32-bit sum would have overflowed before it could be limited.
    power = std::clamp<std::int64_t>(power, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    totalPower = static_cast<std::int32_t>(power);

    // The limit also guards the index: n runs from 0 to 3 here, so kPrices needs four entries.
    // With four soldiers no buy cell is made.
    if (n <= 3) {
        addPrice_ = kPrices[n];
        auto cell = runtime().instantiate("squad_list_add", object());
        if (!cell) {
            log().error("squad list: {}", cell.error());
        } else {
            // The handle and the price must both be set before the rule runs, since it reads them
            // from the members.
            addCell_ = (*cell)->handle();
            ApplyAddCellRule();
            SetText((*cell)->find_child("price"), Money(std::to_string(addPrice_)));
        }
    }
    // Laid out only now, when the soldier cells and the buy cell are all in the grid.
    if (auto* grid = object().get_component<ui::Grid>()) grid->reposition();

    SetText(powerStatus, "+" + Money(IncomeText(totalPower)) + UtilsCommon::GetLocalizedString(" каждый час", " per hour"));

    co_await platform::next_frame();
    Main::HideLoading();
}

// --- AddSoldier -------------------------------------------------------------------------

void AddSoldier::OnClick() {
    // The server takes a second tap as a second purchase: the button stays off until the
    // answer is handled.
    if (auto* button = object().get_component_in_children<ui::Button>()) button->set_enabled(false);
    Main::coinAudio.Play();
    // The cell goes with the next rebuild: the request runs on the Squad object.
    SceneObject* holder = Squad::thisGO.get();
    auto* squad = holder ? holder->get_component<Squad>() : nullptr;
    if (!squad) {
        log().warn("addSoldier: no squad list");
        return;
    }
    // The squad's collect still on its way: no purchase now, the button is given back.
    if (!ui::start_action(*squad, AddSoldierCoroutine()))
        if (auto* button = object().get_component_in_children<ui::Button>()) button->set_enabled(true);
}

platform::Task<void> AddSoldier::AddSoldierCoroutine() {
    // Runs on the Squad component: this cell may be gone by the time the answer arrives,
    // so nothing here touches `this`.
    Main::ShowLoading();
    shell::net::ActionForm none{shell::net::kUID, shell::net::kCode, shell::net::kAction};
    auto result = co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.squad), "addSoldier",
                                                  std::move(none), kChecks);
    // Nothing changes; the add cell gets its button back by its rule.
    auto failed = [] {
        // Applies the rule instead of simply switching the button on, so it stays off if the
        // balance no longer covers the price. The grid is found through the static handle, so the
        // lambda captures nothing.
        Main::HideLoading();
        if (auto* grid = GridOn(Squad::thisGO)) grid->ApplyAddCellRule();
    };
    if (!result) {
        failed();
        co_return;
    }
    auto squad = Squad::DecodeSquad(result.body());
    if (!squad) {
        shell::Platform::log().warn("addSoldier answer: {}", squad.error());
        failed();
        co_return;
    }
    // The balance must be stored before the rebuild, because the new buy cell's button is decided
    // by it, and read before the squad is moved from in the next step.
    if (IsDecimal(squad->Balance))
        UserControlller::currentUser.Balance = squad->Balance;
    else
        shell::Platform::log().warn("addSoldier answer: no decimal Balance; the balance shown stays");
    Squad::soldiers = std::move(*squad);
    Squad::ExtCallGenerateSquadGrid();
    Main::UpdateBalance();
}

// --- OpenSoldierEquipment, SquadNavigation ---------------------------------------------

void OpenSoldierEquipment::on_tapped() { Soldier::GetSoldier(soldierId); }

// The sign is tested before the cast, which would turn a negative index into a huge one. A null
// entry is refused here and skipped in the loop below.
void SquadNavigation::OpenPart(int index) {
    if (index < 0 || std::size_t(index) >= parts.size() || !parts[index]) {
        log().warn("squad: no part {}", index);
        return;
    }
    // A part that is already open is left alone, so its components are not deactivated and
    // activated anew.
    if (parts[index]->active_self()) return;
    for (SceneObject* part : parts)
        if (part) part->set_active(false);
    parts[index]->set_active(true);
}

}  // namespace squad
