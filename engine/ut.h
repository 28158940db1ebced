#pragma once
// SDL helpers for surfaces, palettes and files.
#include <SDL.h>

#include <memory>
#include <new>
#include <string>

#include "engine/CheckedFile.h"

namespace ut {

// std::bad_alloc that says what ran short: pybind11 raises it as MemoryError with its text.
class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(const std::string& text) : text(std::make_shared<const std::string>(text)) {}
    const char* what() const noexcept override { return text->c_str(); }

private:
    std::shared_ptr<const std::string> text;  // shared, so that copies of the exception never allocate
};

// "a terrain of 256 x 256 cells": `what` of `size` (x by y) and what it counts.
std::string sizedText(const char* what, int x, int y, const char* of);

// Runs f() and gives its result; a std::bad_alloc that says nothing of what ran short (not an
// OutOfMemory) becomes OutOfMemory("Out of memory for " + what()), what() called only then.
template <typename What, typename F>
decltype(auto) namingOutOfMemory(What&& what, F&& f) {
    try {
        return f();
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("Out of memory for " + what());
    }
}

// Throws for an SDL call that just failed: OutOfMemory when SDL ran out of memory, else
// std::runtime_error; either says `prefix` and then SDL's text.
[[noreturn]] void throwSDLError(const std::string& prefix = std::string());

// Shared ownership with the matching SDL free call; a null pointer gives a shared pointer holding null.
std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface);
std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette);

// The largest side of a loaded image: the driver's texture limit while a GL context is recorded,
// capped to maxImageSide (engine/ImageHeader.h), which is the limit without one. Throws checkGLContext's
// error on a thread other than the recorded context's; makes no GL call.
int imageSideLimit();

// The image at `path`, decoded by SDL_image (the extension picks among formats without signature).
// std::runtime_error "Couldn't open <path>" when it can't be opened, with the reason when the file
// check refuses it; SDL_image's text when it can't be decoded, OutOfMemory naming the file when
// the decoder ran out of memory. The size its header declares is
// read first: a picture beyond imageSideLimit() is refused before decoding with imageSizeRefusal's
// text, and a header that can't be trusted with a size (an SVG or XCF file, whose size no header
// gives), a file its decoder would pad (ending before its picture), a damaged XPM file
// (engine/XpmCheck.h) or one of no format the reader knows with "Image <path> is not loaded:
// <why>"; a file too short for its picture with shortFileRefusal's text; every file with
// imageLibraryRefusal's when the SDL_image linked is not 2.6.
std::shared_ptr<SDL_Surface> loadSurface(const std::string& path);

// The image read from `source` (closed on return), after the checks of loadSurface against a
// side of `limit`; `path` names it in errors. What loadSurface decodes once the file is open.
std::shared_ptr<SDL_Surface> decodeImage(SDL_RWops* source, const std::string& path, const char* extension, int limit);

// A zeroed 32-bit surface whose pixel bytes are R, G, B, A in memory; null when SDL can't make it
// (throwSDLError tells why).
std::shared_ptr<SDL_Surface> createRGBASurface(int width, int height);

// Writes one pixel of a 32-bit surface; logs and writes nothing outside the surface,
// on a null surface or on a surface that is not 32 bits a pixel.
void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint8 r, Uint8 g, Uint8 b, Uint8 a);

// The whole file as text, up to its first zero byte; empty when a read fails part way.
// std::runtime_error "Couldn't open <path>" when it can't be opened, with the reason when the file
// check refuses it (a folder, no regular file, larger than any file of its kind).
std::string readFile(const std::string& path, const FileKind& kind = shaderFile);

} // namespace ut
