// Python classes TestManagedElement and TestManager.
#include <pybind11/pybind11.h>

#include "core/TestFixtures.h"
#include "core/registration.h"

void bindTestManagedElement(py::module_& m) {
    py::class_<TestManagedElement, ManagedElement, std::shared_ptr<TestManagedElement>>(m, "TestManagedElement")
        .def(py::init<std::shared_ptr<ManagerBase>>());
}

void bindTestManager(py::module_& m) {
    py::class_<TestManager, ManagerBase, std::shared_ptr<TestManager>>(m, "TestManager")
        .def(py::init<>());
}
