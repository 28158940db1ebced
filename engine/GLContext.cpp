#include "engine/GLContext.h"

#include <stdexcept>

namespace {
SDL_GLContext recordedContext = nullptr;
std::uint64_t recordedGeneration = 0;
std::uint64_t lastGeneration = 0;
} // namespace

SDL_GLContext const& currentGLContext = recordedContext;

const char* const noGLContextMessage =
    "Trying to access OpenGL functions without having a valid gl context. Please create a Window.";
const char* const staleGLObjectMessage =
    "Trying to use an OpenGL object made with a gl context that is no longer in use. "
    "Please create it again after creating the Window.";

void setCurrentGLContext(SDL_GLContext context) {
    if (!context) {
        clearCurrentGLContext();
        return;
    }
    if (context == recordedContext) return;
    recordedContext = context;
    recordedGeneration = ++lastGeneration;
}

void clearCurrentGLContext() {
    recordedContext = nullptr;
    recordedGeneration = 0;
}

void deleteCurrentGLContext() {
    if (recordedContext) SDL_GL_DeleteContext(recordedContext);
    clearCurrentGLContext();
}

std::uint64_t currentGLContextGeneration() { return recordedGeneration; }

void checkGLContext() {
    if (!recordedContext) throw std::runtime_error(noGLContextMessage);
}
