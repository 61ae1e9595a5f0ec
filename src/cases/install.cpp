#include "cases/install.h"

#include "cases/open_case.h"
#include "cases/preview_case.h"
#include "cases/shop.h"
#include "cases/spin_roll_handler.h"
#include "platform/scene/field_values.h"

namespace cases {

void install(platform::Runtime& runtime) {
    namespace fv = platform::field_values;
    auto& r = runtime.registry();
    r.add<Shop>("Shop");
    r.add<GenerateShopGrid>("GenerateShopGrid")
        .field("enabled", std::function<platform::Status(GenerateShopGrid&, const platform::FieldValue&)>(
                              [](GenerateShopGrid& g, const platform::FieldValue& v) -> platform::Status {
                                  auto on = fv::boolean(v);
                                  if (!on) return platform::Error{on.error()};
                                  g.set_enabled(*on);
                                  return platform::ok_status();
                              }));
    r.add<PreviewCaseHandler>("PreviewCaseHandler")
        .field("rewarded", &PreviewCaseHandler::rewarded)
        .field("realCase", &PreviewCaseHandler::realCase)
        .method("ContinueRewardedPreview", &PreviewCaseHandler::ContinueRewardedPreview);
    r.add<PreviewCase>("PreviewCase")
        .field("previewCasePartPublic", &PreviewCase::previewCasePartPublic)
        .field("shopPartPublic", &PreviewCase::shopPartPublic)
        .field("openCaseButtonPublic", &PreviewCase::openCaseButtonPublic)
        .field("previewGridPublic", &PreviewCase::previewGridPublic)
        .method("ExtCallLoad", &PreviewCase::ExtCallLoad)
        .method("ExtCallShowShop", &PreviewCase::ExtCallShowShop);
    r.add<GenerateCaseLoot>("GenerateCaseLoot").field("itemsCounter", &GenerateCaseLoot::itemsCounter);
    r.add<CommonCaseData>("CommonCaseData")
        .field("openRowGridPublic", &CommonCaseData::openRowGridPublic)
        .field("rewardedCaseBlock", &CommonCaseData::rewardedCaseBlock);
    r.add<OpenButtonHandler>("OpenButtonHandler").method("ExtCallOpen", &OpenButtonHandler::ExtCallOpen);
    r.add<OpenCase>("OpenCase").method("ExtCallOpen", &OpenCase::ExtCallOpen);
    r.add<OpenRealCase>("OpenRealCase").method("ExtCallOpen", &OpenRealCase::ExtCallOpen);
    r.add<CaseTimerCountdown>("CaseTimerCountdown");
    r.add<GenerateCaseOpenRow>("GenerateCaseOpenRow")
        .field("openButton", &GenerateCaseOpenRow::openButton)
        .field("topCaseDoor", &GenerateCaseOpenRow::topCaseDoor)
        .field("emptyHint", &GenerateCaseOpenRow::emptyHint);
    r.add<SpinRollHandler>("SpinRollHandler");
}

void reset_state() {
    Shop::items.clear();
    PreviewCaseHandler::caseAdPlacement.reset();
    PreviewCaseHandler::adShowing = false;
    PreviewCase::caseItem = {};
    PreviewCase::rewarded = false;
    PreviewCase::realCase = false;
    PreviewCase::skins.clear();
    PreviewCase::openCaseButton = {};
    PreviewCase::previewCasePart = {};
    PreviewCase::shopPart = {};
    PreviewCase::thisGo = {};
    PreviewCase::previewsShown = 0;
    CommonCaseData::openingCover = {};
    CommonCaseData::skins.clear();
    CommonCaseData::openResult = {};
    CommonCaseData::caseOpening = false;
    CommonCaseData::rateModalWillOpenSoon = false;
    CommonCaseData::openButton = {};
    CommonCaseData::openRowGrid = {};
    CommonCaseData::rewardedCaseBlockStatic = {};
    CommonCaseData::rewardedCase.reset();
}

}  // namespace cases
