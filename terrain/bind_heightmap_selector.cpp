// Python class HeightmapSelector.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Window.h"
#include "terrain/HeightmapSelector.h"

void bindHeightmapSelector(py::module_& m) {
    using S = HeightmapSelector;
    py::class_<S, Component, std::shared_ptr<S>>(m, "HeightmapSelector")
        .def(py::init([](std::shared_ptr<Window> w, std::shared_ptr<Heightmap> terrain) {
            return std::make_shared<S>(std::move(w), std::move(terrain));
        }))
        .def(py::init<std::shared_ptr<Window>, std::shared_ptr<Heightmap>, glm::ivec2>())
        .def_readwrite("autoUpdatePointedPos", &S::autoUpdatePointedPos)
        .def_property(
            "pointedPos", [](const S& s) { return s.getPointedPos(); }, [](S& s, glm::vec2 p) { s.setPointedPos(p); })
        .def("getHeights", [](S& s) { return s.getHeights(); })
        .def("setHeights", [](S& s, std::vector<float> h) { s.setHeights(std::move(h)); })
        .def_property(
            "color", [](const S& s) { return s.getColor(); }, [](S& s, const Color& c) { s.setColor(c); })
        .def("setPointedColor", [](S& s, const Color& c) { s.setPointedColor(c); })
        .def_property(
            "size", [](const S& s) { return s.getSize(); }, [](S& s, glm::ivec2 n) { s.setSize(n); });
}
