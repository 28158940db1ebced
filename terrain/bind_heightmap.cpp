// Python class Heightmap.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"

namespace {

py::list colorList(const std::vector<HeightmapGrid::Rgba>& colors) {
    py::list out(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) out[i] = py::cast(Heightmap::toColor(colors[i]));
    return out;
}

} // namespace

void bindHeightmap(py::module_& m) {
    using H = Heightmap;
    py::class_<H, Component, std::shared_ptr<H>>(m, "Heightmap")
        .def(py::init<std::shared_ptr<Window>, glm::ivec2>())
        .def(py::init<std::shared_ptr<Window>, glm::ivec2, std::vector<float>>())
        .def(py::init<std::shared_ptr<Window>, glm::ivec2, std::vector<float>, std::vector<int32_t>>())
        .def("loadTexture", &H::loadTexture)
        .def_readwrite("wireframe", &H::wireframe)
        .def_property_readonly("maxCoord", [](const H& h) { return h.maxCoord(); })
        .def("isOutsideBounds", [](const H& h, glm::vec2 p) { return h.isOutsideBounds(p); })
        .def("getNavigation",
             [](const H& h) {
                 const std::vector<bool>& nav = h.getNavigation();
                 py::list out(nav.size());
                 for (std::size_t i = 0; i < nav.size(); ++i) out[i] = py::bool_(nav[i]);
                 return out;
             })
        .def("setNavigation", [](H& h, std::vector<bool> nav) { h.setNavigation(std::move(nav)); })
        .def("getIsNavigable", [](const H& h, glm::vec2 p) { return h.getIsNavigable(p); })
        .def("setIsNavigable", [](H& h, glm::ivec2 c, bool v) { h.setIsNavigable(c, v); })
        .def("getHeights", [](const H& h) { return h.getHeights(); })
        .def("setHeights", [](H& h, std::vector<float> v) { h.setHeights(std::move(v)); })
        .def("getHeight", [](const H& h, glm::vec2 p) { return h.getHeight(p); })
        .def("setHeight", [](H& h, glm::ivec2 v, float z) { h.setHeight(v, z); })
        .def("getTextureIDs", [](const H& h) { return h.getTextureIDs(); })
        .def("setTextureIDs", [](H& h, std::vector<int32_t> ids) { h.setTextureIDs(std::move(ids)); })
        .def("getTextureID", [](const H& h, glm::vec2 p) { return h.getTextureID(p); })
        .def("setTextureID", [](H& h, glm::ivec2 c, int32_t id) { h.setTextureID(c, id); })
        .def("getColors", [](const H& h) { return colorList(h.getColors()); })
        .def("setColors",
             [](H& h, const std::vector<Color>& colors) {
                 std::vector<HeightmapGrid::Rgba> rgba;
                 rgba.reserve(colors.size());
                 for (const Color& c : colors) rgba.push_back(Heightmap::toRgba(c));
                 h.setColors(std::move(rgba));
             })
        .def("getColor", [](const H& h, glm::vec2 p) { return Heightmap::toColor(h.getColor(p)); })
        .def("setColor", [](H& h, glm::ivec2 v, const Color& c) { h.setColor(v, Heightmap::toRgba(c)); })
        .def("getTexture", [](const H& h, int index) { return h.getTexture(index); })
        .def("getTexture", [](const H& h, glm::vec2 p) { return h.getTexture(p); })
        .def("resize", [](H& h, glm::ivec2 n) { h.resize(n); })
        .def("resize", [](H& h, glm::ivec4 r) { h.resize(r); })
        .def("getVertexNormal", [](const H& h, glm::ivec2 v) { return h.getVertexNormal(v); })
        .def("getCellNormal", [](const H& h, glm::vec2 p) { return h.getCellNormal(p); })
        .def("getNbCells", [](const H& h) { return h.getNbCells(); })
        .def("getNbVertices", [](const H& h) { return h.getNbVertices(); })
        .def_property(
            "originOffset", [](const H& h) { return h.originOffset; }, [](H& h, glm::vec3 v) { h.originOffset = v; })
        .def_readwrite("noNormalInShader", &H::noNormalInShader)
        .def_property(
            "smoothNormals", [](const H& h) { return h.getSmoothNormals(); },
            [](H& h, bool v) { h.setSmoothNormals(v); })
        .def_property(
            "smoothColors", [](const H& h) { return h.getSmoothColors(); }, [](H& h, bool v) { h.setSmoothColors(v); });
}
