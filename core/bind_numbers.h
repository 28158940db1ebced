#pragma once
// The number conversions of every binding, put in place of pybind11's own. The build includes this
// header first in every file of a target that uses pybind11, so that no file sees pybind11's.
//
// pybind11's converting pass reads an int parameter through int() when __index__ fails, which
// truncates numpy's float16, float32 and longdouble (numpy's float64 is a Python float and is
// refused); and it reads a float through __float__, which takes numpy's complex numbers with only a
// ComplexWarning. Here an int comes from what has __index__ only, and no complex is a float.
#include <pybind11/pybind11.h>

#include <cstring>
#include <limits>
#include <type_traits>

namespace quarnnumbers {

// True when `src` is a numpy complex number: a complexfloating scalar or an array (0-d, read by
// __float__) of a complex dtype. Told without importing numpy, from the type's names and the dtype.
inline bool isNumpyComplex(PyObject* src) {
    PyObject* mro = Py_TYPE(src)->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return false;
    bool array = false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        const char* name = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))->tp_name;
        if (std::strcmp(name, "numpy.complexfloating") == 0) return true;
        if (std::strcmp(name, "numpy.ndarray") == 0) array = true;
    }
    if (!array) return false;
    PyObject* dtype = PyObject_GetAttrString(src, "dtype");
    PyObject* kind = dtype ? PyObject_GetAttrString(dtype, "kind") : nullptr;
    const bool complex = kind && PyUnicode_Check(kind) && PyUnicode_CompareWithASCIIString(kind, "c") == 0;
    Py_XDECREF(kind);
    Py_XDECREF(dtype);
    PyErr_Clear();
    return complex;
}

} // namespace quarnnumbers

namespace pybind11::detail {

// An integer of type T from an int or what has __index__ (numpy's integers and bools, as numpy's
// own __index__ decides), in T's range; never from a float.
template <typename T>
struct index_caster {
    PYBIND11_TYPE_CASTER(T, const_name("int"));

    bool load(handle src, bool) {
        if (!src || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
        const object index = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!index) {
            PyErr_Clear();
            return false;
        }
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
        if (!PyFloat_Check(src.ptr())) {
            if (!convert || PyComplex_Check(src.ptr()) || quarnnumbers::isNumpyComplex(src.ptr())) return false;
        }
        const double d = PyFloat_AsDouble(src.ptr());
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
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
