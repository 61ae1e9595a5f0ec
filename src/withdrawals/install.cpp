/*
 * Registers both list components with the runtime, exposes emptyListLabel as a layout field, and
 * empties the static list on reset.
 */
#include "withdrawals/install.h"

#include "withdrawals/withdrawals.h"

namespace withdrawals {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    r.add<Withdrawals>("Withdrawals").field("emptyListLabel", &Withdrawals::emptyListLabel);
    r.add<GenerateWithdrawalsGrid>("GenerateWithdrawalsGrid");
}

void reset_state() { Withdrawals::widthdrawals.clear(); }

}  // namespace withdrawals
