#pragma once
// pybind11's list conversion with a sequence's __len__ checked against its items. Every file takes
// the STL conversions from here, never from <pybind11/stl.h> itself, so that a vector parameter has
// one conversion in the whole module (the build refuses a file that includes stl.h directly).
//
// pybind11 reserves what __len__ says (2**62 gave "vector::reserve") and reads the items by index up
// to it (a __len__ that says more gave the sequence's own IndexError, often without text; one that
// says less cut the list short). Here the items come from the iterator and must be as many as
// __len__ said; what the sequence's own methods raise propagates.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace quarnsequences {

namespace py = pybind11;

// A ValueError naming the sequence's type, the length its __len__ gave and `what` is wrong with it.
[[noreturn]] inline void lengthError(py::handle src, const std::string& length, const std::string& what) {
    throw py::value_error("the __len__ of a " + std::string(Py_TYPE(src.ptr())->tp_name) + " gave " + length +
                          ", " + what);
}

// The length that the sequence's __len__ gives, at most `maxItems`; what __len__ raises propagates,
// and a result that is no length (negative, or above maxItems) is a ValueError naming it.
inline std::size_t declaredLength(py::handle src, std::size_t maxItems, const char* container) {
    if (PyList_CheckExact(src.ptr())) return std::size_t(PyList_GET_SIZE(src.ptr()));
    if (PyTuple_CheckExact(src.ptr())) return std::size_t(PyTuple_GET_SIZE(src.ptr()));
    const PyTypeObject* type = Py_TYPE(src.ptr());
    const bool sized = (type->tp_as_sequence && type->tp_as_sequence->sq_length) ||
                       (type->tp_as_mapping && type->tp_as_mapping->mp_length);
    if (!sized && PySequence_Size(src.ptr()) < 0) throw py::error_already_set();  // len()'s own TypeError
    // The type's __len__ is called here once, as len() would, so that its answer is seen whole.
    const py::object method = py::reinterpret_steal<py::object>(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(src.ptr())), "__len__"));
    if (!method) throw py::error_already_set();
    const py::object answer = method(src);
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(answer.ptr()));
    if (!index) throw py::error_already_set();
    const std::string text = py::str(index).cast<std::string>();
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow < 0 || (!overflow && n < 0)) lengthError(src, text, "which is no length");
    if (overflow > 0 || (unsigned long long)n > maxItems)
        lengthError(src, text, std::string("more items than a ") + container + " can hold");
    return std::size_t(n);
}

// Hands each item of the sequence `src` to `take` (which returns false to refuse it), after `start`
// took the length (false refuses it). False when `start` or `take` refused; a ValueError when the
// items are not as many as the __len__ said.
template <typename Start, typename Take>
bool forEachItem(py::handle src, std::size_t maxItems, const char* container, Start&& start, Take&& take) {
    const std::size_t declared = declaredLength(src, maxItems, container);
    if (!start(declared)) return false;
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(src.ptr()));
    if (!iterator) throw py::error_already_set();
    std::size_t count = 0;
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        const py::object item = py::reinterpret_steal<py::object>(next);
        if (count == declared)
            lengthError(src, std::to_string(declared), "but iterating it gave more items");
        ++count;
        if (!take(item)) return false;
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    if (count != declared)
        lengthError(src, std::to_string(declared), "but iterating it gave " + std::to_string(count) + " items");
    return true;
}

// True when pybind11's list conversion would read `src` as a sequence at all.
inline bool isListArgument(py::handle src) {
    return py::isinstance<py::sequence>(src) && !py::isinstance<py::bytes>(src) && !py::isinstance<py::str>(src);
}

} // namespace quarnsequences

namespace pybind11::detail {

// A std::vector as pybind11's list conversion reads one, with its length checked. More specialized
// than stl.h's, for every vector of the default allocator.
template <typename Value>
struct checked_list_caster : list_caster<std::vector<Value>, Value> {
    bool load(handle src, bool convert) {
        if (!quarnsequences::isListArgument(src)) return false;
        auto& out = this->value;
        out.clear();
        // A length that is a lie costs no more than a bounded reservation.
        constexpr std::size_t reserveAtMost = std::size_t(1) << 20;
        return quarnsequences::forEachItem(
            src, out.max_size(), "list", [&](std::size_t n) {
                out.reserve(std::min(n, reserveAtMost));
                return true;
            },
            [&](handle item) {
                make_caster<Value> conv;
                if (!conv.load(item, convert)) return false;
                out.push_back(cast_op<Value&&>(std::move(conv)));
                return true;
            });
    }
};

template <typename Value>
struct type_caster<std::vector<Value, std::allocator<Value>>> : checked_list_caster<Value> {};

} // namespace pybind11::detail
