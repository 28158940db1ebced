// Python class Window_.
#include "core/bind_numbers.h"

#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "core/Clock.h"
#include "core/registration.h"
#include "engine/Camera.h"
#include "engine/Window.h"

// Registers the Python class Window_ on module m. Both constructors build the window with
// std::make_shared, which matches the std::shared_ptr holder, so Python and any C++ owner share
// one Window. pybind11 tries the constructors in the order they are defined, and a call with no
// argument can only match the second, since windowSize has no default. The setters of
// simulationStepTime, simulationSpeedFactor, minFPSForAcceleratedSim and paused store the value
// they are given, with no check here. windowSize and camera go through Window's own setters.
// getSDLWindow hands Python the pointer's integer value through std::uintptr_t.
void bindWindow(py::module_& m) {
    // This is the default for windowScreenRect in the second constructor. SDL_WINDOWPOS_UNDEFINED
    // in both positions leaves the placement to SDL, and Window receives -1 by -1 as the size when
    // the argument is left out. py::arg_v turns this value into a Python object when the binding
    // is defined, so a local is enough. Its text argument is what the signature shows in place of
    // the vector's repr.
    const glm::ivec4 defaultRect(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, -1, -1);
    // Naming ManagerBase as the base means pybind11 needs ManagerBase's binding registered before
    // this call, or importing the module fails. The std::shared_ptr<Window> holder keeps a window
    // alive while either Python or a C++ shared pointer still holds it.
    py::class_<Window, ManagerBase, std::shared_ptr<Window>>(
        m, "Window_",
        "The game window with its OpenGL context and fixed-step run loop; the manager of its components, made with "
        "window.create(Type, *args) and updated and drawn in list order each frame (the order made, unless createAt "
        "placed them): what comes later is drawn over what came before, so make the UIManager_ last. A window, and "
        "every call that needs its OpenGL context (textures, terrains, units of a new asset, the camera, run), "
        "belongs to the thread that made the Context: made or called on another Python thread it raises "
        "RuntimeError and changes nothing, and that thread's windows go on.")
        .def(py::init([](const glm::ivec2& size, uint32_t flags) {
                 // The size is checked before any Window exists, so when the check throws,
                 // make_shared never runs and nothing is made. Only this constructor checks: the
                 // rect overload hands its z and w to Window untouched, negative ones included.
                 // Example: iVec2(800, 600) passes and becomes the rectangle
                 // (SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600).
                 checkWindowSizeArgument(size);
                 // This overload always leaves the position to SDL; only the rect overload lets
                 // Python place the window. windowFlags reaches Window as an unchanged uint32_t
                 // mask, so a Python caller combines several SDL flags with |. A value that
                 // doesn't fit uint32_t fails pybind11's conversion for both overloads, which ends
                 // in TypeError before any lambda runs.
                 return std::make_shared<Window>(
                     glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.x, size.y), flags);
             }),
             py::arg("windowSize"), py::arg("windowFlags") = 0,
             "A window of windowSize pixels (iVec2) with SDL window flags windowFlags; a negative side raises "
             "ValueError (a side of 0 gives SDL's smallest window, 1 pixel); raises RuntimeError without a "
             "Context, or on a thread other than the one that made it.")
        .def(py::init([](const glm::ivec4& rect, uint32_t flags) { return std::make_shared<Window>(rect, flags); }),
             py::arg_v("windowScreenRect", defaultRect, "iVec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, -1, -1)"),
             py::arg("windowFlags") = 0,
             "A window at (x, y) with size (z, w) in pixels (a negative size means 1024 x 768); raises RuntimeError "
             "without a Context, or on a thread other than the one that made it.")
        .def("run", &Window::run, py::arg("nbSteps") = -1,
             "Runs the game loop until close() when nbSteps is negative (the default -1), else for nbSteps "
             "simulation steps; an exception from a callback ends it and propagates. nbSteps counts simulation "
             "steps, not frames: a frame runs as many steps of simulationStepTime as its time holds, none in a frame "
             "shorter than a step and several at a simulationSpeedFactor above 1. While paused, or at a "
             "simulationSpeedFactor of 0, a run of n steps waits for them, drawing frames, until time runs again or "
             "close() is called; a counted run raises ValueError, at its start or in the frame after a callback sets "
             "it, for "
             "a simulationStepTime below 1 or a factor that is negative, NaN or infinite. A window runs once: when "
             "this returns, its SDL window and OpenGL context are gone; a second run raises RuntimeError \"This "
             "window is closed: ...\", and making a terrain, units or a texture raises RuntimeError \"Trying to "
             "access OpenGL functions without having a valid gl context. Please create a Window.\": make a new "
             "Window_. One window runs at a time: calling run on another window from a callback raises RuntimeError "
             "\"Cannot call Window::run while another window is running: ...\" and this run goes on. Deleting the "
             "Context from a callback (the last one, when several live) ends this run after that frame with "
             "RuntimeError \"The Context was deleted while a window was running: ...\"; SDL stops once the run "
             "has ended. A child forked (os.fork()) from a process whose Context started SDL can't use the parent's "
             "video, since the OpenGL driver's threads are not copied: in the child, a new window, run() and every "
             "call that needs OpenGL raise RuntimeError \"This process was forked from the one that started SDL: a "
             "forked child can't use the parent's video. ...\", and a child forked from a callback that returns to "
             "the loop ends its run with that error before its next frame draws. The parent's run goes on.")
        .def("close", &Window::close,
             "Ends run() at the end of the current frame, which still runs all its phases: called from a "
             "simulation step, the steps that frame owes run too, as many as its time and simulationSpeedFactor "
             "hold (thousands at a high factor, a different number each run). A game that needs an exact count of "
             "steps uses run(n), or sets simulationSpeedFactor to 0 before it closes the window.")
        .def_property("windowSize", &Window::getWindowSize, &Window::setWindowSize,
                      "The window's size in pixels (iVec2); setting it resizes the window and the camera's picture (a side "
                      "below 1 or beyond what the driver takes raises ValueError; MemoryError, or RuntimeError when the "
                      "driver refuses the framebuffer, leaves the window, its camera and its picture as they were).")
        .def_property_readonly("dpiZoom", [](const Window&) { return 1.0f; }, "Display scaling factor, always 1.0.")
        .def_property("camera", [](const Window& w) { return w.camera; }, &Window::setCamera,
                      "The camera the window shows; setting None raises ValueError.")
        .def("getSDLWindow",
             [](const Window& w) { return static_cast<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(w.requireSDLWindow())); },
             "The address of the SDL_Window as an int, for ctypes calls into SDL.")
        .def_property_readonly("frameTime", [](const Window& w) { return w.frameTime; },
                               "Length in milliseconds of the previous loop turn (frame).")
        .def_property_readonly("absoluteTime", [](const Window&) { return Clock::getAbsoluteTime(); },
                               "Milliseconds since SDL started (wall clock, SDL_GetTicks64), as Clock.getAbsoluteTime() "
                               "and the absolute timers read it; counted in 64 bits, it never wraps nor goes back.")
        .def_property(
            "simulationStepTime", [](const Window& w) { return w.simulationStepTime; },
            [](Window& w, int32_t v) { w.simulationStepTime = v; },
            "Milliseconds of simulation per step (16).")
        .def_property_readonly("simulationTime", [](const Window& w) { return w.simulationTime; },
                               "Milliseconds of simulation run so far (steps times step time), counted in 64 bits: it "
                               "runs on past 2**31 ms (24.8 days), and so do the simulation timers.")
        .def_property(
            "simulationSpeedFactor", [](const Window& w) { return w.simulationSpeedFactor; },
            [](Window& w, float v) { w.simulationSpeedFactor = v; },
            "Simulated time per real time (1.0); 2.0 runs the simulation twice as fast. At 0 simulated time "
            "stands still and run(n) waits for its n steps, as when paused. A negative factor counts as 0 in "
            "run() (no time is owed back when it turns positive again), and so do NaN and infinity: their frames "
            "owe no time, and the simulation goes on once the factor is a finite number again. run(n) refuses it "
            "with ValueError, as it refuses NaN and infinity.")
        .def_property(
            "minFPSForAcceleratedSim", [](const Window& w) { return w.minFPSForAcceleratedSim; },
            [](Window& w, float v) { w.minFPSForAcceleratedSim = v; },
            "Bound of the step-dropping rule (30). After each step of a frame the loop estimates the time of the "
            "frame's steps: what they have taken so far, times k / (k - 1) after the k-th step from the second on "
            "(twice it after the second, 1.5 times after the third). Once that estimate plus the previous frame's "
            "update and drawing time passes 1000 / minFPSForAcceleratedSim ms, the frame drops its remaining "
            "steps and their time, and the game runs in slow motion: not only below that frame rate, since the "
            "estimate can pass the bound in frames that are shorter than it. 0 or less never "
            "drops: real time at any rate, but a slow frame leaves more steps to the next one, which gets slower "
            "still.")
        .def_property(
            "paused", [](const Window& w) { return w.paused; }, [](Window& w, bool v) { w.paused = v; },
            "While True no simulation step runs; set from a simulation step, it holds from the next step, as a "
            "change of simulationSpeedFactor does, and the steps the frame still owed are dropped. Frames are still "
            "drawn and events handled, and run(n) waits for its n steps until paused is False again (or close() is "
            "called).");
}
