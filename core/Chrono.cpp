#include "core/Chrono.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/Clock.h"

Chrono::Chrono(int duration) { reset(duration); }

void Chrono::reset(int duration) { resetAt(duration, now()); }

void Chrono::resetAt(int duration, std::uint64_t ticks) {
    durationMs = duration;
    startTicks = ticks;
}

std::uint64_t Chrono::now() { return SDL_GetTicks64(); }

namespace {

// The time since `start`, as a signed count: negative only for a reading given from before it.
std::int64_t elapsedSince(std::uint64_t ticks, std::uint64_t start) {
    return ticks >= start ? static_cast<std::int64_t>(std::min<std::uint64_t>(ticks - start, INT64_MAX))
                          : -static_cast<std::int64_t>(std::min<std::uint64_t>(start - ticks, INT64_MAX));
}

} // namespace

int Chrono::elapsedAt(std::uint64_t ticks) const {
    const std::int64_t elapsed = elapsedSince(ticks, startTicks);
    return static_cast<int>(std::clamp<std::int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

int Chrono::signedRemainingAt(std::uint64_t ticks) const {
    const std::int64_t elapsed = elapsedSince(ticks, startTicks);
    // Past the int range every duration has run out, whatever the wrapped difference would say.
    if (elapsed > INT32_MAX) return INT32_MIN;
    // Unsigned arithmetic: the subtraction wraps instead of overflowing.
    return clockmath::toSigned(static_cast<std::uint32_t>(durationMs) -
                               static_cast<std::uint32_t>(elapsedAt(ticks)));
}

int Chrono::remainingAt(std::uint64_t ticks) const {
    const int remaining = signedRemainingAt(ticks);
    return remaining < 0 ? 0 : remaining;
}

bool Chrono::isStillRunningAt(std::uint64_t ticks) const { return signedRemainingAt(ticks) > 0; }

float Chrono::percentageElapsedAt(std::uint64_t ticks) const {
    const int elapsed = elapsedAt(ticks);
    float quotient;
    if (durationMs == 0) {
        // What IEEE division by zero gives, spelled out.
        if (elapsed == 0) quotient = std::numeric_limits<float>::quiet_NaN();
        else quotient = elapsed > 0 ? std::numeric_limits<float>::infinity()
                                    : -std::numeric_limits<float>::infinity();
    } else {
        quotient = static_cast<float>(elapsed) / static_cast<float>(durationMs);
    }
    return 1.0f < quotient ? 1.0f : quotient;
}
