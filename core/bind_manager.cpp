// Python class Manager, the base of every manager class.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/Collectable.h"
#include "core/Manager.h"
#include "core/registration.h"

void bindManager(py::module_& m) {
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(m, "Manager", collectable::managerTypeSetup())
        .def("create", [](ManagerBase& self, const py::object& type, const py::args& args) {
            return self.create(type, args);
        })
        .def("createAt", [](ManagerBase& self, const py::object& type, int position, const py::args& args) {
            return self.createAt(type, position, args);
        })
        .def("getElements", [](ManagerBase& self, const ManagerBase::Filter& filter) {
            return self.getElements(filter);
        }, py::arg("filter") = py::none());
}
