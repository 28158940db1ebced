#pragma once
// The engine's scope: SDL video and SDL_image (PNG) run while a Context exists. Several may live
// at once: SDL runs until the last of them is deleted.
#include <glm/vec4.hpp>

#include <cstdint>
#include <thread>

class Context {
public:
    using ImageInit = int (*)(int flags);

    Context();
    // The SDL_image start is a parameter so a failing one can be tried.
    explicit Context(ImageInit imageInit);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // std::out_of_range for an index past the displays, naming their number; std::runtime_error while SDL
    // video is not started.
    static glm::ivec4 getDisplayRect(uint32_t displayIndex);
    // How many Contexts exist now.
    static int liveCount();
    // The thread on which a Context started SDL, the one its windows and OpenGL context belong to;
    // std::thread::id() while no Context has started the SDL that runs.
    static std::thread::id sdlThread();
    // True in a process forked from the one whose Context started the SDL that runs: the child has a
    // copy of SDL's video, windows and OpenGL context, but not the driver's threads, and can't use them.
    static bool forkedChild();
    // std::runtime_error(forkedChildVideoMessage) in such a child.
    static void checkNotForkedChild();
    // Changes each time a Context stops SDL, which destroys every SDL window made before.
    static uint64_t sdlSession();

    // A window's run holds SDL between these two: the last Context deleted meanwhile stops SDL only when
    // the run ends, since the running window, its GL context and the Python code that called the
    // deletion are all still on the stack.
    static void runBegins();
    static void runEnds() noexcept;
    // True once the last Context was deleted during the run in progress.
    static bool deletedDuringRun();
};

extern const char* const contextDeletedDuringRunMessage;
