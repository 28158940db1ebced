/*
 * Uploads the pixels of an SDL surface as a mipmapped GL_TEXTURE_2D with trilinear minification
 * and records its size; a file is first loaded into a surface by ut::loadSurface. Only 3- or
 * 4-byte pixels whose red mask is 0xFF are taken. Rows are handed to GL in place when the surface
 * pitch matches an unpack alignment, and are otherwise copied into tight rows.
 */
#include "engine/Texture.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/GLContext.h"
#include "engine/ut.h"

Texture::Texture(const std::string& path) {
    filePath = path;
    loadFromFile(path);
}

void Texture::loadFromFile(const std::string& path) {
    std::shared_ptr<SDL_Surface> surface = ut::loadSurface(path);
    loadFromSurface(surface.get());
}

void Texture::loadFromSurface(SDL_Surface* surface) {
    if (!surface) throw std::invalid_argument("Error in Texture::loadFromFile: no image");
    GLenum format;
    switch (surface->format->BytesPerPixel) {
        case 3: format = GL_RGB; break;
        case 4: format = GL_RGBA; break;
        default: throw std::invalid_argument("Error in Texture::loadFromFile: format is not true color");
    }
    if (surface->format->Rmask != 0xFF) throw std::invalid_argument("Error in Texture::loadFromFile: format not handled");
    checkUsable();

    const int bytesPerPixel = surface->format->BytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(surface->w) * static_cast<size_t>(bytesPerPixel);
    const size_t pitch = static_cast<size_t>(surface->pitch);

    // The Unlock guard below unlocks the surface on every way out, including when a GL call
    // throws.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) throw std::runtime_error(SDL_GetError());
    struct Unlock {
        SDL_Surface* s;
        ~Unlock() { if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s); }
    } unlock{surface};

    // Rows are handed to GL as stored when the pitch is the row size rounded up to an alignment GL
    // knows; any other pitch is repacked into tight rows.
    GLint alignment = 0;
    for (GLint a : {1, 2, 4, 8}) {
        // For a 3-pixel RGB row (9 bytes) with a pitch of 12, alignment 1 gives 9, 2 gives 10 and
        // 4 gives 12, so 4 is used; a pitch of 20 matches no alignment and is repacked.
        if (pitch == (rowBytes + static_cast<size_t>(a) - 1) / static_cast<size_t>(a) * static_cast<size_t>(a)) {
            alignment = a;
            break;
        }
    }
    const void* pixels = surface->pixels;
    std::vector<unsigned char> packed;
    if (alignment == 0) {
        alignment = 1;
        packed.resize(rowBytes * static_cast<size_t>(surface->h));
        for (int y = 0; y < surface->h; ++y)
            std::memcpy(packed.data() + rowBytes * static_cast<size_t>(y),
                        static_cast<const unsigned char*>(surface->pixels) + pitch * static_cast<size_t>(y), rowBytes);
        pixels = packed.data();
    }

    // The bound texture and the unpack alignment are restored when this function returns or
    // throws.
    glstate::ResetOnExit reset(glstate::Texture2D | glstate::UnpackAlignment);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // Earlier errors are cleared, so the error checked after the upload comes from glTexImage2D.
    clearGLErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    throwIfGLOutOfMemory("a texture");
    // The size is recorded only after the upload succeeded.
    size = {surface->w, surface->h};
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}
