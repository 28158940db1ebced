// Python class HeightmapSelector.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/Window.h"
#include "engine/ut.h"
#include "terrain/HeightmapSelector.h"
#include "terrain/bind_heights.h"

// Registers the brush with Component as its Python base and a shared_ptr holder. The two-argument
// constructor falls back on the header's default size of 1 x 1.
void bindHeightmapSelector(py::module_& m) {
    using S = HeightmapSelector;
    py::class_<S, Component, std::shared_ptr<S>>(
        m, "HeightmapSelector",
        "Marks the ground under the mouse with a translucent patch of a few cells and edits the terrain under it "
        "(a brush).")
        .def(py::init([](std::shared_ptr<Window> w, std::shared_ptr<Heightmap> terrain) {
            // A 1 x 1 brush is small, so this constructor does not rename out-of-memory errors the
            // way the sized one does.
            return std::make_shared<S>(std::move(w), std::move(terrain));
        }), "A 1 x 1 cell brush of the window arg0 on the terrain arg1; made by window.create(HeightmapSelector, terrain).")
        .def(py::init([](std::shared_ptr<Window> w, std::shared_ptr<Heightmap> terrain, glm::ivec2 n) {
                 // A negative side is refused by checkedBrushSize with length_error, which
                 // pybind11 raises as ValueError. An allocation failure is named after the
                 // requested size.
                 return ut::namingOutOfMemory([&] { return ut::sizedText("a brush", n.x, n.y, "cells"); },
                                              [&] { return std::make_shared<S>(std::move(w), std::move(terrain), n); });
             }),
             "A brush of arg2 cells (iVec2) of the window arg0 on the terrain arg1.")
        .def_readwrite("autoUpdatePointedPos", &S::autoUpdatePointedPos,
                       "Moves the patch under the mouse every frame (True). The pick follows the ground as drawn, so "
                       "raising the ground under a brush that follows the mouse moves the brush (towards the camera "
                       "on a tilted view) and a stroke that keeps raising creeps: set this False for the stroke, or "
                       "set pointedPos, to keep the brush in place.")
        .def_property(
            "pointedPos", [](const S& s) { return s.getPointedPos(); }, [](S& s, glm::vec2 p) { s.setPointedPos(p); },
            "The grid position (Vec2) at the patch's centre; setting it moves the patch there. It snaps to whole "
            "vertices: each coordinate is truncated toward zero, so setting (3.7, 2.2) reads back (3, 2) and "
            "anything between -1 and 1 gives 0. A brush of size s covers, on each axis, the cells from "
            "p - s // 2 to p - s // 2 + s - 1 (p the pointedPos coordinate), and its heights the vertices from "
            "p - s // 2 to p - s // 2 + s: an even size reaches one cell further below p than above it.")
        .def("getHeights", [](S& s) { return s.getHeights(); },
             "The terrain heights under the patch, (size.x + 1) * (size.y + 1) floats, vertex (i, j) at "
             "i * (size.y + 1) + j. Vertices beyond the terrain's edge give the old values, what the brush held "
             "there before (0 for a new brush, or what setHeights last gave): they are no ground.")
        .def("setHeights",
             [](S& s, bindheights::Heights h) {
                 // Flattens the list against the current size, so its count matches the (x + 1)(y
                 // + 1) vertices of the patch. The method name is passed so errors say where they
                 // came from.
                 s.setHeights(bindheights::flat(std::move(h), s.getSize(), "HeightmapSelector.setHeights"));
             },
             "Writes the heights arg0, one flat sequence of (size.x + 1) * (size.y + 1) floats ordered as getHeights "
             "gives them (TypeError for a 2-D array: pass its ravel()), into the terrain under the patch (vertices "
             "beyond its edge are skipped); ValueError for a NaN or infinite height, before anything is written. Under "
             "a brush that follows the mouse, raised ground moves the brush: see autoUpdatePointedPos.")
        .def_property(
            "color", [](const S& s) { return s.getColor(); }, [](S& s, const Color& c) { s.setColor(c); },
            "The patch's colour (Color), translucent black by default.")
        .def("setPointedColor", [](S& s, const Color& c) { s.setPointedColor(c); },
             "Paints the terrain's vertices under the patch with the colour arg0.")
        .def_property(
            "size", [](const S& s) { return s.getSize(); }, [](S& s, glm::ivec2 n) {
                // setSize builds the new colour list before resizing. An out-of-memory there
                // leaves the brush as it was, and the error is renamed after the requested size.
                ut::namingOutOfMemory([&] { return ut::sizedText("a brush", n.x, n.y, "cells"); },
                                      [&] { s.setSize(n); });
            },
            "The brush size in cells (iVec2); a new size resets color to translucent black, Color(0, 0, 0, 80), "
            "so set the colour after the size; pointedPos is kept. A negative side raises ValueError.");
}
