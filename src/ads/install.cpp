/*
 * Binds three component types to string names, each with the one method reachable by name; the
 * reset drops the offerwall's placement and button handle, which as statics outlive any one panel.
 */
#include "ads/install.h"

#include "ads/games_services.h"
#include "ads/offerwall_panel.h"

namespace ads {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    r.add<OfferwallPanel>("OfferwallPanel").method("ShowOfferwallPlacement", &OfferwallPanel::ShowOfferwallPlacement);
    r.add<OpenLeaderBoard>("OpenLeaderBoard").method("OnClick", &OpenLeaderBoard::OnClick);
    r.add<OpenAchievementsList>("OpenAchievementsList").method("OnClick", &OpenAchievementsList::OnClick);
}

void reset_state() {
    OfferwallPanel::offerwallPlacement.reset();
    OfferwallPanel::qxButton = {};
}

}  // namespace ads
