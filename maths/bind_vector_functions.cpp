// The module's vector geometry functions. Registered before the vector classes exist, so their
// signatures name the glm types; overloads are tried in the order they are defined here.
#include "maths/Vectors.h"
#include "maths/bind_vectors.h"

void bindVectorFunctions(py::module_& m) {
    using glm::vec2;
    using glm::vec3;
    using glm::vec4;

    m.def("length", [](const vec2& v) { return vecmath::length(v); });
    m.def("length", [](const vec3& v) { return vecmath::length(v); });
    m.def("length", [](const vec4& v) { return vecmath::length(v); });

    m.def("length2", [](const vec2& v) { return vecmath::length2(v); });
    m.def("length2", [](const vec3& v) { return vecmath::length2(v); });
    m.def("length2", [](const vec4& v) { return vecmath::length2(v); });

    m.def("distance", [](const vec2& a, const vec2& b) { return vecmath::distance(a, b); });
    m.def("distance", [](const vec3& a, const vec3& b) { return vecmath::distance(a, b); });
    m.def("distance", [](const vec4& a, const vec4& b) { return vecmath::distance(a, b); });

    m.def("distance2", [](const vec2& a, const vec2& b) { return vecmath::distance2(a, b); });
    m.def("distance2", [](const vec3& a, const vec3& b) { return vecmath::distance2(a, b); });
    m.def("distance2", [](const vec4& a, const vec4& b) { return vecmath::distance2(a, b); });

    m.def("dot", [](const vec2& a, const vec2& b) { return vecmath::dot(a, b); });
    m.def("dot", [](const vec3& a, const vec3& b) { return vecmath::dot(a, b); });
    m.def("dot", [](const vec4& a, const vec4& b) { return vecmath::dot(a, b); });

    m.def("orientedAngle", [](const vec2& x, const vec2& y) { return vecmath::orientedAngle(x, y); });
    m.def("orientedAngle",
          [](const vec3& x, const vec3& y, const vec3& ref) { return vecmath::orientedAngle(x, y, ref); });
}
