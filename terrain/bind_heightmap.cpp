// Python class Heightmap.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/bind_path.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "engine/ut.h"
#include "terrain/Heightmap.h"
#include "terrain/bind_heights.h"

namespace {

// A terrain's lists and buffers are allocated in many places: a failure names the terrain.
template <typename F>
decltype(auto) terrainOfCells(glm::ivec2 cells, F&& f) {
    // The label is built lazily in a lambda, so text is only made when an out-of-memory error is
    // being named. decltype(auto) passes the wrapped call's result back unchanged.
    return ut::namingOutOfMemory([&] { return ut::sizedText("a terrain", cells.x, cells.y, "cells"); },
                                 std::forward<F>(f));
}

// Sizes the list once and fills it by index, converting each packed Rgba into a Color object.
py::list colorList(const std::vector<HeightmapGrid::Rgba>& colors) {
    py::list out(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) out[i] = py::cast(Heightmap::toColor(colors[i]));
    return out;
}

} // namespace

// Heightmap gets Component as its Python base and a shared_ptr holder, so Python and C++ share
// ownership. The three constructors differ only in what they take after the window and size.
void bindHeightmap(py::module_& m) {
    using H = Heightmap;
    // The docstring fixes the x-major layout that every list method below follows. With ny = 2,
    // for example, vertex (1, 0) is at 3 and cell (1, 0) is at 2.
    py::class_<H, Component, std::shared_ptr<H>> cls(
        m, "Heightmap",
        "The terrain: a grid of cells whose corner vertices carry heights and colours and whose cells carry texture "
        "ids and navigability; lists are indexed x * (ny + 1) + y for vertices, x * ny + y for cells.");
    cls.def(py::init([](std::shared_ptr<Window> w, glm::ivec2 n) {
                // If building the flat terrain runs out of memory, the error is renamed after the
                // requested cell count.
                return terrainOfCells(n, [&] { return std::make_shared<H>(std::move(w), n); });
            }),
            "A flat terrain of the window arg0 with arg1 cells (iVec2); normally made by window.create(Heightmap, ...).")
        .def(py::init([](std::shared_ptr<Window> w, glm::ivec2 n, bindheights::Heights heights) {
                 return terrainOfCells(n, [&] {
                     // flat converts and checks the heights against n before the terrain is
                     // allocated. The "Heightmap()" string names the caller in its errors.
                     return std::make_shared<H>(std::move(w), n, bindheights::flat(std::move(heights), n, "Heightmap()"));
                 });
             }),
             "A terrain of the window arg0 with arg1 cells and the vertex heights arg2, one flat sequence of "
             "(nx + 1) * (ny + 1) floats, vertex (x, y) at x * (ny + 1) + y (a 2-D array indexed [x, y]: pass its "
             "ravel()); IndexError for another count, TypeError for a 2-D array or a list of rows, ValueError for a "
             "height that is NaN or infinite.")
        .def(py::init([](std::shared_ptr<Window> w, glm::ivec2 n, bindheights::Heights heights, std::vector<int32_t> ids) {
                 return terrainOfCells(n, [&] {
                     // Same as the constructor above. The ids are handed to the Heightmap
                     // constructor as they come.
                     return std::make_shared<H>(std::move(w), n, bindheights::flat(std::move(heights), n, "Heightmap()"),
                                                std::move(ids));
                 });
             }),
             "A terrain of the window arg0 with arg1 cells, vertex heights arg2 (flat, as above) and cell texture ids "
             "arg3 (nx * ny ints, -1 for none); IndexError for wrong counts, TypeError for nested heights, ValueError "
             "for a height that is NaN or infinite.")
        .def("loadTexture", [](H& h, const bindpath::Path& path) { return h.loadTexture(bindpath::bytesOf(path, "path")); },
             "Loads the image file arg0 once and returns its texture id for setTextureID(s); RuntimeError if it "
             "cannot be read, is wider or taller than the texture limit or declares more than its bytes can hold, "
             "adding no texture; ValueError for a NUL in the path, and for a file that a Texture does not take "
             "(see Texture).")
        .def_readwrite("wireframe", &H::wireframe, "Draws the terrain as lines instead of filled triangles.")
        .def_property_readonly("maxCoord", [](const H& h) { return h.maxCoord(); },
                               "The number of cells as a Vec2; positions on the terrain lie in [0, maxCoord).")
        .def("isOutsideBounds", [](const H& h, glm::vec2 p) { return h.isOutsideBounds(p); },
             "True when the position arg0 (Vec2) lies outside the cells; also for the far point that "
             "Camera.screenToWorldPos gives on the sky, unless the terrain reaches 1000 units from the eye.")
        .def("getNavigation",
             [](const H& h) {
                 // The bits of std::vector<bool> are turned into Python bools one by one. The list
                 // is returned as ListOf<bool>, the same wrapper that getColors uses.
                 const std::vector<bool>& nav = h.getNavigation();
                 py::list out(nav.size());
                 for (std::size_t i = 0; i < nav.size(); ++i) out[i] = py::bool_(nav[i]);
                 return bindsig::ListOf<bool>(std::move(out));
             },
             "A list of bools, one per cell, True where units may walk.")
        .def("setNavigation", [](H& h, std::vector<bool> nav) { h.setNavigation(std::move(nav)); },
             "Sets where units may walk from arg0, one bool per cell; IndexError for another count.")
        .def("getIsNavigable", [](const H& h, glm::vec2 p) { return h.getIsNavigable(p); },
             "Whether units may walk on the cell at position arg0 (Vec2); False outside.")
        .def("setIsNavigable", [](H& h, glm::ivec2 c, bool v) { h.setIsNavigable(c, v); },
             "Sets whether units may walk on the cell arg0 (iVec2) to arg1; ignored outside.")
        .def("getHeights", [](const H& h) { return h.getHeights(); }, "A copy of the vertex heights.")
        .def("setHeights",
             [](H& h, bindheights::Heights v) {
                 // Flattens the list against the current cell count, so a list shaped for another
                 // size is refused before setHeights runs.
                 h.setHeights(bindheights::flat(std::move(v), h.getNbCells(), "Heightmap.setHeights"));
             },
             "Replaces the vertex heights with arg0, one flat sequence of one float per vertex, vertex (x, y) at "
             "x * (ny + 1) + y, as getHeights gives them (a 2-D array indexed [x, y]: pass its ravel(); a nested "
             "one raises TypeError); IndexError for another count. Heights are "
             "finite: a NaN or infinite one (or one beyond the float range, 3.4e38) raises ValueError naming its index "
             "and changes nothing, since it would leave a hole in the ground, hide the units on its cells and let "
             "picking see through.")
        .def("getHeight", [](const H& h, glm::vec2 p) { return h.getHeight(p); },
             "The ground height at position arg0 (Vec2), interpolated within its cell; 0 outside.")
        .def("setHeight", [](H& h, glm::ivec2 v, float z) { h.setHeight(v, z); },
             "Sets the height of the vertex arg0 (iVec2) to arg1; ignored outside. ValueError for a NaN or infinite "
             "height (see setHeights), outside too.")
        .def("getTextureIDs", [](const H& h) { return h.getTextureIDs(); }, "A copy of the cells' texture ids.")
        .def("setTextureIDs", [](H& h, std::vector<int32_t> ids) { h.setTextureIDs(std::move(ids)); },
             "Replaces the cells' texture ids with arg0 (-1 for none); IndexError for another count.")
        .def("getTextureID", [](const H& h, glm::vec2 p) { return h.getTextureID(p); },
             "The texture id of the cell at position arg0 (Vec2); 0 outside.")
        .def("setTextureID", [](H& h, glm::ivec2 c, int32_t id) { h.setTextureID(c, id); },
             "Sets the texture id of the cell arg0 (iVec2) to arg1 (-1 for none); ignored outside.")
        .def("getColors", [](const H& h) { return bindsig::ListOf<Color>(colorList(h.getColors())); },
             "A list of the vertex colours (Color).")
        .def("setColors",
             [](H& h, const std::vector<Color>& colors) {
                 // Every Color is converted before setColors is called, so a wrong count is
                 // reported by setColors only after the conversion. reserve avoids regrowing the
                 // vector during the loop.
                 std::vector<HeightmapGrid::Rgba> rgba;
                 rgba.reserve(colors.size());
                 for (const Color& c : colors) rgba.push_back(Heightmap::toRgba(c));
                 h.setColors(std::move(rgba));
             },
             "Replaces the vertex colours with arg0, one Color per vertex; IndexError for another count.")
        .def("getColor", [](const H& h, glm::vec2 p) { return Heightmap::toColor(h.getColor(p)); },
             "The colour of the first corner vertex of the cell at position arg0 (Vec2); (0, 0, 0, 0) outside.")
        .def("setColor", [](H& h, glm::ivec2 v, const Color& c) { h.setColor(v, Heightmap::toRgba(c)); },
             "Sets the colour of the vertex arg0 (iVec2) to arg1; ignored outside.");
    {
        // The guard covers only the two getTexture definitions in this block. Their docstrings
        // spell out the overloaded signature text themselves.
        const bindsig::Written written;
        // pybind11 tries overloads in the order they are defined, so an int argument is matched by
        // the id lookup before the position overload is tried.
        cls.def("getTexture", [](const H& h, int index) { return h.getTexture(index); },
                "getTexture(*args, **kwargs)\nOverloaded function.\n\n"
                "1. getTexture(self: quarnengine.Heightmap, arg0: int) -> Optional[quarnengine.Texture]\n\n"
                "The texture with id arg0, or None when there is none.\n")
            .def("getTexture", [](const H& h, glm::vec2 p) { return h.getTexture(p); },
                 "2. getTexture(self: quarnengine.Heightmap, arg0: quarnengine.Vec2) -> "
                 "Optional[quarnengine.Texture]\n\n"
                 "The texture of the cell at position arg0, or None when it has none.\n");
    }
    // The out-of-memory error is named after the new cell count. In the ivec4 overload, z and w
    // serve as that count.
    cls.def("resize", [](H& h, glm::ivec2 n) { terrainOfCells(n, [&] { h.resize(n); }); },
            "Resizes to arg0 cells (iVec2) at the far sides; what still fits keeps its values, new cells get the defaults. "
            "A resize that raises (MemoryError when the new map does not fit in memory) leaves the terrain as it was.")
        .def("resize", [](H& h, glm::ivec4 r) { terrainOfCells(glm::ivec2(r.z, r.w), [&] { h.resize(r); }); },
             "Keeps the part of the grid from vertex (x, y) with (z, w) cells, arg0 an iVec4; new cells get the defaults. "
             "A resize that raises leaves the terrain as it was.")
        .def("getVertexNormal", [](const H& h, glm::ivec2 v) { return h.getVertexNormal(v); },
             "The normal (Vec3) at the vertex arg0 (iVec2); (0, 0, 1) outside.")
        .def("getCellNormal", [](const H& h, glm::vec2 p) { return h.getCellNormal(p); },
             "The normal (Vec3) of the cell at position arg0 (Vec2); (0, 0, 1) outside.")
        .def("getNbCells", [](const H& h) { return h.getNbCells(); }, "The number of cells (iVec2).")
        .def("getNbVertices", [](const H& h) { return h.getNbVertices(); }, "The number of vertices, cells + 1 (iVec2).")
        .def_property(
            "originOffset", [](const H& h) { return h.originOffset; }, [](H& h, glm::vec3 v) { h.originOffset = v; },
            "World offset (Vec3) at which the grid is drawn.")
        .def_readwrite("noNormalInShader", &H::noNormalInShader, "Draws without lighting from the normals.")
        .def_property(
            "smoothNormals", [](const H& h) { return h.getSmoothNormals(); },
            [](H& h, bool v) { h.setSmoothNormals(v); }, "Lights with per-vertex (smooth) rather than per-cell normals.")
        .def_property(
            "smoothColors", [](const H& h) { return h.getSmoothColors(); }, [](H& h, bool v) { h.setSmoothColors(v); },
            "Blends vertex colours across cells rather than filling each cell with one colour.");
}
