/*
 * Builds the shop, one block per rank with its cases, and turns a tap on a case into a preview.
 * LoadShop stores the decoded ranks in the static items and switches the grid on; the grid builds
 * at once if it is visible, otherwise at its next activation. The loading overlay raised by
 * LoadShop is normally lowered at the end of fillGridElements. Each cell's PreviewCaseHandler
 * holds its own copy of the case and hands it to PreviewCase::Preview. A rewarded handler first
 * shows an advertisement and previews the case when that is dismissed, or immediately if there is
 * none to show.
 */
#include "cases/shop.h"

#include <cmath>

#include "cases/numbers.h"
#include "cases/open_case.h"
#include "cases/preview_case.h"
#include "platform/ui/ui.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace cases {

namespace ui = platform::ui;
using platform::SceneObject;
using shell::Main;
using shell::OrEmpty;
using shell::UtilsCommon;

namespace {

// The panel width of the scroll view on the object's parent (the canvas without one).
float view_width(SceneObject& o) {
    SceneObject* parent = o.parent();
    auto* view = parent ? parent->get_component<ui::ScrollView>() : nullptr;
    return view ? view->panel().width() : ui::kCanvasWidth;
}

}  // namespace

const platform::LayoutNeeds Shop::layout_needs = {platform::needs::self<GenerateShopGrid>()};
// fillGridElements uses both: the table stacks the rank blocks and the anchor is switched on after
// them.
const platform::LayoutNeeds GenerateShopGrid::layout_needs = {platform::needs::self<ui::Table>(),
                                                              platform::needs::self<ui::Anchor>()};

// --- Shop -------------------------------------------------------------------------------

platform::Task<void> Shop::LoadShop() {
    Main::ShowLoading();
    auto answer = co_await shell::net::GetText(shell::Api::GenerateUrl(shell::Api::urls.shop));
    if (answer.failed) log().warn("shop: {}", answer.error);
    // A failed request leaves an empty body, which does not decode: every path that builds
    // no grid uncovers the screen.
    auto decoded = platform::json::JsonArrayHelper::FromJson<ShopRank>(answer.body);
    if (!decoded) {
        log().warn("shop answer: {}", decoded.error());
        Main::HideLoading();
        co_return;
    }
    // Stored before the grid is switched on, because set_enabled may start building from items
    // straight away.
    items = std::move(*decoded);
    if (auto* grid = object().get_component<GenerateShopGrid>()) {
        grid->set_enabled(true);
        // The player left the shop meanwhile: it is built when shown again, and the screen
        // is uncovered now.
        if (!object().active_in_hierarchy()) Main::HideLoading();
    } else {
        log().warn("shop: no GenerateShopGrid beside Shop");
        Main::HideLoading();
    }
}

// --- GenerateShopGrid -------------------------------------------------------------------

void GenerateShopGrid::set_enabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // While the object is hidden only the flag is kept; on_activated does the building when the
    // shop appears.
    if (enabled_ && object().active_in_hierarchy()) Rebuild();
}

void GenerateShopGrid::on_activated() {
    // Also runs when the player comes back from a preview, so locks and the progress bar follow
    // the user's current experience.
    if (enabled_) Rebuild();
}

void GenerateShopGrid::Rebuild() {
    object().destroy_children();
    start_task(fillGridElements());
}

float GenerateShopGrid::BarValue(float exp, float points, float range) {
    // Written as a negated comparison so that a NaN range is caught together with zero and
    // negative ones.
    if (!(range > 0)) return 0;
    // points - range is where this rank's stretch begins. With points 500 and range 200 it begins
    // at 300, so exp 350 gives 50 / 200 = 0.25, and exp 250 gives -0.25, which is clamped to 0.
    float value = (exp - (points - range)) / range;
    // std::clamp would pass a NaN through, as its comparisons with NaN are all false.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.f, 1.f);
}

float GenerateShopGrid::PercentX(float value, float barWidth, float labelWidth) {
    // Positions are measured from the bar's centre, so a 400 wide bar runs from -200 to 200 and
    // 0.25 lands at -100.
    float x = value * barWidth - barWidth / 2;
    // Near the left end the label is moved right by its own width: 0.05 on a 400 wide bar with a
    // 60 wide label gives -180 + 60 = -120.
    if (value <= 0.1f) x += labelWidth;
    return x;
}

