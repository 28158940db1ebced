// Python class UnitManager.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "units/UnitManager.h"

void bindUnitManager(py::module_& m) {
    py::class_<UnitManager, Component, ManagerBase, std::shared_ptr<UnitManager>>(m, "UnitManager")
        .def(py::init<std::shared_ptr<Window>, std::shared_ptr<Heightmap>>())
        .def("getVisibleUnits",
             [](UnitManager& self, glm::vec2 p, int32_t type, float radius) {
                 return unitList(self.getVisibleUnits(p, type, radius));
             })
        .def("getVisibleTypes", &UnitManager::getVisibleTypes)
        .def("setVisibleTypes", &UnitManager::setVisibleTypes)
        .def_property("heightmap", [](const UnitManager& self) { return self.heightmap; }, &UnitManager::setHeightmap)
        .def_readwrite("baseUnitSizeFactor", &UnitManager::baseUnitSizeFactor)
        .def_readwrite("unitsCanWrapAroundWorld", &UnitManager::unitsCanWrapAroundWorld);
}
