#include "core/Chrono.h"

#include <SDL.h>

#include <limits>

#include "core/Clock.h"

Chrono::Chrono(int duration) { reset(duration); }

void Chrono::reset(int duration) { resetAt(duration, now()); }

void Chrono::resetAt(int duration, std::uint32_t ticks) {
    durationMs = duration;
    startTicks = ticks;
}

std::uint32_t Chrono::now() { return SDL_GetTicks(); }

int Chrono::elapsedAt(std::uint32_t ticks) const { return clockmath::toSigned(ticks - startTicks); }

int Chrono::signedRemainingAt(std::uint32_t ticks) const {
    // Unsigned arithmetic: the subtraction wraps instead of overflowing.
    return clockmath::toSigned(static_cast<std::uint32_t>(durationMs) -
                               static_cast<std::uint32_t>(elapsedAt(ticks)));
}

int Chrono::remainingAt(std::uint32_t ticks) const {
    const int remaining = signedRemainingAt(ticks);
    return remaining < 0 ? 0 : remaining;
}

bool Chrono::isStillRunningAt(std::uint32_t ticks) const { return signedRemainingAt(ticks) > 0; }

float Chrono::percentageElapsedAt(std::uint32_t ticks) const {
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
