#include "ads/install.h"

namespace ads {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace ads
