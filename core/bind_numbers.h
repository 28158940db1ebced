#pragma once
// The number conversions of every binding, put in place of pybind11's own. Every file that uses
// pybind11 includes this header (or core/PybindInternals.h, which includes it) before any of
// pybind11's, as the build checks, so that no file sees pybind11's.
//
// pybind11's converting pass reads an int parameter through int() when __index__ fails, which
// truncates numpy's float16, float32 and longdouble (numpy's float64 is a Python float and is
// refused); and it reads a float through __float__, which takes numpy's complex numbers with only a
// ComplexWarning. Here an int comes from what has __index__ only, and no complex is a float.
//
// What a value's own __index__ or __float__ raises is not lost: a KeyboardInterrupt, a MemoryError
// or another exception that is no Exception propagates at once; any other error only fails the
// conversion and becomes the cause of the call's TypeError (see ConversionErrors).
#include "core/PybindInternals.h"  // pybind11 itself, and the versions these casters fit

#include <cstring>
#include <limits>
#include <type_traits>

namespace quarnnumbers {

// The first error that a value's own conversion raised during the current call; null if none.
inline PyObject*& pendingConversionError() {
    static PyObject* error = nullptr;
    return error;
}

// With a Python error set by a value's own conversion: raises it on at once when the call must not
// go on (KeyboardInterrupt and the like, MemoryError), else keeps it as the call's pending error.
inline void conversionFailed() {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
        throw pybind11::error_already_set();
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    if (!pendingConversionError()) pendingConversionError() = value;
    else Py_XDECREF(value);
}

// The errors of one call's conversions: makes the first the cause of the TypeError the call ends
// with. Nests: a conversion that calls into the engine again has its own.
class ConversionErrors {
public:
    ConversionErrors() : outer(pendingConversionError()) { pendingConversionError() = nullptr; }
    ~ConversionErrors() {
        Py_XDECREF(pendingConversionError());
        pendingConversionError() = outer;
    }
    ConversionErrors(const ConversionErrors&) = delete;
    ConversionErrors& operator=(const ConversionErrors&) = delete;

    // `result` as the call gave it; a TypeError without a cause gets the pending error as one.
    PyObject* chained(PyObject* result) const {
        PyObject* pending = pendingConversionError();
        if (result || !pending || !PyErr_ExceptionMatches(PyExc_TypeError)) return result;
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        PyObject* cause = value ? PyException_GetCause(value) : nullptr;  // new reference
        if (value && value != pending && !cause) {
            Py_INCREF(pending);
            PyException_SetCause(value, pending);  // takes the reference
        }
        Py_XDECREF(cause);
        PyErr_Restore(type, value, traceback);
        return nullptr;
    }

private:
    PyObject* outer;
};

// What a type is to a float parameter: a real number (or no number), a complex one, or a numpy
// array, whose dtype tells.
enum class FloatKind : unsigned char { real, complex, array };

// Told from the names of `type`'s bases, without importing numpy: numpy's types are static, and a
// Python subclass of one has it as its solid base.
inline FloatKind floatKindByName(PyTypeObject* type) {
    if (PyType_IsSubtype(type, &PyComplex_Type)) return FloatKind::complex;
    while (type->tp_base && (type->tp_flags & Py_TPFLAGS_HEAPTYPE)) type = type->tp_base;
    FloatKind kind = FloatKind::real;
    PyObject* mro = type->tp_mro;
    for (Py_ssize_t i = 0; mro && PyTuple_Check(mro) && i < PyTuple_GET_SIZE(mro); ++i) {
        const char* name = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))->tp_name;
        if (std::strncmp(name, "numpy.", 6) != 0) continue;
        if (std::strcmp(name + 6, "complexfloating") == 0) kind = FloatKind::complex;
        if (std::strcmp(name + 6, "ndarray") == 0) kind = FloatKind::array;
    }
    return kind;
}

// The last type told, with its version tag and kind (see floatKind).
struct LastFloatKind {
    PyTypeObject* type = nullptr;
    unsigned int tag = 0;
    FloatKind kind = FloatKind::real;
};
inline LastFloatKind lastFloatKind;

// floatKindByName, remembered for floatKind.
[[gnu::noinline]] inline FloatKind rememberedFloatKind(PyTypeObject* type) {
    const FloatKind kind = floatKindByName(type);
    if (!(type->tp_flags & Py_TPFLAGS_HEAPTYPE) || (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG))
        lastFloatKind = {type, type->tp_version_tag, kind};
    return kind;
}

// The same, kept for the last type met, so that a list of one type is told once: a static type
// lives for ever, and a Python class is known again by its version tag, which the interpreter
// never gives twice and takes back when the class or its bases change. Inline up to the remembered
// type, as every numpy scalar argument comes here.
inline FloatKind floatKind(PyTypeObject* type) {
    const LastFloatKind& last = lastFloatKind;
    const unsigned long flags = type->tp_flags;
    if (type == last.type && (!(flags & Py_TPFLAGS_HEAPTYPE) ||
                              ((flags & Py_TPFLAGS_VALID_VERSION_TAG) && type->tp_version_tag == last.tag)))
        return last.kind;
    return rememberedFloatKind(type);
}

