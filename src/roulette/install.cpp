#include "roulette/install.h"

namespace roulette {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace roulette
