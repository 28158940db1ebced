#pragma once
// pybind11's list conversion with a sequence's __len__ checked against its items. Every file takes
// the STL conversions from here, never from <pybind11/stl.h> itself, so that a vector parameter has
// one conversion in the whole module (the build refuses a file that includes stl.h directly).
//
// pybind11 reserves what __len__ says (2**62 gave "vector::reserve") and reads the items by index up
// to it (a __len__ that says more gave the sequence's own IndexError, often without text; one that
// says less cut the list short). Here the items come from the iterator and must be as many as
// __len__ said; what the sequence's own methods raise propagates. A length whose items no memory
// could hold is refused before any is read.
//
// A one-dimensional numpy array of a real dtype, as a list of numbers, is read in one pass over its
// buffer: the same values as item by item, without a Python object per item.
#include "core/PybindInternals.h"
#include <pybind11/stl.h>

#include <sys/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <cstddef>
#include <cstdint>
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

// The most items of `itemBytes` each that the machine's memory and swap could hold.
inline std::size_t itemsMemoryCouldHold(std::size_t itemBytes) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return std::size_t(-1) / itemBytes;
    const unsigned long long bytes =
        ((unsigned long long)info.totalram + (unsigned long long)info.totalswap) * info.mem_unit;
    return std::size_t(std::min<unsigned long long>(bytes / itemBytes, std::size_t(-1) / itemBytes));
}

// A ValueError for a sequence whose __len__ gave `declared` and that iterated `counted` items. A
// list's length is its own: one that differs changed under the conversions of its items.
[[noreturn]] inline void miscounted(py::handle src, std::size_t declared, const std::string& counted) {
    if (PyList_Check(src.ptr()))
        throw py::value_error("the " + std::string(Py_TYPE(src.ptr())->tp_name) + " changed while it was read: it held " +
                              std::to_string(declared) + " items, then " + counted);
    lengthError(src, std::to_string(declared), "but iterating it gave " + counted + " items");
}

// Hands each item of the sequence `src` to `take` (which returns false to refuse it), after `start`
// took the length (false refuses it). False when `start` or `take` refused; a ValueError when the
// items are not as many as the __len__ said.
template <typename Start, typename Take>
bool forEachItem(py::handle src, std::size_t maxItems, const char* container, Start&& start, Take&& take) {
    const std::size_t declared = declaredLength(src, maxItems, container);
    if (!start(declared)) return false;
    // A list or tuple itself is read by index, each item held while it converts.
    if (PyList_CheckExact(src.ptr()) || PyTuple_CheckExact(src.ptr())) {
        const bool list = PyList_CheckExact(src.ptr());
        for (std::size_t i = 0; i < declared; ++i) {
            const Py_ssize_t at = Py_ssize_t(i);
            const auto item = py::reinterpret_borrow<py::object>(list ? PyList_GET_ITEM(src.ptr(), at)
                                                                      : PyTuple_GET_ITEM(src.ptr(), at));
            if (!take(item)) return false;
            if (list && std::size_t(PyList_GET_SIZE(src.ptr())) != declared)
                miscounted(src, declared, std::to_string(PyList_GET_SIZE(src.ptr())));
        }
        return true;
    }
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(src.ptr()));
    if (!iterator) throw py::error_already_set();
    std::size_t count = 0;
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        const py::object item = py::reinterpret_steal<py::object>(next);
        if (count == declared) miscounted(src, declared, "more");
        ++count;
        if (!take(item)) return false;
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    if (count != declared) miscounted(src, declared, std::to_string(count));
    return true;
}

// True when pybind11's list conversion would read `src` as a sequence at all.
inline bool isListArgument(py::handle src) {
    return py::isinstance<py::sequence>(src) && !py::isinstance<py::bytes>(src) && !py::isinstance<py::str>(src);
}

// How a numpy array went as a list of numbers.
enum class ArrayRead { notArray, refused, read };

// The number of type T that a numpy item of `code` (its buffer format, in native order) at `item`
// converts to, as its scalar's __float__ or __index__ would; false when that refuses it.
template <typename T>
bool arrayItem(char code, const char* item, T& out) {
    auto whole = [&](auto v) {
        if (!std::is_integral<T>::value) return out = T(double(v)), true;
        using V = decltype(v);
        if (std::is_signed<V>::value ? (long long)v < (long long)std::numeric_limits<T>::min() ||
                                           (long long)v > (long long)std::numeric_limits<T>::max()
                                     : (unsigned long long)v > (unsigned long long)std::numeric_limits<T>::max())
            return false;
        return out = T(v), true;
    };
    auto real = [&](auto v) {
        if (std::is_integral<T>::value) return false;  // a real number has no __index__
        return out = T(double(v)), true;
    };
    auto read = [item](auto v) {
        std::memcpy(&v, item, sizeof v);
        return v;
    };
    switch (code) {
    case '?': return out = T(read(std::uint8_t()) != 0), true;
    case 'b': return whole(read(std::int8_t()));
    case 'B': return whole(read(std::uint8_t()));
    case 'h': return whole(read(short()));
    case 'H': return whole(read((unsigned short)0));
    case 'i': return whole(read(int()));
    case 'I': return whole(read(0u));
    case 'l': return whole(read(0l));
    case 'L': return whole(read(0ul));
    case 'q': return whole(read(0ll));
    case 'Q': return whole(read(0ull));
    case 'f': return real(read(0.f));
    case 'd': return real(read(0.));
    case 'g': return real(read((long double)0));
    case 'e': {  // half precision, as numpy widens it
        const std::uint16_t h = read(std::uint16_t());
        const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
        double v = exponent == 0    ? std::ldexp(double(mantissa), -24)
                   : exponent == 31 ? (mantissa ? std::numeric_limits<double>::quiet_NaN()
                                                : std::numeric_limits<double>::infinity())
                                    : std::ldexp(double(mantissa | 0x400), exponent - 25);
        return real(h & 0x8000 ? -v : v);
    }
    }
    return false;
}

