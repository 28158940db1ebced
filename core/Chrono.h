#pragma once
// A countdown of a number of ms on the SDL millisecond clock. Times are taken modulo 2^32 and
// read as signed 32-bit values, so the counter's own wrap does not disturb a chrono.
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
    int elapsedAt(std::uint32_t ticks) const;
    int remainingAt(std::uint32_t ticks) const;
    float percentageElapsedAt(std::uint32_t ticks) const;
    bool isStillRunningAt(std::uint32_t ticks) const;

    // Starts the countdown at a given reading of the clock.
    void resetAt(int durationMs, std::uint32_t ticks);

private:
    static std::uint32_t now();
    // Duration minus elapsed, wrapped to 32 bits; may be negative.
    int signedRemainingAt(std::uint32_t ticks) const;

    std::int32_t durationMs = 0;
    std::uint32_t startTicks = 0;
};
