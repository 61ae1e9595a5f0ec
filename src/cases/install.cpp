#include "cases/install.h"

namespace cases {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace cases
