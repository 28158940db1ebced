#include "core/globals.h"

#include <cstdlib>
#include <stdexcept>

const std::string glslVersionHeader = "#version 330\n";
const std::string assetPathSeparator = ":";
std::vector<std::shared_ptr<SDL_Palette>> slpPalettes;

// Definition order within this file is initialisation order: the types come out in sequence.
const Uint32 EVENT_CLICK = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_BEGIN = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_MOTION = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_END = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_BEGIN = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_MOTION = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_END = SDL_RegisterEvents(1);

void checkEventTypesRegistered() {
    const Uint32 failed = static_cast<Uint32>(-1);
    for (Uint32 type : {EVENT_CLICK, EVENT_LONG_CLICK_BEGIN, EVENT_LONG_CLICK_MOTION, EVENT_LONG_CLICK_END,
                        EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION, EVENT_DRAG_END}) {
        // SDL refuses only when its user event range is used up, and sets no error text then.
        if (type == failed)
            throw std::runtime_error(
                "SDL could not register the engine's user event types: SDL's user event range is used up "
                "(pygame reserves all of it when it is imported): import quarnengine before pygame, or before "
                "any other library that registers SDL user events");
    }
}

std::string resourceRoot() {
    const char* root = std::getenv("QUARN_SOURCE_PATH");
    if (!root)
        throw std::logic_error("The environment variable QUARN_SOURCE_PATH is not set: it must name the folder "
                               "that holds the engine's shaders/ and res/ folders");
    return root;
}
