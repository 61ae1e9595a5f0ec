#pragma once
// Pseudo-random numbers for presentation (where a reveal row stops inside its cell, the
// quiz's slide order). Seedable, so a test or a replay gets the same sequence.

#include <cstdint>
#include <random>

namespace platform::system {

class Random {
public:
    virtual ~Random() = default;
    // Uniform in [min, max_exclusive); `min` when the range is empty.
    virtual int range_int(int min, int max_exclusive) = 0;
    // Uniform in [min, max); `min` when the range is empty.
    virtual float range_float(float min, float max) = 0;
    // Uniform in [0, 2^31 - 1].
    virtual int next_int() = 0;
};

class SeededRandom final : public Random {
public:
    explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
    int range_int(int min, int max_exclusive) override;
    float range_float(float min, float max) override;
    int next_int() override;

private:
    std::mt19937 engine_;
};

// A seed from the operating system's entropy, for a generator that need not repeat.
std::uint32_t fresh_seed();

}  // namespace platform::system
