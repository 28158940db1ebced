// Python class UnitVector: Python's list protocol over a vector of units.
//
// Python code runs inside these methods: a slice bound's __index__, the items of an iterable, the
// finalisers of a unit released by the edit. Each method reads the list's length only once the
// last of the code it starts itself has run, never holds a position across a call into Python,
// and releases what it removed once the list is whole.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

#include "core/bind_numbers.h"
#include <pybind11/operators.h>

#include "core/ListEdit.h"
#include "core/registration.h"
#include "units/Unit.h"

namespace {

using Item = std::shared_ptr<Unit>;

// Python's texts for its list type, naming this one.
constexpr const char* indexOutOfRange = "UnitVector index out of range";
constexpr const char* assignmentOutOfRange = "UnitVector assignment index out of range";

std::size_t position(std::ptrdiff_t i, std::size_t size, const char* message) {
    const auto index = listedit::itemIndex(i, size);
    if (!index) throw py::index_error(message);
    return *index;
}

listedit::Slice resolve(const py::slice& s, const UnitVector& v) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // The bounds' __index__ runs here and may change the list: its length is read afterwards.
    if (PySlice_Unpack(s.ptr(), &start, &stop, &step) < 0) throw py::error_already_set();
    const Py_ssize_t length = PySlice_AdjustIndices(static_cast<Py_ssize_t>(v.size()), &start, &stop, step);
    return {start, step, static_cast<std::size_t>(length)};
}

// Every item of the iterable, converted before the list changes at all.
UnitVector itemsOf(const py::iterable& items) {
    UnitVector out;
    if (PyList_Check(items.ptr()) || PyTuple_Check(items.ptr())) out.reserve(py::len(items));
    for (py::handle item : items) out.push_back(item.cast<Item>());
    return out;
}

void append(UnitVector& v, UnitVector items) {
    v.insert(v.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

} // namespace

void bindUnitVector(py::module_& m) {
    py::class_<UnitVector, std::unique_ptr<UnitVector>> cls(m, "UnitVector", "A list of units (Python's list protocol).");
    cls.def(py::init<>())
        .def(py::init<const UnitVector&>(), "Copy constructor")
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def(
            "count", [](const UnitVector& v, const Item& x) { return std::count(v.begin(), v.end(), x); }, py::arg("x"),
            "Return the number of times ``x`` appears in the list")
        .def(
            "remove",
            [](UnitVector& v, const Item& x) {
                const auto found = std::find(v.begin(), v.end(), x);
                if (found == v.end()) throw py::value_error("UnitVector.remove(x): x not in UnitVector");
                const Item removed = listedit::takeItem(v, static_cast<std::size_t>(found - v.begin()));
            },
            py::arg("x"), "Remove the first item from the list whose value is x. It is an error if there is no such item.")
        .def(
            "__contains__", [](const UnitVector& v, const Item& x) { return std::find(v.begin(), v.end(), x) != v.end(); },
            py::arg("x"), "Return true the container contains ``x``")
        .def(
            "__repr__",
            [](const UnitVector& v) {
                std::ostringstream s;
                s << "UnitVector[";
                for (std::size_t i = 0; i < v.size(); ++i) s << (i ? ", " : "") << v[i];
                s << ']';
                return s.str();
            },
            "Return the canonical string representation of this list.")
        .def(
            "append", [](UnitVector& v, const Item& x) { v.push_back(x); }, py::arg("x"),
            "Add an item to the end of the list")
        .def(py::init([](const py::iterable& items) { return itemsOf(items); }))
        .def(
            "clear",
            [](UnitVector& v) {
                UnitVector released;
                released.swap(v);
            },
            "Clear the contents")
        .def(
            "extend", [](UnitVector& v, const UnitVector& other) { append(v, other); }, py::arg("L"),
            "Extend the list by appending all the items in the given list")
        .def(
            "extend", [](UnitVector& v, const py::iterable& items) { append(v, itemsOf(items)); }, py::arg("L"),
            "Extend the list by appending all the items of the iterable, which are all read first; nothing is "
            "appended when one of them is not a unit")
        .def(
            "insert",
            [](UnitVector& v, std::ptrdiff_t i, const Item& x) {
                const auto n = static_cast<std::ptrdiff_t>(v.size());
                if (i < 0) i += n;
                if (i < 0 || i > n) throw py::index_error(indexOutOfRange);
                v.insert(v.begin() + i, x);
            },
            py::arg("i"), py::arg("x"), "Insert an item at a given position.")
        .def(
            "pop",
            [](UnitVector& v) {
                if (v.empty()) throw py::index_error("pop from empty UnitVector");
                return listedit::takeItem(v, v.size() - 1);
            },
            "Remove and return the last item")
        .def(
            "pop",
            [](UnitVector& v, std::ptrdiff_t i) {
                if (v.empty()) throw py::index_error("pop from empty UnitVector");
                return listedit::takeItem(v, position(i, v.size(), "pop index out of range"));
            },
            py::arg("i"), "Remove and return the item at index ``i``")
        .def("__setitem__",
             [](UnitVector& v, std::ptrdiff_t i, const Item& x) {
                 const Item replaced = std::exchange(v[position(i, v.size(), assignmentOutOfRange)], x);
             })
        .def(
            "__getitem__",
            [](const UnitVector& v, const py::slice& s) {
                const listedit::Slice slice = resolve(s, v);
                return listedit::copySlice(v, slice);
            },
            py::arg("s"), "Retrieve list elements using a slice object")
        .def(
            "__setitem__",
            [](UnitVector& v, const py::slice& s, const UnitVector& value) {
                const listedit::Slice slice = resolve(s, v);
                // Read after the bounds, which may change it too; a copy, as it may be this list.
                UnitVector values(value);
                if (values.size() != slice.length)
                    throw std::runtime_error("Left and right hand size of slice assignment have different sizes!");
                const UnitVector replaced = listedit::assignSlice(v, slice, std::move(values));
            },
            "Assign list elements using a slice object")
        .def(
            "__delitem__",
            [](UnitVector& v, std::ptrdiff_t i) {
                const Item removed = listedit::takeItem(v, position(i, v.size(), assignmentOutOfRange));
            },
            "Delete the list elements at index ``i``")
        .def(
            "__delitem__",
            [](UnitVector& v, const py::slice& s) {
                const listedit::Slice slice = resolve(s, v);
                const UnitVector removed = listedit::eraseSlice(v, slice);
            },
            "Delete list elements using a slice object")
        .def("__getitem__", [](const UnitVector& v, std::ptrdiff_t i) { return v[position(i, v.size(), indexOutOfRange)]; })
        .def(
            "__iter__",
            [](UnitVector& v) {
                // Python's sequence iterator: each step asks for the next index afresh, so the list
                // may change while it is walked.
                py::object self = py::cast(&v, py::return_value_policy::reference);
                PyObject* iterator = PySeqIter_New(self.ptr());
                if (!iterator) throw py::error_already_set();
                return py::reinterpret_steal<py::iterator>(iterator);
            })
        .def(
            "__bool__", [](const UnitVector& v) { return !v.empty(); }, "Check whether the list is nonempty")
        .def("__len__", [](const UnitVector& v) { return v.size(); });
}
