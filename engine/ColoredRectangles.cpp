/*
 * Converts pixel rectangles to normalised device coordinates on the CPU and keeps them in one
 * vertex buffer, which a vertex array reads as two floats per vertex. The constructor records that
 * layout once, and setRectangles refills the same buffer. draw sets the batch's colour on a
 * program shared by every batch, then issues one triangle or line draw sized from nbRects.
 */
#include "engine/ColoredRectangles.h"

#include <cstdint>

#include "engine/GLContext.h"

ColoredRectangles::ColoredRectangles(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize, bool filled,
                                     glm::vec4 color)
    : color(color), filled(filled), nbRects(static_cast<int>(rects.size())) {
    {
        // The bindings are restored when this block closes, before setRectangles binds the buffer
        // again. The vertex array keeps the buffer bound at glVertexAttribPointer as the source of
        // attribute 0.
        glstate::ResetOnExit reset(glstate::ArrayBuffer | glstate::VertexArray);
        glBindVertexArray(vertexArray.id);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.id);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
    }

    setRectangles(rects, viewportSize);
}

void ColoredRectangles::setRectangles(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize) {
    vertexBuffer.checkUsable();
    glstate::ResetOnExit reset(glstate::ArrayBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.id);
    nbRects = static_cast<int>(rects.size());
    // With no rectangles the old buffer contents stay, but nbRects is 0, so draw draws nothing.
    if (!rects.empty()) {
        const std::vector<float> data = buildVertices(rects, viewportSize, filled, outlineInset);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_DYNAMIC_DRAW);
    }
}

std::vector<float> ColoredRectangles::buildVertices(const std::vector<glm::ivec4>& rects, glm::ivec2 viewportSize,
                                                    bool filled, float outlineInset) {
    const float W = static_cast<float>(viewportSize.x);
    const float H = static_cast<float>(viewportSize.y);
    std::vector<float> data(rects.size() * (filled ? 12 : 16));
    float* out = data.data();
    for (const glm::ivec4& r : rects) {
        // In 64 bits: doubling a side or adding two of them may leave the int range.
        const int64_t x = r.x, y = r.y, w = r.z, h = r.w;
        // Pixels map to device units with y flipped: in an 800 x 600 viewport the rectangle (100,
        // 50, 200, 100) gives L = -0.75, R = -0.25, B = 0.5 and T = 0.833.
        const float L = static_cast<float>(2 * x) / W - 1.f;
        const float B = 1.f - static_cast<float>(2 * (y + h)) / H;
        const float T = static_cast<float>(2 * h) / H + B;
        const float R = static_cast<float>(2 * w) / W + L;
        if (filled) {
            // Two triangles, (L,B)(R,T)(L,T) and (L,B)(R,B)(R,T): six vertices of two floats each.
            const float v[12] = {L, B, R, T, L, T, L, B, R, B, R, T};
            for (float f : v) *out++ = f;
        } else {
            const float i = outlineInset;
            const float l = L + i, b = B + i, rr = R - 2 * i, t = T - 2 * i;
            // Four separate segments (left, top, right, bottom), since GL_LINES takes vertices in
            // pairs: eight vertices.
            const float v[16] = {l, b, l, t, l, t, rr, t, rr, t, rr, b, rr, b, l, b};
            for (float f : v) *out++ = f;
        }
    }
    return data;
}

ProcessProgram& ColoredRectangles::program() {
    // Built on the first call and shared by every batch, which is why draw sets the colour uniform
    // each time.
    static ProcessProgram& program = *new ProcessProgram("2D_shaders/2D_noTexCoords.vert", "2D_shaders/plainColor.frag");
    return program;
}

void ColoredRectangles::draw() {
    vertexArray.checkUsable();
    glstate::ResetOnExit reset(glstate::Blend | glstate::Program | glstate::VertexArray);
    glBindVertexArray(vertexArray.id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Program& p = program().get();
    glUseProgram(p.id);
    glUniform4fv(glGetUniformLocation(p.id, "color"), 1, &color.x);
    if (filled)
        glDrawArrays(GL_TRIANGLES, 0, nbRects * 6);
    else
        glDrawArrays(GL_LINES, 0, nbRects * 8);
}
