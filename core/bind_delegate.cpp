// Python class Delegate.
#include <pybind11/pybind11.h>

#include "core/Collectable.h"
#include "core/Delegate.h"
#include "core/registration.h"

void bindDelegate(py::module_& m) {
    py::class_<Delegate, std::shared_ptr<Delegate>>(
        m, "Delegate", "A list of callables called together, with the same positional arguments, by broadcast().",
        collectable::typeSetup<Delegate>())
        .def(py::init<>(), "An empty delegate.")
        .def("bind", [](Delegate& self, const py::function& callable) { self.bind(callable); },
             "Adds the callable arg0 to the list (ignored once the owning unit or listener is deleted).")
        .def("unbind", [](Delegate& self, const py::function& callable) { self.unbind(callable); },
             "Removes every entry equal to the callable arg0.")
        .def("unbindAll", &Delegate::unbindAll, "Removes every callable.")
        .def("broadcast", [](Delegate& self, const py::args& args) { self.broadcast(args); },
             "Calls every bound callable with these positional arguments; a callable that does not accept them "
             "raises TypeError naming it.");
}
