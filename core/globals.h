#pragma once
// Process-wide values set when the library is loaded, before the module init runs.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

extern const std::string glslVersionHeader;   // "#version 330\n"
extern const std::string assetPathSeparator;  // ":"
extern std::vector<std::shared_ptr<SDL_Palette>> slpPalettes;

// SDL user event types, registered in this order at load.
extern const Uint32 EVENT_CLICK;
extern const Uint32 EVENT_LONG_CLICK_BEGIN;
extern const Uint32 EVENT_LONG_CLICK_MOTION;
extern const Uint32 EVENT_LONG_CLICK_END;
extern const Uint32 EVENT_DRAG_BEGIN;
extern const Uint32 EVENT_DRAG_MOTION;
extern const Uint32 EVENT_DRAG_END;

// The resource root, $QUARN_SOURCE_PATH; std::logic_error naming the variable when it is unset.
std::string resourceRoot();

// Throws std::runtime_error when SDL refused one of the event types at load.
void checkEventTypesRegistered();
