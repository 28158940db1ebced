#pragma once
// Owners of one OpenGL name each. A name belongs to the context it was made in: an object that
// outlives that context (or outlives its recording as the engine's context) neither deletes nor
// lets anyone use the name, which may by then name another context's object.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <stdexcept>

#include "engine/GLContext.h"

// T provides `static GLuint createName()` and `static void deleteName(GLuint)`.
template <typename T>
class GLObject {
public:
    GLuint id = 0;

    GLObject() {
        checkGLContext();
        generation = currentGLContextGeneration();
        id = T::createName();
    }
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    virtual ~GLObject() {
        // Elsewhere than on the context's thread the name is left to the context, which frees it.
        if (id != 0 && belongsToCurrentContext() && onGLContextThread()) T::deleteName(id);
    }

    // True while the context this object was made in is the recorded one.
    bool belongsToCurrentContext() const {
        return currentGLContext != nullptr && generation == currentGLContextGeneration();
    }

    // Throws before a use that would reach another context's object or no context at all.
    void checkUsable() const {
        checkGLContext();
        if (generation != currentGLContextGeneration()) throw std::runtime_error(staleGLObjectMessage);
    }

private:
    std::uint64_t generation = 0;
};

class VertexArrayObject : public GLObject<VertexArrayObject> {
public:
    static GLuint createName() {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        return name;
    }
    static void deleteName(GLuint name) { glDeleteVertexArrays(1, &name); }
};

// Vertex and index buffers share one kind of name; they stay distinct types for their users.
template <typename T>
class GLBufferObject : public GLObject<T> {
public:
    static GLuint createName() {
        GLuint name = 0;
        glGenBuffers(1, &name);
        return name;
    }
    static void deleteName(GLuint name) { glDeleteBuffers(1, &name); }
};

class VertexBufferObject : public GLBufferObject<VertexBufferObject> {};

class IndexBufferObject : public GLBufferObject<IndexBufferObject> {};
