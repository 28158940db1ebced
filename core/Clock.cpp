#include "core/Clock.h"

#include <SDL.h>

// 2^63 ms is beyond any run: the count fits a signed 64-bit int.
std::int64_t Clock::getAbsoluteTime() { return static_cast<std::int64_t>(SDL_GetTicks64()); }
