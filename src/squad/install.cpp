#include "squad/install.h"

namespace squad {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace squad
