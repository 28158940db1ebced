// Python class UnitSelector.
#include "core/bind_numbers.h"
#include <pybind11/functional.h>
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/Window.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

// Component must already be registered on the module, because pybind11 requires a base to be
// registered before any class derived from it.
void bindUnitSelector(py::module_& m) {
    using S = UnitSelector;
    // Kept as a named variable because the definitions are split across separate statements, one
    // of them inside a scope of its own.
    py::class_<S, Component, std::shared_ptr<S>> cls(
        m, "UnitSelector",
        "Selects units by screen rectangle or point (only units with canBeSelected), shows gauges, outlines and "
        "texts of the selection, and orders it around.");
    // The shared_ptr arguments are copies made from the Python holders. Moving them into
    // make_shared hands those copies on without another reference-count increment and decrement.
    cls.def(py::init([](std::shared_ptr<Window> w, std::shared_ptr<UnitManager> units) {
            return std::make_shared<S>(std::move(w), std::move(units));
        }), "The selector of the window arg0 over the units of arg1; normally made by window.create(UnitSelector, units).");
    {
        // Confined to this block, so it exists only while getSelectableUnit is being defined; that
        // is the one method here whose docstring starts with its own signature line.
        const bindsig::Written written;
        // The signature line in the docstring is written by hand. Any change to the method's
        // parameters or return type must be copied into it to keep what Python shows correct.
        cls.def("getSelectableUnit", &S::getSelectableUnit,
                "getSelectableUnit(self: quarnengine.UnitSelector, arg0: quarnengine.iVec2, arg1: float) -> "
                "Optional[quarnengine.Unit]\n\n"
                "The selectable unit nearest on screen to the pixel arg0 (iVec2), within arg1 pixels of its rectangle, "
                "or None.");
    }
    // The lambda picks the two-argument form of the overloaded select. pybind11 tries overloads in
    // the order they are defined, so a two-argument call lands here and a call with a filter falls
    // through to the next definition.
    cls.def("select", [](S& s, glm::ivec4 rect, bool add) { s.select(rect, add); },
             "Selects the selectable units whose screen rectangle meets arg0 (iVec4 x, y, width, height in pixels), "
             "adding to the selection if arg1.")
        .def("select",
             [](S& s, glm::ivec4 rect, bool add, const bindsig::Predicate<Unit>& predicate) {
                 // None gives an empty test: refused before the selection changes.
                 const S::Filter filter = predicate.test();
                 // Without this check, select would receive an empty std::function. Calling one
                 // throws std::bad_function_call rather than giving the caller a Python TypeError.
                 if (!filter) throw py::type_error("select: the filter must be a callable taking a Unit, not None");
                 s.select(rect, add, filter);
             },
             "Selects in the rectangle arg0 (adding if arg1) only the units for which arg2(unit) is true, its answer "
             "taken by its truth as Python's filter() takes it; TypeError for None.")
        .def("clearSelection", &S::clearSelection, "Empties the selection.")
        .def("isSelectionEmpty", &S::isSelectionEmpty, "True when no living unit is selected.")
        .def("addToSelection", &S::addToSelection, "Appends the unit arg0 to the selection.")
        .def("removeFromSelection", &S::removeFromSelection, "Removes the unit arg0 from the selection.")
        .def("deleteOneInSelection", &S::deleteOneInSelection, "Deletes the first selected unit from the world.")
        .def("goBackToSelection",
             [](S& s, HeightmapCamera* camera) {
                 // pybind11 passes None to a raw pointer parameter as a null pointer. This check
                 // is what keeps a null camera from being dereferenced on the next line.
                 if (!camera) throw py::value_error("Invalid HeightmapCamera object");
                 s.goBackToSelection(*camera);
             },
             "Aims the camera arg0 at the mean position of the selection; ValueError for None.")
        .def("moveSelection", &S::moveSelection,
             "Gives every selected unit the target arg0 (Vec2 grid position), the same for all; it sets targets "
             "only: a unit walks at its own speed, and one whose speed is 0 (as a new unit's is) stays where it is.")
        .def_property_readonly("selection", [](S& s) { return unitList(s.getSelection()); },
                               "A new list of the selected units, in the order they were added.")
        .def_readwrite("selectionRectangle", &S::selectionRectangle,
                       "Rectangle (iVec4 x, y, width, height in pixels) drawn while displaySelectionRectangle is set; "
                       "a view writing through.")
        .def_readwrite("gaugeSize", &S::gaugeSize,
                       "Size in pixels (iVec2) of the gauges over selected units (20, 4); a view writing through.")
        .def_readwrite("displaySelectionRectangle", &S::displaySelectionRectangle,
                       "Draws selectionRectangle as a white outline.")
        .def_readwrite("displayUnitSelectionHitboxes", &S::displayUnitSelectionHitboxes,
                       "Draws the screen rectangles of the selected units.");
}
