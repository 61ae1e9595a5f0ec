#include "withdrawals/install.h"

namespace withdrawals {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace withdrawals
