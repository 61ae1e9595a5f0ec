#pragma once
// Opening a case and the reveal row. The server decides the skin and sends the row to
// scroll through; the row is filled, spring-moved to a random point inside the won cell (the
// fifth from the end), centred, and the skin is revealed: the skin modal with a sell button
// for an ordinary case, the withdrawal notice for a real one.
//
//   OpenButtonHandler::ExtCallOpen -> OpenCase::Open / OpenRealCase::Open (post, decode)
//     -> GenerateCaseOpenRow::GenerateRow: door closes -> FillGridElements -> setItemData
//     -> the last picture in: spring move -> centring -> the reveal (once per opening)

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cases/shop.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"
#include "platform/ui/action_guard.h"
#include "shell/inventory_records.h"
#include "shell/user_controlller.h"

namespace platform::ui { class CenterOnChild; }

namespace cases {

class OpenCase : public platform::Component {
public:
    // The ordinary opening's answer (strict: keys equal the field names).
    struct OpenCaseResponse {
        std::optional<std::string> balance;
        std::optional<std::string> inventoryCost;
        std::optional<std::string> exp;
        std::optional<shell::UserControlller::Rank> rank;
        std::vector<shell::Inventory::InventoryItemSkin> loot;
        shell::Inventory::InventoryItemSkin result;
        std::optional<Shop::CaseItem> rewardedCase;
    };

    void ExtCallOpen() { platform::ui::start_action(*this, Open()); }
    platform::Task<void> Open();
    // Shows the rewarded block for CommonCaseData::rewardedCase.
    platform::Task<void> FillRewardedCaseData();
    // Hides and clears the rewarded block.
    static void ResetRewardedCaseData();
};

class OpenRealCase : public platform::Component {
public:
    struct OpenRealCaseResponse {
        std::vector<shell::Inventory::InventoryItemSkin> loot;
        shell::Inventory::InventoryItemSkin result;
    };

    void ExtCallOpen() { platform::ui::start_action(*this, Open()); }
    platform::Task<void> Open();
};

// The reveal row: a grid of "skin_item_preview_open_row" cells inside a scrolling panel on
// its parent, which carries a SpringMove.
class GenerateCaseOpenRow : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // --- layout fields -------------------------------------------------------------------
    platform::SceneObject* openButton = nullptr;
    platform::SceneObject* topCaseDoor = nullptr;
    // The door's "Open the case to win a skin", shown while the row has no cells (layout; optional).
    platform::SceneObject* emptyHint = nullptr;

    int _cellWidth = 0;
    int _cellCounter = 0;
    float _imagesResolvedCounter = 0;
    float _scrollBaseOffset = 0;
    platform::ui::CenterOnChild* mUiCenterOnChild = nullptr;

    // The row needs this many entries: the won skin is the fifth from the end.
    static constexpr std::size_t kMinLoot = 5;
    static constexpr platform::Vec3 kDoorClosed{-200, 321, 0};
    static constexpr platform::Vec3 kDoorOpen{-200, 800, 0};
    static constexpr platform::Vec3 kPanelRest{0, 300, 0};
    static constexpr double kDoorSeconds = 0.35;
    static constexpr float kSpringStrength = 3;

    // Closes the door, then builds the row from CommonCaseData::skins.
    void GenerateRow();
    platform::Task<void> FillGridElements();
    platform::Task<void> setItemData(shell::Inventory::InventoryItemSkin skin, platform::ObjectHandle cell,
                                     std::uint64_t build);
    platform::Task<void> loadKnifeTexture(shell::Inventory::InventoryItemSkin knifeSkin,
                                          platform::ObjectHandle centeredObject, bool realCase);

    // Where the row's panel stops: c units past the leading edge of the won cell, with the
    // first cell's leading edge at the view's left edge.
    static float StopX(int cellWidth, std::size_t count, float scrollBaseOffset, int c);

    // The number of the current build; a build's late picture loads change nothing after it.
    std::uint64_t build() const { return build_; }

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    std::uint64_t build_ = 0;
    std::uint64_t resetFor_ = 0;  // the preview the row was last reset for
    bool rolling_ = false;        // from the row's build until its reveal
    bool revealed_ = false;  // the current build's reveal has run
    bool revealRealCase_ = false;
    // An opening's row waits for the door to close (GenerateRow until FillGridElements).
    bool rowPending_ = false;
    void CloseDoorThenBuild();
    std::size_t rowCount_ = 0;  // entries of the current build
    void ResetScrollPanel();
    // A cell's picture load has ended; the last one starts the roll.
    void CellResolved(std::uint64_t build);
    void StartRoll();
    void Reveal(platform::SceneObject& centered, std::uint64_t build);
};

}  // namespace cases

template <>
struct platform::json::Describe<cases::OpenCase::OpenCaseResponse> {
    using R = cases::OpenCase::OpenCaseResponse;
    static constexpr auto fields = std::make_tuple(
        field("balance", &R::balance), field("inventoryCost", &R::inventoryCost), field("exp", &R::exp),
        field("rank", &R::rank), field("loot", &R::loot), field("result", &R::result),
        field("rewardedCase", &R::rewardedCase));
};

template <>
struct platform::json::Describe<cases::OpenRealCase::OpenRealCaseResponse> {
    using R = cases::OpenRealCase::OpenRealCaseResponse;
    static constexpr auto fields = std::make_tuple(field("loot", &R::loot), field("result", &R::result));
};
