#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Texture.h"

void bindTexture(py::module_& m) {
    py::class_<Texture, std::shared_ptr<Texture>>(m, "Texture")
        .def(py::init<>())
        .def(py::init<const std::string&>())
        .def_property_readonly("filePath", &Texture::getFilePath);
}
