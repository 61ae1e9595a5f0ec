#pragma once
// The case shop: every case the player can buy, in blocks by rank. The list is fetched once
// per life of the shop object (Shop) and the blocks are rebuilt from it each time the shop is
// shown (GenerateShopGrid), so locks and the rank bar follow the player's experience.
//
// The shop grid object carries a Table, an Anchor, Shop and GenerateShopGrid (switched off
// in the layout; the load switches it on). Its parent holds the scroll view.
//
//   Shop (first frame) -> GET shop -> Shop::items -> GenerateShopGrid on -> fillGridElements
//   a cell's tap -> PreviewCaseHandler -> PreviewCase::Preview (preview_case.h)

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ads/rewarded_placement.h"
#include "platform/ads/ad_sdk.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"

namespace cases {

class Shop : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // One case; every field is text.
    struct CaseItem {
        std::optional<std::string> ID;         // sent as caseId
        std::optional<std::string> Image;
        std::optional<std::string> Points;     // whole number: experience needed to open it
        std::optional<std::string> Name;       // shown as is
        std::optional<std::string> Price;      // dollars, or whole credits for a real case
        std::optional<std::string> Available;  // "1" or "0"
    };
    // One rank block.
    struct ShopRank {
        std::optional<std::string> ID;
        std::optional<std::string> Image;
        std::optional<std::string> Title_en;
        std::optional<std::string> Title_ru;
        std::optional<std::string> Points;       // whole number: the cases unlock at this experience
        std::optional<std::string> RangePoints;  // the span of experience that ends at Points
        std::vector<CaseItem> Cases;
        std::vector<CaseItem> RealCases;
    };

    // The last shop list read; replaced only by the shop request.
    static inline std::vector<ShopRank> items;

    platform::Task<void> LoadShop();
    void on_first_frame() override { start_task(LoadShop()); }
};

// Builds the rank blocks from Shop::items each time it is switched on (and, once on, each
// time its object is shown again).
class GenerateShopGrid : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);

    platform::Task<void> fillGridElements();
    platform::Task<void> setCaseInfo(Shop::CaseItem item, platform::ObjectHandle cell, bool caseIsReal);

    // The rank bar of a block: value = (exp - (points - range)) / range, kept within 0..1;
    // 0 for a range that is not above 0.
    static float BarValue(float exp, float points, float range);
    // The percent label's x on a bar of width barWidth: value x W - W / 2, moved right by the
    // label's width while the value is at most 0.1 (the text would leave the bar).
    static float PercentX(float value, float barWidth, float labelWidth);

    void on_activated() override;

private:
    bool enabled_ = false;
    void Rebuild();
};

// The tap of a case cell (and of the rewarded block's "base"): the case's preview, or for the
// rewarded block the "free_case" advertisement first. Only rewarded handlers listen to the
// ad SDK, and only while active.
class PreviewCaseHandler : public platform::Component {
public:
    Shop::CaseItem caseForOpen;
    bool rewarded = false;  // set in the layout
    bool realCase = false;  // set in the layout
    // The current "free_case" placement, shared by every handler.
    static inline platform::ads::PlacementPtr caseAdPlacement;
    // True from the moment the advertisement is shown until the player closes it: the
    // offer's countdown then no longer hides the block (which would stop the grant).
    static inline bool adShowing = false;

    void ShowAd();
    // A fresh "free_case" placement, its content requested.
    void HandleConnectSuccess();
    // The player closed the advertisement: the report, the free preview, a fresh placement.
    void HandleContentDismiss();
    void ContinueRewardedPreview();
    platform::Task<void> PublishRewardedCaseOpenEvent();

    void on_tapped() override;
    void on_activated() override;
    void on_deactivated() override { ad_.Deactivate(); }

private:
    ads::RewardedPlacement ad_{"free_case", caseAdPlacement, {.dismissed = [this](auto&) { HandleContentDismiss(); }}};
};

}  // namespace cases

template <>
struct platform::json::Describe<cases::Shop::CaseItem> {
    using C = cases::Shop::CaseItem;
    static constexpr auto fields =
        std::make_tuple(field("ID", &C::ID), field("Image", &C::Image), field("Points", &C::Points),
                        field("Name", &C::Name), field("Price", &C::Price), field("Available", &C::Available));
};

template <>
struct platform::json::Describe<cases::Shop::ShopRank> {
    using R = cases::Shop::ShopRank;
    static constexpr auto fields = std::make_tuple(
        field("ID", &R::ID), field("Image", &R::Image), field("Title_en", &R::Title_en),
        field("Title_ru", &R::Title_ru), field("Points", &R::Points), field("RangePoints", &R::RangePoints),
        field("Cases", &R::Cases), field("RealCases", &R::RealCases));
};
