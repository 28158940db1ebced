#pragma once
// A countdown of a number of ms on SDL's 64-bit millisecond clock. Within 2^31 ms of its start a
// chrono answers in signed 32-bit arithmetic, wrapped as such; from then on it has ended for good
// and its elapsed time stays at the largest int, so no answer ever goes back.
#include <cstdint>

class Chrono {
public:
    explicit Chrono(int durationMs);
    void reset(int durationMs);

    int getRemainingTime() const { return remainingAt(now()); }
    int getTotalTime() const { return durationMs; }
    int getElapsedTime() const { return elapsedAt(now()); }
    float getPercentageElapsed() const { return percentageElapsedAt(now()); }
    bool isStillRunning() const { return isStillRunningAt(now()); }

    // The same answers for a given reading of the clock.
    int elapsedAt(std::uint64_t ticks) const;
    int remainingAt(std::uint64_t ticks) const;
    float percentageElapsedAt(std::uint64_t ticks) const;
    bool isStillRunningAt(std::uint64_t ticks) const;

    // Starts the countdown at a given reading of the clock.
    void resetAt(int durationMs, std::uint64_t ticks);

private:
    static std::uint64_t now();
    // Duration minus elapsed, wrapped to 32 bits; may be negative, and is from 2^31 ms on.
    int signedRemainingAt(std::uint64_t ticks) const;

    std::int32_t durationMs = 0;
    std::uint64_t startTicks = 0;
};
