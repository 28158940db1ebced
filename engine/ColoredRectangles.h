#pragma once
// A batch of pixel rectangles in one colour, filled or as one-pixel outlines, drawn in one call.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/GLObject.h"
#include "engine/Program.h"

class ColoredRectangles {
public:
    // Rectangles (x, y, width, height) in pixels, y down from the top-left of a viewport of `viewportSize`.
    ColoredRectangles(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize, bool filled, glm::vec4 color);

    void draw();
    // Replaces the rectangles in the same GL buffer, so a batch redrawn every frame makes no new GL objects.
    void setRectangles(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize);

    // Outlines are pulled this far inwards (normalised device units) so that they land on the
    // rectangle's own border pixels.
    float outlineInset = 1e-5f;
    glm::vec4 color;
    bool filled;
    int nbRects;
    VertexArrayObject vertexArray;
    VertexBufferObject vertexBuffer;

    static ProcessProgram& program();
    // The vertex data of the rectangles: 12 floats per filled rectangle, 16 per outline.
    static std::vector<float> buildVertices(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize, bool filled,
                                            float outlineInset);
};
