#pragma once
// One embedded interpreter per test process, started on first use and never finalised.
#include "core/bind_numbers.h"
#include <pybind11/embed.h>

namespace py = pybind11;

inline void ensurePythonInterpreter() {
    static const bool started = [] {
        py::initialize_interpreter();
        return true;
    }();
    (void)started;
}

// A fresh global namespace for py::exec, with the builtins.
inline py::dict freshPythonScope() {
    ensurePythonInterpreter();
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    return scope;
}
