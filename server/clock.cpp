/*
 * Reads the system clock as epoch milliseconds and turns such a value into UTC text; both work on
 * local data only, so concurrent calls share nothing.
 */
#include "server/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace skins::server {

std::int64_t SystemWallClock::now_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_utc(std::int64_t ms) {
    // Fractions of a second are dropped: 1999 ms prints as second 1.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace skins::server
