// Python classes UIElement and InGameText.
#include <pybind11/pybind11.h>

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/InGameText.h"
#include "ui/UIElement.h"
#include "ui/UIManager.h"

void bindUIElement(py::module_& m) {
    py::class_<UIElement, PyUIElement, ManagedElement, std::shared_ptr<UIElement>>(m, "UIElement")
        .def(py::init<std::shared_ptr<UIManager>>())
        .def_property_readonly("id", [](const UIElement& self) { return self.id; })
        .def_readwrite("enabled", &UIElement::enabled)
        .def_property(
            "position", [](const UIElement& self) { return self.position; },
            [](UIElement& self, glm::vec2 value) { self.position = value; })
        .def_property(
            "pivot", [](const UIElement& self) { return self.pivot; },
            [](UIElement& self, glm::vec2 value) { self.pivot = value; });
}

void bindInGameText(py::module_& m) {
    py::class_<InGameText, UIElement, std::shared_ptr<InGameText>>(m, "InGameText")
        .def(py::init<std::shared_ptr<UIManager>>());
}
