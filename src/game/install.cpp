#include "game/install.h"

#include "ads/install.h"
#include "cases/install.h"
#include "inventory/install.h"
#include "platform/ui/ui.h"
#include "quiz/install.h"
#include "rewards/install.h"
#include "roulette/install.h"
#include "shell/register.h"
#include "squad/install.h"
#include "withdrawals/install.h"

namespace game {

void install(platform::Runtime& runtime) {
    platform::ui::install(runtime);
    shell::install(runtime);
    ads::install(runtime);
    inventory::install(runtime);
    cases::install(runtime);
    squad::install(runtime);
    roulette::install(runtime);
    withdrawals::install(runtime);
    quiz::install(runtime);
    rewards::install(runtime);
}

void reset_state() {
    shell::reset_state();
    ads::reset_state();
    inventory::reset_state();
    cases::reset_state();
    squad::reset_state();
    roulette::reset_state();
    withdrawals::reset_state();
    quiz::reset_state();
    rewards::reset_state();
}

}  // namespace game
