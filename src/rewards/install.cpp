#include "rewards/install.h"

namespace rewards {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace rewards
