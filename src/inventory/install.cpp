#include "inventory/install.h"

namespace inventory {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace inventory