platform::Task<void> GenerateShopGrid::fillGridElements() {
    SceneObject& self = object();
    const auto& user = shell::UserControlller::currentUser;
    const auto exp = ReadInt(user.Exp);
    const float shopWidth = view_width(self);
    // Only the first rank not yet reached may show the bar. With exp 350 and ranks at 100, 500 and
    // 900, the 500 block keeps its slider and the other two have theirs switched off.
    bool barShown = false;

    for (const auto& rank : Shop::items) {
        if (rank.Cases.empty()) continue;
        const auto points = ReadInt(rank.Points);
        // An unreadable number counts as not reached: the block stays locked.
        const bool unlocked = exp && points && *exp >= *points;
        auto made = runtime().instantiate("rank_parent", self);
        if (!made) {
            log().warn("shop block: {}", made.error());
            continue;
        }
        SceneObject& block = **made;

        if (SceneObject* slider = block.find_child("Slider")) {
            // False when either number is unreadable, so such a block hides its slider without
            // using up the one bar.
            const bool below = exp && points && *exp < *points;
            const auto expDecimal = ReadDecimal(user.Exp);
            const auto pointsDecimal = ReadDecimal(rank.Points);
            const auto range = ReadDecimal(rank.RangePoints);
            if (below && !barShown && expDecimal && pointsDecimal && range) {
                barShown = true;
                const float value = BarValue(*expDecimal, *pointsDecimal, *range);
                if (auto* bar = slider->get_component<ui::ProgressBar>()) bar->set_value(value);
                if (SceneObject* percents = slider->find_child("Percents")) {
                    auto* label = percents->get_component<ui::Label>();
                    // The text is set before the width is read below, so that PercentX works with
                    // the label as it will be shown.
                    if (label)
                        label->set_text(
                            platform::format::format_number(value * 100, "F", shell::Platform::DeviceCulture()) + "%");
                    auto* barWidget = slider->get_component<ui::Widget>();
                    const float w = barWidget ? barWidget->width() : 0;
                    platform::Vec3 p = percents->local_position();
                    percents->set_local_position({PercentX(value, w, label ? label->width() : 0), p.y, 0});
                }
            } else {
                // The turn is used up even so; otherwise a later, more distant rank would show the
                // bar.
                if (below && !barShown) barShown = true;  // the bar's block, with numbers it cannot show
                slider->set_active(false);
            }
        }

        if (auto* title = shell::LabelAt(block, "RankTitle"))
            title->set_text(UtilsCommon::GetLocalizedString(OrEmpty(rank.Title_ru), OrEmpty(rank.Title_en)));
        if (SceneObject* image = block.find_child("RankImage"))
            start_task(UtilsCommon::LoadTextureWithCache(rank.Image.value_or(""), *image));

        SceneObject* casesGrid = block.find_child("CasesGrid");
        if (!casesGrid) {
            log().warn("shop block: no CasesGrid in rank_parent");
            continue;
        }
        // Captures by reference, which holds because it is called only within this pass of the
        // loop. What outlives the pass, the handler's case and the task's arguments, is copied.
        auto addCell = [&](const Shop::CaseItem& item, const char* templateName, bool isReal) {
            auto cell = runtime().instantiate(templateName, *casesGrid);
            if (!cell) {
                log().warn("shop cell: {}", cell.error());
                return;
            }
            SceneObject& c = **cell;
            // The template comes with its lock showing, so only an unlocked rank has anything to
            // do.
            if (unlocked)
                if (SceneObject* lock = c.find_child("Lock")) lock->set_active(false);
            if (auto* handler = c.get_component<PreviewCaseHandler>()) handler->caseForOpen = item;
            start_task(setCaseInfo(item, c.handle(), isReal));
        };
        // Real cases are added first and so precede the ordinary ones among the children of the
        // shared grid.
        for (const auto& item : rank.RealCases) addCell(item, "real_case_shop", true);
        for (const auto& item : rank.Cases) addCell(item, "case_shop", false);

        if (auto* grid = casesGrid->get_component<ui::Grid>()) {
            grid->reposition();
            auto* bounds = casesGrid->get_component<ui::WidgetCollider>();
            if (!bounds) bounds = &casesGrid->add_component<ui::WidgetCollider>();
            bounds->set_enabled(false);
            // The cast drops the fraction, so only whole columns count: a view 720 wide with cells
            // of 170 gives 4.23 and so 4 per line. The check avoids dividing by zero.
            if (grid->cell_width() > 0) grid->set_max_per_line(int(shopWidth / grid->cell_width()));
            // The column count has changed since the first call, so the cells are placed again.
            grid->reposition();
        }
    }

    // Comes after the loop, when each block's inner grid has its final rows; the collider and the
    // anchor then follow the finished table.
    if (auto* table = self.get_component<ui::Table>()) table->reposition();
    auto* bounds = self.get_component<ui::WidgetCollider>();
    if (bounds)
        bounds->fit();
    else
        self.add_component<ui::WidgetCollider>();
    if (auto* anchor = self.get_component<ui::Anchor>()) anchor->set_enabled(true);
    // The overlay stays for one more frame after the layout. Picture loads are separate tasks and
    // are not waited for.
    co_await platform::next_frame();
    Main::HideLoading();
}

