#include <pybind11/stl.h>

#include "core/registration.h"
#include "engine/Texture.h"

void bindTexture(py::module_& m) {
    py::class_<Texture, std::shared_ptr<Texture>>(
        m, "Texture", "An image in GPU memory, drawn by image() and image_button(); needs a window to exist.")
        .def(py::init<>(), "An empty texture.")
        .def(py::init<const std::string&>(),
             "The image file at path arg0; raises RuntimeError without a window or when the file cannot be loaded, "
             "ValueError for a format that is not true colour.")
        .def_property_readonly("filePath", &Texture::getFilePath, "The path the texture was loaded from.");
}
