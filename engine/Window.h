#pragma once
// The application window: one SDL window on the engine's OpenGL context, the camera, the
// picture of the camera shown over the window, the fixed-step loop and its components.
#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>

#include "core/Component.h"
#include "core/Manager.h"
#include "engine/RunLoop.h"

class Camera;
class TexturedRectangle;

class Window : public Manager<Component>, public LoopState {
public:
    // Opens the SDL window; SDL video must be running (a Context exists), started on this thread.
    Window(glm::ivec4 windowScreenRect, uint32_t windowFlags);
    // A window without SDL window, as one whose run has ended: for tests of the element model.
    Window();
    // Releases the picture, the camera and the component lists; destroys neither the SDL
    // window nor the GL context.
    ~Window() override;

    // Never null: refuses an empty camera.
    void setCamera(std::shared_ptr<Camera> newCamera);
    glm::ivec2 getWindowSize() const;
    void setWindowSize(const glm::ivec2& size);
    void close();
    // The fixed-step loop until close() or nbSteps steps (-1: until closed). The SDL window is
    // destroyed when it ends, normally or by an exception. Refused while any window runs.
    void run(int32_t nbSteps);

    // False once the run has ended (and for a window made without SDL window).
    bool isOpen() const { return sdlWindow != nullptr; }
    // Throws when the SDL window is gone.
    SDL_Window* requireSDLWindow() const;
    // Throws as well when the GL context this window draws with is no longer the engine's, or is
    // current on another thread than the caller's.
    void requireDrawable() const;

    std::shared_ptr<Camera> camera;
    std::unique_ptr<TexturedRectangle> screenRectangle;
    SDL_Window* sdlWindow = nullptr;

private:
    friend class WindowLoopHooks;
    // Builds the picture over the camera's scene colour texture.
    void showCameraPicture();
    void renderFrame();
    void endRun() noexcept;

    std::uint64_t glGeneration = 0;  // the engine context this window draws with
    std::uint64_t sdlSession = 0;    // the SDL start the SDL window belongs to
};

// std::invalid_argument for a negative side of the size a window is made with from an iVec2; 0
// passes (SDL makes the side 1 pixel). The rectangle form takes a negative side for the default.
void checkWindowSizeArgument(glm::ivec2 size);

// The driver's GL_VERSION text (null when it gave none) must not sort before "3.3": the
// comparison is on text, as the driver reports it.
void checkOpenGLVersion(const char* versionText);

extern const char* const closedWindowMessage;
extern const char* const lostContextMessage;
extern const char* const otherWindowRunningMessage;
