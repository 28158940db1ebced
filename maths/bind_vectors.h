#pragma once
// Registration of the vector value classes. One routine per size, over the component type T
// (float, int, unsigned int); each returns the class so that the caller can add to it.
//
// Vectors cross into and out of the engine by value: a getter/setter pair (def_property) hands
// out copies. To expose a vector member as a view that writes through to its engine object,
// bind the member itself:
//     cls.def_readwrite("size", &Plot::size);
// Its getter returns a reference under reference_internal: the view keeps the owner's Python
// object alive, and reading it again while the view lives returns that same view object.
// The in-place operators return the very object they act on, so `view += d` changes the member.
// Getters meant to hand out copies should return the vector by value: a returned reference is
// answered with a live view of that address if one exists. A view's docstring says "a view writing
// through"; every other vector property's docstring gets the copy rule at the end of the module body
// (noteCopies).
#include "core/bind_numbers.h"

#include <glm/glm.hpp>

#include "maths/Vectors.h"

namespace py = pybind11;

namespace vectorbind {

template <int N, typename T>
using Vec = glm::vec<N, T>;

template <int N, typename T>
void defineMembers(py::class_<Vec<N, T>>& cls) {
    using V = Vec<N, T>;
    static const char* const names[] = {"x", "y", "z", "w"};
    for (int i = 0; i < N; ++i) {
        cls.def_property(
            names[i], [i](const V& v) -> T { return v[i]; }, [i](V& v, T s) { v[i] = s; });
    }
    cls.def("__repr__", [](const V& v) { return vecmath::toString(v); });
    cls.def(
        "__eq__", [](const V& a, const V& b) { return vecmath::equal(a, b); }, py::is_operator());
    cls.def(
        "__add__", [](const V& a, const V& b) { return vecmath::add(a, b); }, py::is_operator());
    cls.def(
        "__iadd__",
        [](V& a, const V& b) -> V& {
            a = vecmath::add(a, b);
            return a;
        },
        py::is_operator());
    cls.def(
        "__sub__", [](const V& a, const V& b) { return vecmath::sub(a, b); }, py::is_operator());
    cls.def(
        "__isub__",
        [](V& a, const V& b) -> V& {
            a = vecmath::sub(a, b);
            return a;
        },
        py::is_operator());
    cls.def(
        "__mul__", [](const V& a, const V& b) { return vecmath::mul(a, b); }, py::is_operator());
    cls.def(
        "__imul__",
        [](V& a, T s) -> V& {
            a = vecmath::mul(a, s);
            return a;
        },
        py::is_operator());
    cls.def(
        "__rmul__", [](const V& a, T s) { return vecmath::mul(s, a); }, py::is_operator());
    cls.def(
        "__mul__", [](const V& a, T s) { return vecmath::mul(a, s); }, py::is_operator());
    cls.def(
        "__truediv__",
        [](const V& a, T s) {
            try {
                return vecmath::div(a, s);
            } catch (const vecmath::DivisionByZero& e) {
                PyErr_SetString(PyExc_ZeroDivisionError, e.what());
                throw py::error_already_set();
            }
        },
        py::is_operator());
}

template <typename T>
py::class_<Vec<2, T>> bindVec2(py::module_& m, const char* name) {
    using V = Vec<2, T>;
    py::class_<V> cls(m, name);
    cls.def(py::init([](T s) { return V(s, s); }));
    cls.def(py::init([](T x, T y) { return V(x, y); }));
    defineMembers<2, T>(cls);
    return cls;
}

template <typename T>
py::class_<Vec<3, T>> bindVec3(py::module_& m, const char* name) {
    using V = Vec<3, T>;
    using V2 = Vec<2, T>;
    py::class_<V> cls(m, name);
    cls.def(py::init([](T s) { return V(s, s, s); }));
    cls.def(py::init([](T s, const V2& v) { return V(s, v.x, v.y); }));
    cls.def(py::init([](const V2& v, T s) { return V(v.x, v.y, s); }));
    cls.def(py::init([](T x, T y, T z) { return V(x, y, z); }));
    defineMembers<3, T>(cls);
    return cls;
}

template <typename T>
py::class_<Vec<4, T>> bindVec4(py::module_& m, const char* name) {
    using V = Vec<4, T>;
    using V2 = Vec<2, T>;
    using V3 = Vec<3, T>;
    py::class_<V> cls(m, name);
    cls.def(py::init([](T s) { return V(s, s, s, s); }));
    cls.def(py::init([](T a, T b, const V2& v) { return V(a, b, v.x, v.y); }));
    cls.def(py::init([](T a, const V2& v, T b) { return V(a, v.x, v.y, b); }));
    cls.def(py::init([](const V2& v, T a, T b) { return V(v.x, v.y, a, b); }));
    cls.def(py::init([](const V2& u, const V2& v) { return V(u.x, u.y, v.x, v.y); }));
    cls.def(py::init([](T a, const V3& v) { return V(a, v.x, v.y, v.z); }));
    cls.def(py::init([](const V3& v, T a) { return V(v.x, v.y, v.z, a); }));
    cls.def(py::init([](T x, T y, T z, T w) { return V(x, y, z, w); }));
    defineMembers<4, T>(cls);
    return cls;
}

// Added by the module body right after each float class: a new vector, the original untouched.
template <int N>
void addNormalize(py::class_<Vec<N, float>> cls) {
    cls.def("normalize", [](const Vec<N, float>& v) { return vecmath::normalize(v); });
}

// What a view's docstring says, and the only way a vector property tells it is one.
constexpr const char* viewPhrase = "a view writing through";
constexpr const char* copyPhrase = "a copy";

// Ends the docstring of every vector property of the module's classes that is not a view with the
// rule a game otherwise learns by trial: it gives a copy, so changing a component of what it gives
// changes nothing. Run once every class is registered.
void noteCopies(py::module_& m);

} // namespace vectorbind

// The module functions length, length2, distance, distance2, dot and orientedAngle.
void bindVectorFunctions(py::module_& m);
