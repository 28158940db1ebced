#pragma once
// The SDL millisecond clock, for scripts.
#include <cstdint>

namespace clockmath {

// Two's-complement reading of a 32-bit count, defined for every value.
inline std::int32_t toSigned(std::uint32_t v) {
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                            : static_cast<std::int32_t>(v - 0x80000000u) - 0x7FFFFFFF - 1;
}

} // namespace clockmath

class Clock {
public:
    Clock() = delete;
    // SDL_GetTicks64: milliseconds since SDL started, never wrapping nor going back; the reading of
    // Window_.absoluteTime and of the absolute timers.
    static std::int64_t getAbsoluteTime();
};
