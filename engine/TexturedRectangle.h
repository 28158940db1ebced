#pragma once
// One texture drawn over a rectangle given in normalised device coordinates.
#include <array>
#include <memory>

#include "engine/GLObject.h"
#include "engine/Program.h"
#include "engine/Texture.h"

class TexturedRectangle {
public:
    // (x, y, w, h) in normalised device coordinates, y up; (-1, -1, 2, 2) covers the viewport.
    TexturedRectangle(std::shared_ptr<Texture> texture, float x, float y, float w, float h);

    // Draws with `program`, or with the default textured program when it is null.
    void draw(Program* program = nullptr);

    // (x, y, u, v) per vertex, in triangle-strip order; v is 0 along the edge at y.
    std::array<float, 16> vertices;
    std::shared_ptr<Texture> texture;
    VertexArrayObject vertexArray;
    VertexBufferObject vertexBuffer;

    static ProcessProgram& defaultProgram();
};
