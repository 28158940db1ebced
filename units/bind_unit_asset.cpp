#include <pybind11/stl.h>

#include "core/registration.h"
#include "units/UnitAsset.h"

void bindUnitAsset(py::module_& m) {
    py::class_<UnitAsset, std::shared_ptr<UnitAsset>>(m, "UnitAsset")
        .def(py::init<>())
        .def(py::init<const Color&, const glm::ivec2&>())
        .def(py::init<const std::string&>())
        .def(py::init<std::vector<std::string>>())
        .def("isLoaded", &UnitAsset::isLoaded)
        .def("load", &UnitAsset::load)
        .def("textureExists", &UnitAsset::textureExists)
        .def_property(
            "assetPaths", [](const UnitAsset& a) { return a.assetPaths; },
            [](UnitAsset& a, std::vector<std::string> paths) { a.assetPaths = std::move(paths); })
        .def_readwrite("unitID", &UnitAsset::unitID);
}
