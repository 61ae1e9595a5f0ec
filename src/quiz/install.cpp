#include "quiz/install.h"

namespace quiz {

void install(platform::Runtime&) {}

void reset_state() {}

}  // namespace quiz
