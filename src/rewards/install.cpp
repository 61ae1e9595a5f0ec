/*
 * Registers the reward components, with the fields and methods that can be reached by name, and
 * clears the object handles they keep in statics.
 */
#include "rewards/install.h"

#include "platform/ui/ui.h"
#include "rewards/daily_bonus.h"
#include "rewards/profile.h"
#include "rewards/promo.h"

namespace rewards {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    r.add<Profile>("Profile").method("ExtCallSaveProfile", &Profile::ExtCallSaveProfile);
    r.add<Promo>("Promo")
        .field("enterLabel", &Promo::enterLabel)
        .field("enterButton", &Promo::enterButton)
        .method("ExtCallUsePromo", &Promo::ExtCallUsePromo)
        .method("CopyPromoCode", &Promo::CopyPromoCode);
    r.add<GetDailyBonus>("GetDailyBonus").method("OnClick", &GetDailyBonus::OnClick);
}

// These handles point at scene objects; empty ones make the users skip their inputs until
// on_activated finds them again.
void reset_state() {
    Profile::tradeLinkInput = {};
    Promo::enterPromoInput = {};
    Promo::userInput = {};
}

}  // namespace rewards
