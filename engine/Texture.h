#pragma once
// A 2D texture, empty or loaded with mipmaps from an RGB or RGBA image file.
#include <SDL.h>

#include <glm/vec2.hpp>
#include <string>

#include "engine/GLObject.h"

class Texture : public GLObject<Texture> {
public:
    glm::ivec2 size{0, 0};
    std::string filePath;

    Texture() = default;
    // Loads the image at `path`, used as passed (relative to the working directory).
    explicit Texture(const std::string& path);

    static GLuint createName() {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    static void deleteName(GLuint name) { glDeleteTextures(1, &name); }

    std::string getFilePath() const { return filePath; }

    void loadFromFile(const std::string& path);
    // Uploads a 24-bit RGB or 32-bit RGBA surface (red first in memory) with mipmaps; honours its pitch.
    void loadFromSurface(SDL_Surface* surface);
};
