#include <pybind11/stl.h>

#include "core/registration.h"
#include "units/UnitAsset.h"

void bindUnitAsset(py::module_& m) {
    py::class_<UnitAsset, std::shared_ptr<UnitAsset>>(
        m, "UnitAsset",
        "Sprites shared by units: one texture layer per path (an image, an image with a sprite-sheet file beside it, "
        "or an SLP file), or a plain-colour rectangle; loaded by the first unit made with it.")
        .def(py::init<>(), "An asset without paths.")
        .def(py::init<const Color&, const glm::ivec2&>(),
             "A plain rectangle of the colour arg0 and arg1 pixels (iVec2: width, height).")
        .def(py::init<const std::string&>(), "An asset of one layer from the file path arg0.")
        .def(py::init<std::vector<std::string>>(), "An asset of one layer per file path in the list arg0.")
        .def("isLoaded", &UnitAsset::isLoaded, "True when a texture with one layer per path is loaded.")
        .def("load", &UnitAsset::load,
             "Loads (again) every layer from its path (needs a window); raises RuntimeError or ValueError for files "
             "that cannot be read.")
        .def("textureExists", &UnitAsset::textureExists,
             "True when the asset is loaded and layer arg0 exists with a non-empty path.")
        .def_property(
            "assetPaths", [](const UnitAsset& a) { return a.assetPaths; },
            [](UnitAsset& a, std::vector<std::string> paths) { a.assetPaths = std::move(paths); },
            "The file paths, one per layer; setting them loads nothing until load().")
        .def_readwrite("unitID", &UnitAsset::unitID, "A free number for the game (-1); the engine never reads it.");
}
