// Python classes TestManagedElement and TestManager.
#include "core/bind_numbers.h"

#include "core/TestFixtures.h"
#include "core/registration.h"

// Registers TestManagedElement as a Python subclass of ManagedElement, held by std::shared_ptr;
// pybind11 needs ManagedElement registered before this call.
void bindTestManagedElement(py::module_& m) {
    py::class_<TestManagedElement, ManagedElement, std::shared_ptr<TestManagedElement>>(
        m, "TestManagedElement", "An element with no behaviour, to try the managers' element handling without a window.")
        .def(py::init<std::shared_ptr<ManagerBase>>(),
             "An element of the manager arg0 (a Manager or None), not listed by it unless made by its create().");
}

// Same pattern for TestManager: pybind11 needs ManagerBase registered before this call, and its
// only constructor takes no arguments.
void bindTestManager(py::module_& m) {
    py::class_<TestManager, ManagerBase, std::shared_ptr<TestManager>>(
        m, "TestManager", "A manager of TestManagedElement with no behaviour, to try the element handling without a window.")
        .def(py::init<>(), "An empty manager.");
}
