// Python classes ManagedElement and Component.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/Component.h"
#include "core/ManagedElement.h"
#include "core/Manager.h"
#include "core/registration.h"
#include "engine/Window.h"

void bindManagedElement(py::module_& m) {
    py::class_<ManagedElement, std::shared_ptr<ManagedElement>>(m, "ManagedElement")
        .def("delete", &ManagedElement::deleteElement)
        .def("isDeleted", &ManagedElement::isDeleted)
        .def_property_readonly("window", &ManagedElement::getWindow)
        .def_property_readonly("manager", &ManagedElement::getManager);
}

void bindComponent(py::module_& m) {
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component");
}
