#include "core/Clock.h"

#include <SDL.h>

int Clock::getAbsoluteTime() { return clockmath::toSigned(SDL_GetTicks()); }
