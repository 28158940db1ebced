#pragma once
// A hidden SDL window with an OpenGL 3.3 core context, recorded as the engine's context, with the
// GL state a Window sets. For native tests (SDL_VIDEODRIVER=offscreen under ctest) and benchmarks.
#include <SDL.h>
#include <SDL_image.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/GLContext.h"

class GLTestContext {
public:
    // `record` false leaves the context unrecorded (for tests of objects made without one).
    explicit GLTestContext(int width = 64, int height = 64, bool record = true) : width(width), height(height) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        IMG_Init(IMG_INIT_PNG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("Quarn Engine test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw std::runtime_error(SDL_GetError());
        }
        context = SDL_GL_CreateContext(window);
        if (!context) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw std::runtime_error(SDL_GetError());
        }
        SDL_GL_MakeCurrent(window, context);
        if (record) setCurrentGLContext(context);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glLineWidth(1.0f);
        glViewport(0, 0, width, height);
    }
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    ~GLTestContext() {
        if (currentGLContext == context) clearCurrentGLContext();
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void makeCurrent() { SDL_GL_MakeCurrent(window, context); }

    // RGBA of pixel (x, y), y down from the top of the bound read framebuffer of `h` rows.
    static std::array<std::uint8_t, 4> pixel(int x, int y, int h) {
        std::array<std::uint8_t, 4> rgba{};
        glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    std::array<std::uint8_t, 4> pixel(int x, int y) const { return pixel(x, y, height); }

    // All pixels of the bound read framebuffer (w x h), RGBA, rows from the top.
    static std::vector<std::uint8_t> readAll(int w, int h) {
        std::vector<std::uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        std::vector<std::uint8_t> topDown(bottomUp.size());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * (h - 1 - y)), row,
                        topDown.begin() + static_cast<std::ptrdiff_t>(row * y));
        return topDown;
    }
    std::vector<std::uint8_t> readAll() const { return readAll(width, height); }

    int width;
    int height;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};
