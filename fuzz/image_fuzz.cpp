// Any byte string as an image file handed to SDL_image, after the engine's header and XPM checks:
// the first byte picks the extension of a format in the formats' table (TGA is told by it alone, the rest by their signatures), the
// others are the file. Decoding must fail with an exception or give a picture within the limit.
#include <SDL.h>

#include <cstdint>
#include <exception>
#include <string>

#include "engine/ImageHeader.h"
#include "engine/ut.h"

namespace {

void quiet(void*, int, SDL_LogPriority, const char*) {}

constexpr int limit = 1024;  // keeps each run small; the checks are the same at any limit

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (SDL_LogSetOutputFunction(quiet, nullptr), true);
    (void)init;
    if (size < 1) return 0;
    // The formats' table names the extension; the seed writer takes its index there.
    const auto& formats = ut::imageFormats();
    const char* extension = formats[data[0] % formats.size()].extension;
    SDL_RWops* source = SDL_RWFromConstMem(data + 1, int(size - 1));
    if (!source) return 0;
    try {
        auto surface = ut::decodeImage(source, std::string("fuzz.") + extension, extension, limit);
        if (!surface || surface->w > limit || surface->h > limit || surface->w < 0 || surface->h < 0) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