// Whether `array`, a numpy array, has a complex dtype.
[[gnu::noinline]] inline bool isComplexArray(PyObject* array) {
    PyObject* dtype = PyObject_GetAttrString(array, "dtype");
    PyObject* kindText = dtype ? PyObject_GetAttrString(dtype, "kind") : nullptr;
    const bool complex = kindText && PyUnicode_Check(kindText) && PyUnicode_CompareWithASCIIString(kindText, "c") == 0;
    Py_XDECREF(kindText);
    Py_XDECREF(dtype);
    PyErr_Clear();
    return complex;
}

// True when `src` is a complex number, Python's or numpy's: a complexfloating scalar or an array
// (0-d, read by __float__) of a complex dtype.
inline bool isComplex(PyObject* src) {
    const FloatKind kind = floatKind(Py_TYPE(src));
    return kind == FloatKind::array ? isComplexArray(src) : kind == FloatKind::complex;
}

// `src` as a Python int, from an int or what has __index__ (numpy's integers and bools, as numpy's
// own __index__ decides), never from a float; null when it is none (see conversionFailed).
inline pybind11::object asIndex(pybind11::handle src) {
    if (!src || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return {};
    if (PyLong_Check(src.ptr())) return pybind11::reinterpret_borrow<pybind11::object>(src);
    auto index = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Index(src.ptr()));
    if (!index) conversionFailed();
    return index;
}

} // namespace quarnnumbers

namespace pybind11::detail {

// An integer of type T from what quarnnumbers::asIndex reads, in T's range.
template <typename T>
struct index_caster {
    PYBIND11_TYPE_CASTER(T, const_name("int"));

    bool load(handle src, bool) {
        const object index = quarnnumbers::asIndex(src);
        if (!index) return false;
        if (std::is_signed<T>::value) {
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow || (v == -1 && PyErr_Occurred()) || v < (long long)std::numeric_limits<T>::min() ||
                v > (long long)std::numeric_limits<T>::max()) {
                PyErr_Clear();
                return false;
            }
            value = T(v);
        } else {
            const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
            if ((v == (unsigned long long)-1 && PyErr_Occurred()) ||
                v > (unsigned long long)std::numeric_limits<T>::max()) {
                PyErr_Clear();
                return false;
            }
            value = T(v);
        }
        return true;
    }

    static handle cast(T src, return_value_policy, handle) {
        if (std::is_signed<T>::value) return PyLong_FromLongLong((long long)src);
        return PyLong_FromUnsignedLongLong((unsigned long long)src);
    }
};

// A floating-point number of type T as pybind11 reads one (a float, then in the converting pass
// anything with __float__ or __index__), but never a complex number, Python's or numpy's.
template <typename T>
struct real_caster {
    PYBIND11_TYPE_CASTER(T, const_name("float"));

    bool load(handle src, bool convert) {
        if (!src) return false;
        PyObject* object = src.ptr();
        // PyFloat_Check walks the bases of what is no float: only the exact type is told first.
        if (!PyFloat_CheckExact(object)) {
            if (!convert) {
                if (!PyFloat_Check(object)) return false;
            } else if (!PyLong_Check(object)) {
                // No int is a complex number; anything else with neither slot is no number at all.
                const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
                if (!number || (!number->nb_float && !number->nb_index) || quarnnumbers::isComplex(object))
                    return false;
            }
        }
        const double d = PyFloat_AsDouble(object);
        if (d == -1.0 && PyErr_Occurred()) {
            quarnnumbers::conversionFailed();
            return false;
        }
        value = T(d);
        return true;
    }

    static handle cast(T src, return_value_policy, handle) { return PyFloat_FromDouble(double(src)); }
};

template <> class type_caster<signed char> : public index_caster<signed char> {};
template <> class type_caster<unsigned char> : public index_caster<unsigned char> {};
template <> class type_caster<short> : public index_caster<short> {};
template <> class type_caster<unsigned short> : public index_caster<unsigned short> {};
template <> class type_caster<int> : public index_caster<int> {};
template <> class type_caster<unsigned int> : public index_caster<unsigned int> {};
template <> class type_caster<long> : public index_caster<long> {};
template <> class type_caster<unsigned long> : public index_caster<unsigned long> {};
template <> class type_caster<long long> : public index_caster<long long> {};
template <> class type_caster<unsigned long long> : public index_caster<unsigned long long> {};
template <> class type_caster<float> : public real_caster<float> {};
template <> class type_caster<double> : public real_caster<double> {};
template <> class type_caster<long double> : public real_caster<long double> {};

} // namespace pybind11::detail
