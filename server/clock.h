#pragma once
// Wall time for the server's rules (hourly income, the daily bonus, withdrawal states), as
// milliseconds since the Unix epoch. Injected so tests can move time without sleeping.

#include <atomic>
#include <cstdint>
#include <string>

namespace skins::server {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::int64_t now_ms() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    std::int64_t now_ms() const override;
};

// Starts at a fixed date and moves only when told; safe to read from the server's threads.
class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(std::int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
    std::int64_t now_ms() const override { return now_.load(); }
    void advance_ms(std::int64_t ms) { now_ += ms; }
    void advance_hours(double hours) { now_ += static_cast<std::int64_t>(hours * 3'600'000.0); }

private:
    std::atomic<std::int64_t> now_;
};

// "2024-05-01 12:34:56" in UTC.
std::string format_utc(std::int64_t ms);

}  // namespace skins::server
