#pragma once
// Refusal of instances made with `Class.__new__(Class)` and never initialised: they hold no native
// object, and pybind11 would hand the engine raw, unconstructed memory for them.
#include "core/bind_numbers.h"

namespace py = pybind11;

// Makes pybind11's common base refuse, with TypeError, an instance of a class that has no bound
// class among its bases (the base itself, as pickle's protocols 0 and 1 ask for): its allocator
// would throw a C++ exception through the interpreter. Classes copy the allocator when they are
// made, so call before the first class is registered.
void guardInstanceBaseAllocation();

// Guards every class and function `m` defines: a call given an uninitialised instance (as self,
// argument, keyword, property value, or inside a container) raises TypeError, and so do its
// attributes and type slots. Call once, after every class is registered.
void refuseUninitialisedInstances(py::module_& m);
