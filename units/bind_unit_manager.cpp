// Python class UnitManager.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "units/UnitManager.h"

// pybind11 needs Component and ManagerBase registered on the module before this runs, or defining
// the class raises. The order in which the bind functions are called therefore matters.
void bindUnitManager(py::module_& m) {
    // Both bases must be held by std::shared_ptr as well, since pybind11 refuses a derived class
    // whose holder differs from its bases' holders. The constructor receives Window and Heightmap
    // as shared_ptr copies.
    py::class_<UnitManager, Component, ManagerBase, std::shared_ptr<UnitManager>>(
        m, "UnitManager",
        "Moves, animates and draws the units on a terrain and answers visibility queries; make units with "
        "units.create(Unit, asset, position).")
        .def(py::init<std::shared_ptr<Window>, std::shared_ptr<Heightmap>>(),
             "The unit manager of the window arg0 on the terrain arg1; normally made by window.create(UnitManager, "
             "terrain).")
        .def("getVisibleUnits",
             [](UnitManager& self, glm::vec2 p, int32_t type, float radius) {
                 // The cell edge is the largest lineOfSight of type arg1, so the 3 x 3 block
                 // around p always reaches at least one edge in each axis direction. It never
                 // reaches beyond two edges along an axis. With lineOfSight 10, a unit 10 away is
                 // always searched and one 30 away never is, whatever the radius. unitList
                 // converts the returned units for Python.
                 return unitList(self.getVisibleUnits(p, type, radius));
             },
             "The units of the types that type arg1 sees (setVisibleTypes) within distance arg2 of the position "
             "arg0 (Vec2), as of the last step. Only the 3 x 3 grid cells around arg0 are searched, the cell edge "
             "being the largest lineOfSight among the units of type arg1, so a larger arg2, infinity included, "
             "finds no farther units; a NaN arg2 finds none. The grids do not see across the map's edge, also with "
             "unitsCanWrapAroundWorld.")
        .def("getVisibleTypes", &UnitManager::getVisibleTypes,
             "The types that units of type arg0 see (empty when never set).")
        .def("setVisibleTypes", &UnitManager::setVisibleTypes,
             "Units of type arg0 see the types in the list arg1; units given type arg0 later get line of sight arg2 "
             "(Unit.lineOfSight: an infinite one sees the whole map, NaN sees nothing).")
        .def_property("heightmap", [](const UnitManager& self) { return self.heightmap; }, &UnitManager::setHeightmap,
                      "The terrain the units stand and walk on.")
        .def_readwrite("baseUnitSizeFactor", &UnitManager::baseUnitSizeFactor,
                       "World units per sprite pixel given to units created from now on (1.0: a 24-pixel sprite "
                       "stands 24 cells tall; try 0.05).")
        .def_readwrite("unitsCanWrapAroundWorld", &UnitManager::unitsCanWrapAroundWorld,
                       "A unit leaving the map reappears on the opposite side (broadcasting onTeleported) instead of "
                       "stopping. Moves wrap, but targets and sight do not: a unit walks to its target along the "
                       "straight line in map coordinates, so a leader across the edge is followed the long way "
                       "round, and a target outside the map is never reached (unless within targetAcceptanceRadius "
                       "of the map): the unit crosses the edge and walks on for ever. The visibility grids do not see "
                       "across the edge.");
}
