#include "engine/Context.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/FrameMemory.h"
#include "engine/GLContext.h"

const char* const contextDeletedDuringRunMessage =
    "The Context was deleted while a window was running: the run ended after that frame, and SDL stopped "
    "once it had ended. Keep the Context alive while a window runs";

namespace {
uint64_t session = 1;
int live = 0;
std::thread::id startedOn;
pid_t startedIn = 0;  // and in which process
bool runInProgress = false;
bool deletedInRun = false;
bool stopDeferred = false;

void stopSDL() noexcept {
    ++session;
    if (Context::forkedChild()) {
        // The child's copy of SDL is the parent's: stopping it would close the parent's display
        // connection and wait on driver threads the child doesn't have. It stays started, and refused.
        clearCurrentGLContext();
        return;
    }
    // A window whose run never ended leaves its context recorded.
    deleteCurrentGLContext();
    IMG_Quit();
    SDL_Quit();
    startedOn = std::thread::id();
    startedIn = 0;
}

} // namespace

uint64_t Context::sdlSession() { return session; }

int Context::liveCount() { return live; }

std::thread::id Context::sdlThread() { return startedOn; }

bool Context::forkedChild() { return startedIn != 0 && startedIn != thisProcess(); }

void Context::checkNotForkedChild() {
    if (forkedChild()) throw std::runtime_error(forkedChildVideoMessage);
}

void Context::runBegins() {
    runInProgress = true;
    deletedInRun = false;
    stopDeferred = false;
}

void Context::runEnds() noexcept {
    const bool stop = stopDeferred;
    runInProgress = deletedInRun = stopDeferred = false;
    if (stop) stopSDL();
}

bool Context::deletedDuringRun() { return deletedInRun; }

Context::Context() : Context(IMG_Init) {}

Context::Context(ImageInit imageInit) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    keepFrameMemoryForReuse();
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Initializing Quarn Engine");
    if (!SDL_GetHint("SDL_WINDOWS_DPI_AWARENESS")) SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    // Ctrl-C and SIGTERM stay Python's: SDL would turn them into quit events nothing acts on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool starting = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        throw std::runtime_error(std::string("SDL could not initialize! ") + SDL_GetError());
    if ((imageInit(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::string message = std::string("SDL_image could not initialize! ") + SDL_GetError();
        // No destructor runs for a failed constructor. Only this start is undone, so another
        // Context's SDL keeps running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(message);
    }
    // Made after one was deleted during the run: SDL is wanted again, so the deferred stop, which
    // would have come before this start, is dropped.
    stopDeferred = false;
    if (starting) {
        startedOn = std::this_thread::get_id();
        startedIn = thisProcess();
    }
    ++live;
}

Context::~Context() {
    // Another Context keeps SDL, its windows and the GL context: the engine goes on.
    if (--live > 0) return;
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Shutting down Quarn Engine");
    if (runInProgress) {
        deletedInRun = stopDeferred = true;
        return;
    }
    stopSDL();
}

glm::ivec4 Context::getDisplayRect(uint32_t displayIndex) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        throw std::runtime_error("Cannot read the displays without SDL video: create a Context first");
    const int count = SDL_GetNumVideoDisplays();
    if (count < 0) throw std::runtime_error(std::string("Cannot read the displays: ") + SDL_GetError());
    // SDL leaves the mode of an index it rejects unfilled: (0, 0, 0, 0) would pass for a display.
    if (displayIndex >= static_cast<uint32_t>(count))
        throw std::out_of_range("Display index " + std::to_string(displayIndex) + " out of range: there " +
                                (count == 1 ? "is 1 display" : "are " + std::to_string(count) + " displays"));
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(static_cast<int>(displayIndex), &mode) != 0)
        throw std::runtime_error("Cannot read display " + std::to_string(displayIndex) + ": " + SDL_GetError());
    return glm::ivec4(0, 0, mode.w, mode.h);
}
