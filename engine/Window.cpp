#include "engine/Window.h"

#include "core/bind_numbers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/Camera.h"
#include "engine/Context.h"
#include "engine/FrameBufferObject.h"
#include "engine/GLContext.h"
#include "engine/GLLibrary.h"
#include "engine/TexturedRectangle.h"

const char* const closedWindowMessage =
    "This window is closed: its SDL window was destroyed when its run ended. Please create a new Window";
const char* const lostContextMessage =
    "This window's OpenGL context is gone: it ended with the run of another window or with the Context. "
    "Please create a new Window";

const char* const otherWindowRunningMessage =
    "Cannot call Window::run while another window is running: one window runs at a time, and the end of a run "
    "ends the OpenGL context that the windows share. Make the next window after this run has returned";

namespace {

// The window whose run is in progress, if any.
const Window* runningWindow = nullptr;

const char* const otherThreadWindowMessage =
    "Cannot create a Window on this thread: SDL's windows and the OpenGL context they share belong to the thread "
    "that made the Context. Make windows, and the calls that draw, on that thread";

const char* const noContextMessage =
    "Trying to create a window without having initialized Quarn, please create a Context object in the same "
    "scope as the window";

} // namespace

void checkWindowSizeArgument(glm::ivec2 size) {
    if (size.x >= 0 && size.y >= 0) return;
    throw std::invalid_argument("Invalid windowSize (" + std::to_string(size.x) + ", " + std::to_string(size.y) +
                                "): a side can't be negative (an iVec4 rectangle takes -1 for the default "
                                "1024 x 768)");
}

void checkOpenGLVersion(const char* versionText) {
    if (!versionText) throw std::runtime_error("OpenGL was not loaded properly, unable to get version");
    if (std::strcmp(versionText, "3.3") < 0)
        throw std::runtime_error(std::string("\nThe requested OpenGL version is unavailable: Requested ") + "3.3" +
                                 " and got " + versionText + "\nPlease check your graphics drivers");
}

// The window's side of the run loop: the components' hooks, the camera and the GL passes.
class WindowLoopHooks final : public LoopHooks {
public:
    explicit WindowLoopHooks(Window& w) : window(w) {}

    uint32_t ticks() override { return SDL_GetTicks(); }
    void beginRun() override {
        runningWindow = &window;
        Context::runBegins();
        SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Running");
    }

    void simulationStep(int32_t stepMs) override {
        for (const auto& component : window.Manager<Component>::getElements()) component->updateSimulation(stepMs);
    }

    void updateVisuals(int32_t frameMs) override {
        // A child forked by a callback goes on with the parent's loop: its next frame would draw.
        Context::checkNotForkedChild();
        // Python's signal handlers only run when asked while the loop holds the interpreter: a
        // Ctrl-C raises KeyboardInterrupt here, which ends the run like any failing hook.
        if (Py_IsInitialized() && PyGILState_Check() && PyErr_CheckSignals() != 0) throw py::error_already_set();
        // Local holds: a hook may install another camera while one it was given is in use.
        std::shared_ptr<Camera> camera = window.camera;
        camera->update(frameMs);
        for (const auto& component : window.Manager<Component>::getElements()) {
            camera = window.camera;
            component->updateVisuals(frameMs, *camera);
        }
    }

    void renderAndPresent() override {
        window.renderFrame();
        // SDL and the GL context were kept for the frame; the run ends with them.
        if (Context::deletedDuringRun()) throw std::runtime_error(contextDeletedDuringRunMessage);
    }
    void endRun() noexcept override {
        window.endRun();
        runningWindow = nullptr;
        Context::runEnds();
    }

private:
    Window& window;
};

Window::Window() : camera(std::make_shared<Camera>()) {}

Window::Window(glm::ivec4 windowScreenRect, uint32_t windowFlags) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) throw std::runtime_error(noContextMessage);
    Context::checkNotForkedChild();
    // A window made elsewhere would make, or share, a context that is current on one thread only.
    const std::thread::id sdlThread = Context::sdlThread();
    if ((sdlThread != std::thread::id() && sdlThread != std::this_thread::get_id()) || !onGLContextThread())
        throw std::runtime_error(otherThreadWindowMessage);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    const int width = windowScreenRect.z < 0 ? 1024 : windowScreenRect.z;
    const int height = windowScreenRect.w < 0 ? 768 : windowScreenRect.w;

    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Creating window");
    sdlWindow = SDL_CreateWindow("Quarn Engine", windowScreenRect.x, windowScreenRect.y, width, height,
                                 windowFlags | SDL_WINDOW_OPENGL);
    if (!sdlWindow) throw std::runtime_error(std::string("Unable to create SDL Window: ") + SDL_GetError());
    sdlSession = Context::sdlSession();
    keepGLLibraryLoaded();

    bool createdContext = false;
    try {
        if (!currentGLContext) {
            SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
            if (!context) throw std::runtime_error(SDL_GetError());
            setCurrentGLContext(context);
            createdContext = true;
            checkOpenGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        }
        glGeneration = currentGLContextGeneration();

        SDL_GL_SetSwapInterval(1);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glLineWidth(1.0f);

        // The viewport of a shared context is the one a running window draws with: its camera
        // sets it, and this window sets its own when it runs.
        glstate::ResetOnExit keepViewport(createdContext ? 0u : unsigned(glstate::Viewport));
        setCamera(std::make_shared<Camera>());
    } catch (...) {
        // No destructor runs for a failed constructor: nothing may stay behind, and a context
        // made here would be left current on a destroyed window.
        screenRectangle.reset();
        camera.reset();
        if (createdContext) deleteCurrentGLContext();
        SDL_DestroyWindow(sdlWindow);
        sdlWindow = nullptr;
        throw;
    }
}

