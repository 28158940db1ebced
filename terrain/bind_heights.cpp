/*
 * Describes and rejects nested heights: nestedShape names a 2-D array or a list of rows for the
 * Heights caster to store, and flat returns the loaded values or throws a TypeError built from
 * that description.
 */
#include "terrain/bind_heights.h"

#include <cstdint>

namespace py = pybind11;

namespace bindheights {

namespace {

// Strings and bytes are sequences too; excluding them keeps a list of strings from counting as
// nested.
bool isSequence(py::handle h) {
    return PySequence_Check(h.ptr()) && !PyUnicode_Check(h.ptr()) && !PyBytes_Check(h.ptr()) &&
           !PyByteArray_Check(h.ptr());
}

} // namespace

std::string nestedShape(py::handle source) {
    // Whatever the argument's own methods raise only means it is no nested sequence.
    try {
        if (py::hasattr(source, "ndim") && py::hasattr(source, "shape")) {
            const py::object ndim = source.attr("ndim");
            // A 1-D array yields empty, so the caster fails with pybind11's own message.
            if (PyLong_Check(ndim.ptr()) && ndim.cast<int64_t>() > 1)
                return "an array of shape " + py::str(py::tuple(source.attr("shape"))).cast<std::string>();
            return {};
        }
        if (!isSequence(source) || PySequence_Size(source.ptr()) < 1) {
            PyErr_Clear();
            return {};
        }
        const py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(source.ptr(), 0));
        if (!first) throw py::error_already_set();
        return isSequence(first) ? "a sequence of sequences" : std::string();
    } catch (const py::error_already_set&) {
        return {};
    }
}

std::vector<float> flat(Heights&& heights, glm::ivec2 nbCells, const char* call) {
    if (heights.nested.empty()) return std::move(heights.values);
    // Computed in 64 bits so the count cannot overflow int; nbCells (4, 4) asks for 25 floats,
    // with vertex (x, y) at x * 5 + y.
    const int64_t nx = int64_t(nbCells.x) + 1, ny = int64_t(nbCells.y) + 1;
    throw py::type_error(std::string(call) + " takes the heights as one flat sequence of (" +
                         std::to_string(nbCells.x) + " + 1) x (" + std::to_string(nbCells.y) + " + 1) = " +
                         std::to_string(nx * ny) + " floats, vertex (x, y) at index x * " + std::to_string(ny) +
                         " + y; got " + heights.nested + ": for an array indexed [x, y] pass heights.ravel()");
}

} // namespace bindheights
