#pragma once
// A 2D array texture, one layer per source image, each layer allocated at the largest image size.
#include <glm/vec2.hpp>
#include <vector>

#include "engine/GLObject.h"

class TextureArray : public GLObject<TextureArray> {
public:
    int layerCount = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    // The image size of each layer; its pixels fill texels (0, 0) to (w - 1, h - 1), first row in row 0,
    // and the rest of the layer is transparent.
    std::vector<glm::ivec2> layerSizes;

    static GLuint createName() {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    static void deleteName(GLuint name) { glDeleteTextures(1, &name); }
};
