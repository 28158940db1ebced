#include "engine/ut.h"

#include <SDL_image.h>

#include <cstring>
#include <stdexcept>

namespace ut {

std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface) {
    return std::shared_ptr<SDL_Surface>(surface, SDL_FreeSurface);
}

std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette) {
    return std::shared_ptr<SDL_Palette>(palette, SDL_FreePalette);
}

namespace {

// The text of a file that can't be read: SDL's, which leaves the system's reason out, with the
// reason when the file check refused the file.
std::runtime_error unopened(const CheckedFile& file, const std::string& path) {
    if (path.empty()) return std::runtime_error("Couldn't open \"\": the path is empty");
    return std::runtime_error("Couldn't open " + shownPath(path) + (file.refused() ? ": " + file.why() : ""));
}

} // namespace

std::shared_ptr<SDL_Surface> loadSurface(const std::string& path) {
    CheckedFile file(path, imageFile);
    if (!file.isOpen()) throw unopened(file, path);
    SDL_RWops* source = file.rwops();
    if (!source) throw std::runtime_error(SDL_GetError());
    // The extension picks among the formats that carry no signature, as IMG_Load has it.
    const char* dot = std::strrchr(path.c_str(), '.');
    SDL_Surface* surface = IMG_LoadTyped_RW(source, 1, dot ? dot + 1 : nullptr);
    if (!surface) {
        if (!file.why().empty()) throw unopened(file, path);
        throw std::runtime_error(SDL_GetError());
    }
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

std::string readFile(const std::string& path, const FileKind& kind) {
    CheckedFile file(path, kind);
    if (!file.isOpen()) throw unopened(file, path);
    std::string data;
    if (!file.readAll(data)) {
        // A file of its kind that fails part way reads as empty; one beyond the bound is refused.
        if (!file.tooLarge()) return std::string();
        throw unopened(file, path);
    }
    // Read as text: what follows a zero byte is dropped.
    data.resize(std::strlen(data.c_str()));
    return data;
}

} // namespace ut