platform::Task<void> GenerateShopGrid::setCaseInfo(Shop::CaseItem item, platform::ObjectHandle cell, bool caseIsReal) {
    SceneObject* c = cell.get();
    // The cell may be gone by the time the task runs, for instance after a rebuild.
    if (!c) co_return;
    if (auto* price = shell::LabelAt(*c, "price")) {
        if (caseIsReal) {
            // A real case's price is shown as received, without the currency conversion that
            // ordinary prices go through; the open button treats the two kinds the same way.
            price->set_text(item.Price.value_or(""));
        } else if (auto text = UtilsCommon::ConvertToRublesIfNeeded(item.Price, "N", true)) {
            price->set_text(*text);
        } else {
            // The label keeps the template's text in this case.
            log().warn("shop cell price: {}", text.error());
        }
    }
    auto* title = shell::LabelAt(*c, "title");
    // Only an explicit "0" marks the cell; a missing value shows the name as usual. CanOpen is
    // stricter for real cases and demands "1".
    if (item.Available && *item.Available == "0") {
        if (auto* sprite = c->get_component<ui::Sprite>()) sprite->set_alpha(0.35f);
        if (title) {
            title->set_text(UtilsCommon::GetLocalizedString("Недоступен сейчас", "Unavailable now"));
            title->set_color(platform::Color{1, 1, 1, 1});
        }
    } else if (title) {
        title->set_text(item.Name.value_or(""));
    }
    if (SceneObject* container = c->find_child("Container"))
        start_task(UtilsCommon::LoadTextureWithCache(item.Image.value_or(""), *container));
    co_await platform::next_frame();
}

// --- PreviewCaseHandler -----------------------------------------------------------------

void PreviewCaseHandler::on_tapped() {
    // The advertisement of the first tap is on: a second tap is the same intent (it would
    // otherwise find no content to show and grant the free case at once, then again at the
    // dismissal).
    if (rewarded && adShowing) return;
    Main::clickInAudio.Play();
    if (rewarded)
        ShowAd();
    else
        PreviewCase::Preview(caseForOpen, false, realCase);
}

void PreviewCaseHandler::on_activated() {
    // Only a rewarded handler deals with advertisements; ordinary cells leave the placement alone.
    if (rewarded) ad_.Activate(services());
}

void PreviewCaseHandler::HandleConnectSuccess() {
    // The placement helper renews on connect; a hidden block listens no more, so it is
    // subscribed for the renewal alone.
    const bool listening = ad_.active();
    ad_.Activate(services());
    if (!listening) ad_.Deactivate();
}

void PreviewCaseHandler::ShowAd() {
    // Once the advertisement is up, the preview waits for HandleContentDismiss. Until then
    // adShowing blocks further taps and stops the countdown from withdrawing the offer.
    if (ad_.Show()) {
        adShowing = true;
        return;
    }
    // No advertisement to show: the free preview is granted at once, without the report.
    PreviewCase::Preview(caseForOpen, rewarded, realCase);
    // Comes after the preview because Preview still reads caseForOpen, which belongs to the block
    // being cleared.
    OpenCase::ResetRewardedCaseData();
}

void PreviewCaseHandler::HandleContentDismiss() {
    // Lowered first, so that taps and the countdown are no longer held back whatever the steps
    // below do.
    adShowing = false;
    start_task(PublishRewardedCaseOpenEvent());
    PreviewCase::Preview(caseForOpen, rewarded, realCase);
    // Hidden by the preview (and so no longer listening): the helper's own renewal after
    // this hook is skipped, so the fresh placement for the next offer is asked for here.
    OpenCase::ResetRewardedCaseData();
    HandleConnectSuccess();
}

void PreviewCaseHandler::ContinueRewardedPreview() {
    // The same grant as after a dismissal, but it sends no report, asks for no new placement and
    // leaves adShowing as it is.
    PreviewCase::Preview(caseForOpen, rewarded, realCase);
    OpenCase::ResetRewardedCaseData();
}

// Runs as a task of its own beside the preview, so a slow or failed report does not hold up the
// free case.
platform::Task<void> PreviewCaseHandler::PublishRewardedCaseOpenEvent() {
    // The answer is not read.
    shell::net::ActionForm form{shell::net::kAction, shell::net::kUID, shell::net::kCode};
    co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.quiz), "rewarded_case", std::move(form),
                                    shell::net::kNoChecks);
}

}  // namespace cases
