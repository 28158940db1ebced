/*
 * Creates an offscreen render target: a colour texture of the caller's format and a 24-bit depth
 * texture of the same size, both attached to the framebuffer named by id. The size is checked
 * against the context's limits before any texture exists, and each allocation is tested for
 * running out of GPU memory. An incomplete framebuffer throws, with its status named by
 * statusName. The texture and framebuffer bindings are restored when the constructor leaves,
 * including when it leaves by an exception.
 */
#include "engine/FrameBufferObject.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/GLContext.h"
#include "engine/ut.h"

FrameBufferObject::FrameBufferObject(glm::ivec2 size, GLint internalFormat, GLenum format, GLenum type)
    : size((checkSize(size), size)) {
    // Members are released in reverse order: depth texture, colour texture, then the name.
    colorTexture = std::make_shared<Texture>();
    depthTexture = std::make_shared<Texture>();

    glstate::ResetOnExit reset(glstate::Texture2D | glstate::Framebuffer);

    glBindTexture(GL_TEXTURE_2D, colorTexture->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Errors left from earlier calls are cleared so that the out-of-memory test after the
    // allocation judges only this one.
    clearGLErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.x, size.y, 0, format, type, nullptr);
    throwIfGLOutOfMemory(ut::sizedText("a framebuffer", size.x, size.y, "pixels").c_str());

    glBindTexture(GL_TEXTURE_2D, depthTexture->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    throwIfGLOutOfMemory(ut::sizedText("a framebuffer", size.x, size.y, "pixels").c_str());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, id);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture->id, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture->id, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("Error in FrameBufferObject::init, unable to create FBO: " +
                                 statusName(glCheckFramebufferStatus(GL_FRAMEBUFFER)));
}

void FrameBufferObject::checkSize(glm::ivec2 size, int minimum) {
    // Without a current GL context no limit can be read, so any size passes here.
    if (!currentGLContext) return;
    checkGLContext();
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // Both limits apply: with textures up to 16384 and renderbuffers up to 8192, a side of 10000
    // throws.
    const GLint limit = std::min(maxTexture, maxRenderbuffer);
    if (size.x < minimum || size.y < minimum || size.x > limit || size.y > limit)
        throw std::invalid_argument("Invalid size (" + std::to_string(size.x) + ", " + std::to_string(size.y) +
                                    "): each side must lie between " + std::to_string(minimum) + " and " +
                                    std::to_string(limit) + " pixels");
}

std::string FrameBufferObject::statusName(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS: return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
        // Any other code, including the 0 that glCheckFramebufferStatus returns when the call
        // itself fails, gives empty text.
        default: return "";
    }
}
