/*
 * Reads the system clock, formats a moment as UTC text, and keeps a clock's offset in a one-number
 * text file. The store fills a sibling file and renames it over the old one, and the load reads
 * that number back.
 */
#include "server/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace skins::server {

std::int64_t SystemWallClock::now_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t load_clock_offset_ms(const std::string& file) {
    std::ifstream in(file);
    long long offset = 0;
    // A negative number counts as unreadable, so a loaded offset never sets a clock behind the
    // system's.
    if (!(in >> offset) || offset < 0) return 0;
    return offset;
}

bool store_clock_offset_ms(const std::string& file, std::int64_t offset_ms, std::string* error) {
    std::string temporary = file + ".new";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::trunc);
        out << offset_ms << '\n';
        if (!out.flush()) {
            if (error) *error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        if (error) *error = "cannot write " + file + ": " + ec.message();
        return false;
    }
    return true;
}

std::string format_utc(std::int64_t ms) {
    // Milliseconds are dropped: 1'700'000'000'999 gives "2023-11-14 22:13:20".
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace skins::server
