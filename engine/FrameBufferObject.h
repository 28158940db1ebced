#pragma once
// An off-screen target: a colour texture and a depth texture of one size.
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/GLObject.h"
#include "engine/Texture.h"

class FrameBufferObject : public GLObject<FrameBufferObject> {
public:
    glm::ivec2 size;
    std::shared_ptr<Texture> colorTexture;
    std::shared_ptr<Texture> depthTexture;

    // The colour texture's storage is (internalFormat, format, type); depth is 24-bit.
    FrameBufferObject(glm::ivec2 size, GLint internalFormat, GLenum format, GLenum type);

    static GLuint createName() {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        return name;
    }
    static void deleteName(GLuint name) { glDeleteFramebuffers(1, &name); }

    // std::invalid_argument for a side below `minimum` or above what the driver's textures and
    // renderbuffers take; asked before anything is made. Checks nothing while no context is recorded.
    static void checkSize(glm::ivec2 size, int minimum = 0);

    // The name of an incomplete framebuffer status, empty for an unknown value.
    static std::string statusName(GLenum status);
};
