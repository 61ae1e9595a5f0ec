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

// The system's time plus the moves it was given (a QA tool's lever): it runs on like the
// system clock, ahead by the sum of the moves.
class OffsetWallClock final : public WallClock {
public:
    explicit OffsetWallClock(std::int64_t offset_ms = 0) : offset_(offset_ms) {}
    std::int64_t now_ms() const override { return system_.now_ms() + offset_.load(); }
    void advance_ms(std::int64_t ms) { offset_ += ms; }
    std::int64_t offset_ms() const { return offset_.load(); }

private:
    SystemWallClock system_;
    std::atomic<std::int64_t> offset_;
};

// The sum of a clock's moves, in milliseconds, kept in `file` so that a later run goes on
// from them (it never runs behind the times the database already holds). 0 when the file is
// missing or unreadable.
std::int64_t load_clock_offset_ms(const std::string& file);
// Written beside and renamed over, so a crash leaves the old sum or the new one.
bool store_clock_offset_ms(const std::string& file, std::int64_t offset_ms, std::string* error = nullptr);

// "2024-05-01 12:34:56" in UTC.
std::string format_utc(std::int64_t ms);

}  // namespace skins::server
