// Python class UIManager_ and the image functions.
#include <pybind11/pybind11.h>

#include "core/registration.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "maths/bind_vectors.h"
#include "ui/UIManager.h"

void bindUIManager(py::module_& m) {
    py::class_<UIManager, Component, ManagerBase, std::shared_ptr<UIManager>>(m, "UIManager_")
        .def(py::init<std::shared_ptr<Window>>())
        .def("setDefaultFont", &UIManager::setDefaultFont, py::arg("fontPath"), py::arg("sizePx"),
             py::arg("italicPath") = "", py::arg("boldPath") = "")
        .def("markdown",
             [](UIManager& self, const py::str& text) {
                 // The str's own UTF-8 bytes, which stay put while it lives: the same str from frame
                 // to frame keeps its hovered link.
                 Py_ssize_t size = 0;
                 const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
                 if (bytes == nullptr) throw py::error_already_set();
                 self.markdown(std::string_view(bytes, static_cast<size_t>(size)));
             })
        .def(
            "setH1Font",
            [](UIManager& self, const std::string& path, float size, bool separator) {
                self.setHeadingFont(1, path, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true)
        .def(
            "setH2Font",
            [](UIManager& self, const std::string& path, float size, bool separator) {
                self.setHeadingFont(2, path, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true)
        .def(
            "setH3Font",
            [](UIManager& self, const std::string& path, float size, bool separator) {
                self.setHeadingFont(3, path, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true);

    const Color white(255, 255, 255, 255);
    const Color clear(0, 0, 0, 0);
    m.def("image", &image, py::arg("texture"), py::arg("size"), py::arg("uv0") = glm::vec2(0.0f, 0.0f),
          py::arg("uv1") = glm::vec2(1.0f, 1.0f), py::arg("tint_col") = white, py::arg("border_col") = clear);
    m.def("image_button", &imageButton, py::arg("texture"), py::arg("size"), py::arg("uv0") = glm::vec2(0.0f, 0.0f),
          py::arg("uv1") = glm::vec2(1.0f, 1.0f), py::arg("frame_padding") = -1, py::arg("bg_col") = clear,
          py::arg("tint_col") = white);
    m.def("image_button_fixed_ratio", &imageButtonFixedRatio, py::arg("texture"), py::arg("size"),
          py::arg("frame_padding") = -1, py::arg("bg_col") = clear, py::arg("tint_col") = white);
}
