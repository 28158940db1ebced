#include "engine/GLLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The libraries SDL loads for OpenGL (EGL, GLX, GLES), and the ones its hints name instead.
std::vector<std::string> candidateLibraries() {
    std::vector<std::string> names = {"libEGL.so.1", "libEGL.so", "libGL.so.1", "libGLX.so.0", "libOpenGL.so.0",
                                      "libGLESv2.so.2"};
    for (const char* variable : {"SDL_VIDEO_EGL_DRIVER", "SDL_OPENGL_LIBRARY", "SDL_VIDEO_GL_DRIVER"})
        if (const char* named = std::getenv(variable); named && *named) names.emplace_back(named);
    return names;
}

} // namespace

void keepGLLibraryLoaded() {
    static bool kept = false;
    if (kept) return;
    for (const std::string& name : candidateLibraries()) {
        // RTLD_NOLOAD: only a library already loaded gains a reference; none is loaded here.
        if (dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) kept = true;
    }
}
