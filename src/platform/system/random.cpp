#include "platform/system/random.h"

#include <chrono>
#include <climits>
#include <exception>
#include <cmath>

namespace platform::system {

int SeededRandom::range_int(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    std::uniform_int_distribution<int> d(min, max_exclusive - 1);
    return d(engine_);
}

float SeededRandom::range_float(float min, float max) {
    if (!(max > min)) return min;  // also when either is NaN
    std::uniform_real_distribution<float> d(min, max);
    float v = d(engine_);
    // The float distribution can round up onto `max`; the range excludes it.
    if (v >= max) v = std::nextafter(max, min);
    return v < min ? min : v;
}

int SeededRandom::next_int() {
    std::uniform_int_distribution<int> d(0, INT_MAX);
    return d(engine_);
}

std::uint32_t fresh_seed() {
    try {
        std::random_device device;
        return device();
    } catch (const std::exception&) {
        // No entropy source: the clock still differs from run to run.
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

}  // namespace platform::system
