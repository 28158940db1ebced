// Python class Window_.
#include <pybind11/pybind11.h>

#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "core/registration.h"
#include "engine/Camera.h"
#include "engine/Window.h"

void bindWindow(py::module_& m) {
    const glm::ivec4 defaultRect(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, -1, -1);
    py::class_<Window, ManagerBase, std::shared_ptr<Window>>(m, "Window_")
        .def(py::init([](const glm::ivec2& size, uint32_t flags) {
                 return std::make_shared<Window>(
                     glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.x, size.y), flags);
             }),
             py::arg("windowSize"), py::arg("windowFlags") = 0)
        .def(py::init([](const glm::ivec4& rect, uint32_t flags) { return std::make_shared<Window>(rect, flags); }),
             py::arg("windowScreenRect") = defaultRect, py::arg("windowFlags") = 0)
        .def("run", &Window::run, py::arg("nbSteps") = -1)
        .def("close", &Window::close)
        .def_property("windowSize", &Window::getWindowSize, &Window::setWindowSize)
        .def_property_readonly("dpiZoom", [](const Window&) { return 1.0f; })
        .def_property("camera", [](const Window& w) { return w.camera; }, &Window::setCamera)
        .def("getSDLWindow",
             [](const Window& w) { return static_cast<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(w.requireSDLWindow())); })
        .def_property_readonly("frameTime", [](const Window& w) { return w.frameTime; })
        .def_property_readonly("absoluteTime", [](const Window&) { return SDL_GetTicks(); })
        .def_property(
            "simulationStepTime", [](const Window& w) { return w.simulationStepTime; },
            [](Window& w, int32_t v) { w.simulationStepTime = v; })
        .def_property_readonly("simulationTime", [](const Window& w) { return w.simulationTime; })
        .def_property(
            "simulationSpeedFactor", [](const Window& w) { return w.simulationSpeedFactor; },
            [](Window& w, float v) { w.simulationSpeedFactor = v; })
        .def_property(
            "minFPSForAcceleratedSim", [](const Window& w) { return w.minFPSForAcceleratedSim; },
            [](Window& w, float v) { w.minFPSForAcceleratedSim = v; })
        .def_property(
            "paused", [](const Window& w) { return w.paused; }, [](Window& w, bool v) { w.paused = v; });
}
