#include "engine/ut.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ut {

std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface) {
    return std::shared_ptr<SDL_Surface>(surface, SDL_FreeSurface);
}

std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette) {
    return std::shared_ptr<SDL_Palette>(palette, SDL_FreePalette);
}

std::shared_ptr<SDL_Surface> loadSurface(const std::string& path) {
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) throw std::runtime_error(SDL_GetError());
    return SDL_make_shared(surface);
}

std::shared_ptr<SDL_Surface> createRGBASurface(int width, int height) {
    return SDL_make_shared(
        SDL_CreateRGBSurface(0, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000));
}

void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (!surface || !surface->pixels) {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel of a null surface");
        return;
    }
    if (surface->format->BytesPerPixel != 4) {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel of a surface that is not 32 bits a pixel");
        return;
    }
    if (x < 0 || x >= surface->w || y < 0 || y >= surface->h) {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface");
        return;
    }
    const Uint32 value = SDL_MapRGBA(surface->format, r, g, b, a);
    auto* row = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, sizeof value);
}

std::string readFile(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) throw std::runtime_error(SDL_GetError());

    const Sint64 size = SDL_RWsize(file);
    if (size < 0) {
        // A pipe or a special file: its size is unknown, so it can't be read to its end.
        SDL_RWclose(file);
        return std::string();
    }
    // The buffer grows with what was really read: a directory opens and claims a size of
    // 2^63 - 1 bytes but reads nothing, and must not be allocated for.
    const size_t expected = static_cast<size_t>(size);
    const size_t block = 1 << 16;
    std::vector<char> data;
    size_t total = 0;
    while (total < expected) {
        const size_t want = std::min(expected - total, block);
        data.resize(total + want);
        const size_t got = SDL_RWread(file, data.data() + total, 1, want);
        if (got == 0) break;
        total += got;
    }
    SDL_RWclose(file);
    if (total < expected) return std::string();
    data.resize(total);
    data.push_back('\0');
    return std::string(data.data());
}

} // namespace ut
