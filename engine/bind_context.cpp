// Python class Context: the engine's scope object, owned by its Python object alone.
#include <pybind11/pybind11.h>

#include "core/registration.h"
#include "engine/Context.h"

void bindContext(py::module_& m) {
    py::class_<Context>(m, "Context")
        .def(py::init<>())
        .def_static("getDisplayRect", &Context::getDisplayRect, py::arg("index") = 0);
}
