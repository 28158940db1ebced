#include "engine/ut.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/GLContext.h"
#include "engine/GLObject.h"
#include "engine/ImageHeader.h"

namespace ut {

std::string sizedText(const char* what, int x, int y, const char* of) {
    return std::string(what) + " of " + std::to_string(x) + " x " + std::to_string(y) + " " + of;
}

std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface) {
    return std::shared_ptr<SDL_Surface>(surface, SDL_FreeSurface);
}

std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette) {
    return std::shared_ptr<SDL_Palette>(palette, SDL_FreePalette);
}

void throwSDLError(const std::string& prefix) {
    const std::string error = SDL_GetError();
    // SDL_OutOfMemory's text, which SDL and SDL_image set wherever an allocation of theirs fails.
    if (error == "Out of memory") throw OutOfMemory(prefix + error);
    throw std::runtime_error(prefix + error);
}

namespace {

// The text of a file that can't be read: SDL's, which leaves the system's reason out, with the
// reason when the file check refused the file.
std::runtime_error unopened(const CheckedFile& file, const std::string& path) {
    if (path.empty()) return std::runtime_error("Couldn't open \"\": the path is empty");
    return std::runtime_error("Couldn't open " + shownPath(path) + (file.refused() ? ": " + file.why() : ""));
}

// The error of every image load when the SDL_image linked tells formats apart otherwise than the
// header reader: checked where bytes first reach it, which a Context need not precede.
const std::string& libraryRefusal() {
    static const std::string refusal = [] {
        const SDL_version* linked = IMG_Linked_Version();
        return imageLibraryRefusal(linked->major, linked->minor, linked->patch);
    }();
    return refusal;
}

// "Image <path> is not loaded: <why>".
std::string notLoaded(const std::string& path, const std::string& why) {
    return "Image " + shownPath(path) + " is not loaded: " + why;
}

// SDL's error, or that it gave none.
std::string sdlReason() {
    const std::string why = SDL_GetError();
    return why.empty() ? "SDL gave no reason" : why;
}

} // namespace

int imageSideLimit() {
    if (!currentGLContext) return maxImageSide;
    // The thread first; the driver's limit was read where the context was made current.
    checkGLContext();
    const int driver = currentGLMaxTextureSize();
    return driver > 0 ? std::min<int>(driver, maxImageSide) : maxImageSide;
}

std::shared_ptr<SDL_Surface> decodeImage(SDL_RWops* source, const std::string& path, const char* extension, int limit) {
    // The header is read through the same source before any decoder allocates the picture it declares.
    const ByteSource bytes = [source](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        if (SDL_RWseek(source, Sint64(offset), RW_SEEK_SET) < 0) return 0;
        std::size_t done = 0;
        while (done < size) {
            const std::size_t got = SDL_RWread(source, static_cast<char*>(into) + done, 1, size - done);
            if (got == 0) break;
            done += got;
        }
        return done;
    };
    const ImageHeader header = readImageHeader(bytes, extension);
    const Sint64 length = SDL_RWsize(source);
    std::string refusal;
    const ImageFormat* format = header.kind == ImageHeader::Kind::Unknown ? nullptr : imageFormat(header.format);
    if (!libraryRefusal().empty())
        refusal = libraryRefusal();
    else if (header.kind == ImageHeader::Kind::Refused)
        refusal = notLoaded(path, header.why);
    else if (!format || !format->decode)
        refusal = notLoaded(path, "it is in none of the formats the engine reads");
    else if (header.kind == ImageHeader::Kind::Sized && exceedsTextureLimit(header.width, header.height, limit))
        refusal = imageSizeRefusal(path, header.width, header.height, limit);
    else if (length < 0)
        refusal = notLoaded(path, sdlReason());
    else  // decoders allocate the declared picture before they find the file short
        refusal = shortFileRefusal(path, header, std::uint64_t(length));
    // A format whose decoder trusts more of the file than its header is checked whole first.
    if (refusal.empty() && format->damage) {
        std::string why;
        try {
            why = format->damage(bytes);
        } catch (...) {
            SDL_RWclose(source);
            throw;
        }
        if (!why.empty()) refusal = notLoaded(path, why);
    }
    if (!refusal.empty() || SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(source);
        throw std::runtime_error(refusal.empty() ? notLoaded(path, sdlReason()) : refusal);
    }

    // The decoder of the format whose header was read, never another that SDL_image's own
    // detection might go on to when it takes the file for none of them.
    SDL_ClearError();
    SDL_Surface* surface = format->decode(source);
    SDL_RWclose(source);
    if (!surface) {
        const std::string why = SDL_GetError();
        if (why == "Out of memory") throw OutOfMemory("Out of memory while decoding the image " + shownPath(path));
        // SDL_image's TIFF decoder sets no error where libtiff refuses a file (floating-point or
        // CMYK samples, say): libtiff only prints its reason.
        throw std::runtime_error(notLoaded(path, why.empty() ? "SDL_image gave no reason" : why));
    }
    std::shared_ptr<SDL_Surface> loaded = SDL_make_shared(surface);
    // A decoder that makes another size than its header told is held to the same limit.
    if (exceedsTextureLimit(std::uint64_t(std::max(surface->w, 0)), std::uint64_t(std::max(surface->h, 0)), limit))
        throw std::runtime_error(imageSizeRefusal(path, std::uint64_t(surface->w), std::uint64_t(surface->h), limit));
    return loaded;
}

std::shared_ptr<SDL_Surface> loadSurface(const std::string& path) {
    CheckedFile file(path, imageFile);
    if (!file.isOpen()) throw unopened(file, path);
    SDL_RWops* source = file.rwops();
    if (!source) throw std::runtime_error(SDL_GetError());
    // The extension picks among the formats that carry no signature, as IMG_Load has it.
    const char* dot = std::strrchr(path.c_str(), '.');
    const char* extension = dot ? dot + 1 : nullptr;
    try {
        std::shared_ptr<SDL_Surface> surface = decodeImage(source, path, extension, imageSideLimit());
        if (!file.why().empty()) throw unopened(file, path);
        return surface;
    } catch (const std::runtime_error&) {
        // A read that failed or was refused part way speaks for the file rather than the decoder.
        if (!file.why().empty()) throw unopened(file, path);
        throw;
    }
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
