// Any byte string as an SLP file: the reader must fail with an exception or return an atlas
// that holds every frame's rect.
#include <SDL.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "units/SLPReader.h"

namespace {

std::vector<std::shared_ptr<SDL_Palette>> makePalettes() {
    std::vector<std::shared_ptr<SDL_Palette>> table;
    for (int k = 0; k < 7; ++k) {
        if (k == 5) {  // an empty entry, as a palette file with no colours leaves
            table.emplace_back();
            continue;
        }
        const int n = k == 2 ? 16 : 256;  // a short palette: indices past its end
        std::shared_ptr<SDL_Palette> p(SDL_AllocPalette(n), SDL_FreePalette);
        for (int i = 0; i < n; ++i) p->colors[i] = SDL_Color{Uint8(i), Uint8(k * 35), Uint8(~i), 255};
        table.push_back(p);
    }
    return table;
}

void quiet(void*, int, SDL_LogPriority, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto palettes = makePalettes();
    static const bool init = (SDL_LogSetOutputFunction(quiet, nullptr), true);
    (void)init;
    slp::Limits limits;
    limits.maxAtlasSide = 1024;  // keeps each run small; the checks are the same at any limit
    std::vector<SpriteRect> rects;
    try {
        auto atlas = slp::decodeSLP(data, size, "fuzz.slp", palettes, rects, limits);
        if (!atlas || atlas->w > limits.maxAtlasSide || atlas->h > limits.maxAtlasSide) __builtin_trap();
        for (const SpriteRect& r : rects) {
            if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0) __builtin_trap();
            if (int64_t(r.x) + r.width > atlas->w || int64_t(r.y) + r.height > atlas->h) __builtin_trap();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
