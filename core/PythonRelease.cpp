/*
 * Moves references into locals that are destroyed under the lock, so the caller's object or list
 * is already empty by then; once the interpreter has ended, release() forgets them without a
 * decref.
 */
#include "core/PythonRelease.h"

#include <utility>

void releasePython(py::object& object) {
    if (!object) return;
    if (!Py_IsInitialized()) {
        object.release();
        return;
    }
    py::gil_scoped_acquire gil;
    py::object released = std::move(object);
    object = py::object();
}

void releasePython(std::vector<py::object>& objects) {
    if (objects.empty()) return;
    if (!Py_IsInitialized()) {
        for (py::object& object : objects) object.release();
        objects.clear();
        return;
    }
    py::gil_scoped_acquire gil;
    std::vector<py::object> released;
    released.swap(objects);
}
