#pragma once
// The case preview: the contents of one case, the open button and the rewarded-case block.
// It replaces the shop part of the shop section when a case cell is tapped; a back button
// brings the shop part back.
//
//   PreviewCase::Preview(item, rewarded, realCase)
//     -> shop part off, preview part off and on (GenerateCaseLoot and the open button reset)
//     -> LoadCaseSkins: open button refreshed, "previewCase" / "previewRealCase" posted
//     -> GenerateCaseLoot::FillGridElements -> setItemData per cell
//
// The open button's object carries CommonCaseData, OpenButtonHandler, OpenCase and
// OpenRealCase (open_case.h).

#include <cstdint>
#include <optional>
#include <vector>

#include "cases/shop.h"
#include "platform/core/task.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"
#include "shell/main_screen.h"
#include "shell/user_controlller.h"

namespace platform::ui { class Button; }

namespace cases {

class CommonCaseData;
class GenerateCaseLoot;

class PreviewCase : public platform::Component {
public:
    using InventoryItemSkin = shell::Inventory::InventoryItemSkin;

    // --- the shared state of the case screen ------------------------------------------------
    static inline Shop::CaseItem caseItem;
    // The case is opened for free after a rewarded advertisement; cleared when an ordinary
    // opening is sent.
    static inline bool rewarded = false;
    static inline bool realCase = false;
    static inline platform::ObjectHandle openCaseButton;  // carries CommonCaseData
    // The contents of the last preview answer that listed any.
    static inline std::vector<InventoryItemSkin> skins;
    static inline platform::ObjectHandle previewCasePart, shopPart, thisGo;
    // Counts the previews shown. The preview's parts reset themselves for each new one (on
    // activation, or when its contents arrive first), never when the shop section is merely
    // shown again: a preview left while its contents load shows them on return.
    static inline std::uint64_t previewsShown = 0;

    // --- layout fields -------------------------------------------------------------------
    platform::SceneObject* previewCasePartPublic = nullptr;
    platform::SceneObject* shopPartPublic = nullptr;
    platform::SceneObject* openCaseButtonPublic = nullptr;
    platform::SceneObject* previewGridPublic = nullptr;  // carries GenerateCaseLoot

    static void Preview(const Shop::CaseItem& item, bool isRewarded, bool isRealCase);
    void ExtCallLoad() { start_task(LoadCaseSkins()); }
    // The back button: the shop part again, the preview part hidden.
    void ExtCallShowShop();
    platform::Task<void> LoadCaseSkins();
    // The contents could not be had (a failed request, an answer that does not decode): the
    // counter says so instead of "Loading..."; Reload asks again.
    void ShowFailure();

    // The open button's component, when the preview is on screen.
    static CommonCaseData* OpenButton();

    void on_created() override;

private:
    platform::ObjectHandle previewGrid_;
};

// The contents grid of the preview ("skin_item_preview" cells).
class GenerateCaseLoot : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    platform::SceneObject* itemsCounter = nullptr;  // a label, set in the layout

    platform::Task<void> FillGridElements();
    platform::Task<void> setItemData(shell::Inventory::InventoryItemSkin skin, platform::ObjectHandle cell);

    // On the first activation of each new preview: the grid emptied, the rewarded block
    // hidden, "Loading..." until the contents arrive.
    void on_activated() override;
    void ShowFailure();

private:
    std::uint64_t resetFor_ = 0;  // the preview the grid was last reset for
    void ResetForNewPreview();
};

// The open button's state and the shared state of an opening.
class CommonCaseData : public platform::Component, public shell::CommonCaseData {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    using InventoryItemSkin = shell::Inventory::InventoryItemSkin;

    static inline std::vector<InventoryItemSkin> skins;  // the row of the last opening
    static inline InventoryItemSkin openResult;           // the skin it won
    static inline platform::ObjectHandle openButton;      // carries the button widget
    static inline platform::ObjectHandle openRowGrid;     // carries GenerateCaseOpenRow
    static inline platform::ObjectHandle rewardedCaseBlockStatic;
    static inline std::optional<Shop::CaseItem> rewardedCase;
    // The opening's loading overlay: hidden when the roll starts (or the opening ends without
    // one), and as soon as the answer is in while the preview is not shown (the door, the row
    // and the roll then wait and go on when it is shown again).
    static inline shell::LoadingCover openingCover;

    // --- layout fields -------------------------------------------------------------------
    platform::SceneObject* openRowGridPublic = nullptr;
    platform::SceneObject* rewardedCaseBlock = nullptr;

    // The enabled state, then the caption, icon and label position.
    void UpdateButtonState();
    // The enabled state alone.
    static void CheckOpenCaseAbility();
    // Whether the previewed case can be opened now by this user.
    static bool CanOpen(const Shop::CaseItem& item, const shell::UserControlller::User& user, bool isRewarded,
                        bool isRealCase);

    static constexpr platform::Vec3 kLabelWithIcon{-20, 0, 0};

    void on_created() override;
    void on_activated() override { UpdateButtonState(); }
    // The rewarded block is dimmed and cannot be tapped while a reveal runs.
    void on_update() override;

private:
    platform::ObjectHandle rewardedCaseCollider_, rewardedCasePanel_;
};

class OpenButtonHandler : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The real-case opening for a real case, the ordinary one otherwise.
    void ExtCallOpen();
};

// The countdown of the rewarded block: 20 s from each showing of the offer.
class CaseTimerCountdown : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    float _timeLeft = 0;
    static constexpr float kSeconds = 20;

    bool enabled() const { return enabled_; }
    // Switching on restarts the 20 s.
    void set_enabled(bool enabled);
    void on_update() override;

private:
    bool enabled_ = false;
    void ShowTime();
};

}  // namespace cases
