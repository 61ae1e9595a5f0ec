#pragma once
// Time as the game sees it: seconds as a double, from an arbitrary origin.
// Game code and the main loop take a Clock&; tests pass a ManualClock and step it.

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// Wall time from a monotonic source; its origin is the moment it was built.
class RealClock final : public Clock {
public:
    RealClock();
    double now() const override;

private:
    long long origin_ns_;
};

// Time that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }
    void set(double t) { now_ = t; }

private:
    double now_;
};

}  // namespace platform
