#pragma once
// Refusal of instances made with `Class.__new__(Class)` and never initialised: they hold no native
// object, and pybind11 would hand the engine raw, unconstructed memory for them.
#include <pybind11/pybind11.h>

namespace py = pybind11;

// Guards every class and function `m` defines: a call given an uninitialised instance (as self,
// argument, keyword, property value, or inside a container) raises TypeError, and so do its
// attributes and type slots. Call once, after every class is registered.
void refuseUninitialisedInstances(py::module_& m);
