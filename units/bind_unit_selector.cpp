// Python class UnitSelector.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Window.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

void bindUnitSelector(py::module_& m) {
    using S = UnitSelector;
    py::class_<S, Component, std::shared_ptr<S>>(m, "UnitSelector")
        .def(py::init([](std::shared_ptr<Window> w, std::shared_ptr<UnitManager> units) {
            return std::make_shared<S>(std::move(w), std::move(units));
        }))
        .def("getSelectableUnit", &S::getSelectableUnit)
        .def("select", [](S& s, glm::ivec4 rect, bool add) { s.select(rect, add); })
        .def("select",
             [](S& s, glm::ivec4 rect, bool add, const S::Filter& filter) {
                 // None converts to an empty function: refused before the selection changes.
                 if (!filter) throw py::type_error("select: the filter must be a callable taking a Unit, not None");
                 s.select(rect, add, filter);
             })
        .def("clearSelection", &S::clearSelection)
        .def("isSelectionEmpty", &S::isSelectionEmpty)
        .def("addToSelection", &S::addToSelection)
        .def("removeFromSelection", &S::removeFromSelection)
        .def("deleteOneInSelection", &S::deleteOneInSelection)
        .def("goBackToSelection",
             [](S& s, HeightmapCamera* camera) {
                 if (!camera) throw py::value_error("Invalid HeightmapCamera object");
                 s.goBackToSelection(*camera);
             })
        .def("moveSelection", &S::moveSelection)
        .def_property_readonly("selection", [](S& s) { return unitList(s.getSelection()); })
        .def_readwrite("selectionRectangle", &S::selectionRectangle)
        .def_readwrite("gaugeSize", &S::gaugeSize)
        .def_readwrite("displaySelectionRectangle", &S::displaySelectionRectangle)
        .def_readwrite("displayUnitSelectionHitboxes", &S::displayUnitSelectionHitboxes);
}