Window::~Window() = default;

SDL_Window* Window::requireSDLWindow() const {
    Context::checkNotForkedChild();
    // Stopping SDL (the last Context going) destroys every window with it.
    if (!sdlWindow || sdlSession != Context::sdlSession()) throw std::runtime_error(closedWindowMessage);
    return sdlWindow;
}

void Window::requireDrawable() const {
    requireSDLWindow();
    if (!currentGLContext || glGeneration != currentGLContextGeneration()) throw std::runtime_error(lostContextMessage);
    checkGLContext();
}

void Window::setCamera(std::shared_ptr<Camera> newCamera) {
    if (!newCamera) throw std::invalid_argument("Invalid Camera object");
    requireDrawable();
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    // Installed once its targets exist: a failure leaves the previous camera in place.
    newCamera->setViewportSize(glm::ivec2(width, height));
    camera = std::move(newCamera);
    showCameraPicture();
}

glm::ivec2 Window::getWindowSize() const {
    int width = 0, height = 0;
    SDL_GetWindowSize(requireSDLWindow(), &width, &height);
    return glm::ivec2(width, height);
}

void Window::setWindowSize(const glm::ivec2& size) {
    requireDrawable();
    // Refused before the window changes: the camera's targets could not take the size, nor SDL an
    // empty side (it keeps the window as it is).
    FrameBufferObject::checkSize(size, 1);
    // The camera's targets are made first, and the window resized only once they are: a size the
    // driver or the memory can't take leaves the window, its camera and its picture as they were.
    // The requested size, not the one SDL may have clamped the window to.
    const glm::ivec2 previous = camera->getViewportSize();
    const auto scene = camera->sceneTarget, depthRead = camera->depthReadTarget;
    const auto depthQuad = camera->depthQuad;
    camera->setViewportSize(size);
    try {
        showCameraPicture();
    } catch (...) {
        // The old targets back: the camera makes nothing for a size its targets have.
        camera->sceneTarget = scene;
        camera->depthReadTarget = depthRead;
        camera->depthQuad = depthQuad;
        camera->setViewportSize(previous);
        throw;
    }
    SDL_SetWindowSize(sdlWindow, size.x, size.y);
}

void Window::close() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Requested close");
    closeRequested = true;
}

void Window::run(int32_t nbSteps) {
    if (running) throw std::runtime_error(nestedRunMessage);
    if (runningWindow) throw std::runtime_error(otherWindowRunningMessage);
    requireDrawable();
    // A window sharing the context of another one draws into itself, with its own viewport.
    if (SDL_GL_MakeCurrent(sdlWindow, currentGLContext) != 0)
        throw std::runtime_error(std::string("Unable to make the OpenGL context current on this window: ") +
                                 SDL_GetError());
    const glm::ivec2 viewport = camera->getViewportSize();
    glViewport(0, 0, viewport.x, viewport.y);
    WindowLoopHooks hooks(*this);
    runLoop(*this, hooks, nbSteps);
}

void Window::showCameraPicture() {
    screenRectangle = std::make_unique<TexturedRectangle>(camera->sceneTarget->colorTexture, -1.f, -1.f, 2.f, 2.f);
}

void Window::renderFrame() {
    {
        std::shared_ptr<Camera> passCamera = camera;
        const std::vector<std::shared_ptr<Component>> components = Manager<Component>::getElements();
        glstate::ResetOnExit reset(glstate::Framebuffer);
        passCamera->sceneTarget->checkUsable();
        glBindFramebuffer(GL_FRAMEBUFFER, passCamera->sceneTarget->id);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A software rasteriser clears the targets while the first component's drawing is prepared.
        glFlush();
        for (const auto& component : components) component->render(*passCamera);
    }

    // The camera's targets are replaced when its viewport size is set directly: show the new one.
    if (!screenRectangle || screenRectangle->texture != camera->sceneTarget->colorTexture) showCameraPicture();
    GLint viewport[4] = {0, 0, 0, 0}, sampleBuffers = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    const glm::ivec2 size = camera->sceneTarget->size;
    // A blit can't fill a multisampled window.
    const bool blit =
        viewport[0] == 0 && viewport[1] == 0 && viewport[2] == size.x && viewport[3] == size.y && sampleBuffers == 0;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &drawableWidth, &drawableHeight);
    // A blit into a window of the picture's size overwrites every pixel, and nothing reads the
    // window's depth: clearing first would be wasted work.
    if (!blit || drawableWidth != size.x || drawableHeight != size.y) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (blit) {
        // Texel for pixel, the rectangle's picture is a plain copy: a blit makes it without running
        // a shader over every pixel.
        camera->sceneTarget->checkUsable();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, camera->sceneTarget->id);
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    } else {
        // The picture covers the whole window: testing and writing depth for it is wasted work.
        glstate::ResetOnExit reset(glstate::DepthTest);
        glDisable(GL_DEPTH_TEST);
        screenRectangle->draw();
    }
    SDL_GL_SwapWindow(sdlWindow);
}

void Window::endRun() noexcept {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Closing window");
    // The lists as they stand: applying pending changes could release Python objects here.
    for (const auto* list : {&elements, &pendingElements})
        for (std::size_t i = 0; i < list->size(); ++i)
            if (Component* component = (*list)[i].get()) component->runEnded();
    // Nothing draws in this window again: its own picture goes while its context is alive,
    // and the context itself is deleted rather than leaked. Objects still held elsewhere know
    // their context is gone and leave its names alone.
    screenRectangle.reset();
    if (currentGLContext && glGeneration == currentGLContextGeneration()) deleteCurrentGLContext();
    if (sdlWindow && sdlSession == Context::sdlSession() && !Context::forkedChild()) SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
}