// The numpy dtypes read from the buffer: the buffer's single-letter format, in native order, and
// the item size it must have. A bool as an int is left to numpy's own __index__; a complex number is
// never a real one.
inline bool readsFromBuffer(char code, Py_ssize_t itemSize, bool integral) {
    switch (code) {
    case '?': return !integral && itemSize == 1;
    case 'b': case 'B': return itemSize == 1;
    case 'h': case 'H': case 'e': return itemSize == 2;
    case 'i': case 'I': case 'f': return itemSize == 4;
    case 'l': case 'L': return itemSize == Py_ssize_t(sizeof(long));
    case 'q': case 'Q': case 'd': return itemSize == 8;
    case 'g': return itemSize == Py_ssize_t(sizeof(long double));
    }
    return false;
}

// True when `src` is an instance of numpy's ndarray itself (a subclass may iterate otherwise).
inline bool isPlainNumpyArray(PyObject* src) {
    static PyTypeObject* ndarray = nullptr;
    PyTypeObject* type = Py_TYPE(src);
    if (type == ndarray) return true;
    if (ndarray || (type->tp_flags & Py_TPFLAGS_HEAPTYPE) || std::strcmp(type->tp_name, "numpy.ndarray") != 0)
        return false;
    ndarray = type;
    return true;
}

// A one-dimensional numpy array of a real dtype in native byte order, read into `out` in one pass
// over its buffer, strided or not. Any other array, and any other object, is notArray: read item by
// item. A complex dtype, or an item that its scalar would refuse, is refused, as item by item.
template <typename T>
ArrayRead readNumpyArray(py::handle src, std::vector<T>& out, bool convert) {
    if (!isPlainNumpyArray(src.ptr())) return ArrayRead::notArray;
    Py_buffer view;
    if (PyObject_GetBuffer(src.ptr(), &view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        return ArrayRead::notArray;
    }
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    const char* format = view.format ? view.format : "B";
    if (*format == '@' || *format == '=' || (*format == '<' && PY_LITTLE_ENDIAN)) ++format;
    if (view.ndim != 1 || format[0] == '\0') return ArrayRead::notArray;
    const Py_ssize_t n = view.shape[0], stride = view.strides ? view.strides[0] : view.itemsize;
    // Refusals as of the first item: an empty array is an empty list whatever its dtype.
    const ArrayRead refused = n ? ArrayRead::refused : ArrayRead::read;
    if (format[0] == 'Z') return out.clear(), refused;  // numpy's complex types, in any width
    if (format[1] != '\0' || !readsFromBuffer(format[0], view.itemsize, std::is_integral<T>::value))
        return ArrayRead::notArray;
    // Without conversions a float is only a Python float, numpy's float64.
    if (!convert && std::is_floating_point<T>::value && format[0] != 'd') return out.clear(), refused;
    out.clear();
    out.resize(std::size_t(n));
    const char* item = static_cast<const char*>(view.buf);
    for (Py_ssize_t i = 0; i < n; ++i, item += stride)
        if (!arrayItem(format[0], item, out[std::size_t(i)])) return ArrayRead::refused;
    return ArrayRead::read;
}

} // namespace quarnsequences

namespace pybind11::detail {

// A std::vector as pybind11's list conversion reads one, with its length checked. More specialized
// than stl.h's, for every vector of the default allocator.
template <typename Value>
struct checked_list_caster : pybindinternals::ListCaster<std::vector<Value>, Value> {
    bool load(handle src, bool convert) {
        if (!quarnsequences::isListArgument(src)) return false;
        auto& out = this->value;
        if constexpr (std::is_arithmetic<Value>::value && !std::is_same<Value, bool>::value) {
            const auto read = quarnsequences::readNumpyArray(src, out, convert);
            if (read != quarnsequences::ArrayRead::notArray) return read == quarnsequences::ArrayRead::read;
        }
        out.clear();
        // A length that is a lie costs no more than a bounded reservation.
        constexpr std::size_t reserveAtMost = std::size_t(1) << 20;
        return quarnsequences::forEachItem(
            src, std::min(out.max_size(), quarnsequences::itemsMemoryCouldHold(sizeof(Value))), "list", [&](std::size_t n) {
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
