/*
 * Measures seconds since construction from the steady clock, subtracting whole nanoseconds before
 * converting to double so that a large clock reading costs no precision.
 */
#include "platform/core/clock.h"

#include <chrono>

namespace platform {

namespace {
long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RealClock::RealClock() : origin_ns_(steady_ns()) {}

double RealClock::now() const { return static_cast<double>(steady_ns() - origin_ns_) * 1e-9; }

}  // namespace platform
