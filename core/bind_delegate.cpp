// Python class Delegate.
#include <pybind11/pybind11.h>

#include "core/Collectable.h"
#include "core/Delegate.h"
#include "core/registration.h"

void bindDelegate(py::module_& m) {
    py::class_<Delegate, std::shared_ptr<Delegate>>(m, "Delegate", collectable::typeSetup<Delegate>())
        .def(py::init<>())
        .def("bind", [](Delegate& self, const py::function& callable) { self.bind(callable); })
        .def("unbind", [](Delegate& self, const py::function& callable) { self.unbind(callable); })
        .def("unbindAll", &Delegate::unbindAll)
        .def("broadcast", [](Delegate& self, const py::args& args) { self.broadcast(args); });
}
