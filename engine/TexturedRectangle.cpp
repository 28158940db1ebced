/*
 * Builds a screen-space quad once and draws it with one texture. The constructor uploads the four
 * vertices into the rectangle's own buffer and records the layout in its vertex array. draw()
 * binds that vertex array, the texture and a program, then issues one four-vertex triangle strip.
 * The default program is shared by every rectangle.
 */
#include "engine/TexturedRectangle.h"

#include <stdexcept>

#include "engine/GLContext.h"

TexturedRectangle::TexturedRectangle(std::shared_ptr<Texture> texture, float x, float y, float w, float h)
    : vertices{x, y, 0.f, 0.f, x + w, y, 1.f, 0.f, x, y + h, 0.f, 1.f, x + w, y + h, 1.f, 1.f},
      texture(std::move(texture)) {
    // The constructor binds the buffer and vertex array only to fill them, so those bindings are
    // covered by the reset.
    glstate::ResetOnExit reset(glstate::ArrayBuffer | glstate::VertexArray);
    glBindVertexArray(vertexArray.id);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.id);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices.data(), GL_STATIC_DRAW);
    // Attribute 0 takes four tightly packed floats per vertex, position and texture coordinate
    // together, 16 bytes a vertex.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
}

ProcessProgram& TexturedRectangle::defaultProgram() {
    // Made on first use and never deleted, so no destructor runs for it at exit.
    static ProcessProgram& program = *new ProcessProgram("2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag");
    return program;
}

void TexturedRectangle::draw(Program* program) {
    // All checks come before any GL state is changed.
    vertexArray.checkUsable();
    if (texture) texture->checkUsable();
    Program& defaultOne = defaultProgram().get();
    Program& used = program ? *program : defaultOne;
    used.checkUsable();

    glstate::ResetOnExit reset(glstate::Texture2D | glstate::VertexArray | glstate::Program);
    glUseProgram(used.id);
    glBindVertexArray(vertexArray.id);
    // With no texture, name 0 is bound.
    glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
