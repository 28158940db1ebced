#pragma once
// Dropping the Python references that native objects hold, from code that may run without the
// interpreter lock (destructors of objects that native code releases) or after the interpreter
// has ended (objects still held when the process exits).
#include "core/bind_numbers.h"

#include <vector>

namespace py = pybind11;

// Empties `object`: its reference is dropped under the interpreter lock while the interpreter
// runs, and only forgotten once it has ended (the object went with it).
void releasePython(py::object& object);
// The same for every object of the list, under one lock. The list is emptied before anything is
// dropped: a finaliser that runs meanwhile finds it empty.
void releasePython(std::vector<py::object>& objects);
