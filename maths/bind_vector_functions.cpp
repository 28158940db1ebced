// The module's vector geometry functions. Registered before the vector classes exist, so their
// signatures are written out with the classes' Python names (pybind11 would name glm's types);
// overloads are tried in the order they are defined here.
#include <string>
#include <vector>

#include "maths/Vectors.h"
#include "core/bind_signatures.h"
#include "maths/bind_vectors.h"

namespace {

// The docstrings of the overloads of one function, in pybind11's own form, its signature lines
// joined: "name(*args, **kwargs)", "Overloaded function.", then "1. name(...) -> float"...
class Overloads {
public:
    Overloads(const char* name, std::vector<std::string> parameters) : name(name) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            std::string doc = i == 0 ? std::string(name) + "(*args, **kwargs)\nOverloaded function.\n\n" : "";
            doc += std::to_string(i + 1) + ". " + name + "(" + parameters[i] + ") -> float\n";
            docs.push_back(std::move(doc));
        }
    }

    const char* doc(std::size_t i) const { return docs.at(i).c_str(); }

    const char* name;

private:
    std::vector<std::string> docs;
};

// The parameters of the overloads for Vec2, Vec3 and Vec4: `arity` vectors of one size.
std::vector<std::string> ofEachSize(int arity) {
    std::vector<std::string> out;
    for (const char* vector : {"Vec2", "Vec3", "Vec4"}) {
        std::string parameters;
        for (int i = 0; i < arity; ++i)
            parameters += (i ? ", arg" : "arg") + std::to_string(i) + ": quarnengine." + vector;
        out.push_back(parameters);
    }
    return out;
}

} // namespace

void bindVectorFunctions(py::module_& m) {
    using glm::vec2;
    using glm::vec3;
    using glm::vec4;
    const bindsig::Written written;

    // pybind11 copies each docstring when the function is defined.
    const Overloads length("length", ofEachSize(1));
    m.def(length.name, [](const vec2& v) { return vecmath::length(v); }, length.doc(0));
    m.def(length.name, [](const vec3& v) { return vecmath::length(v); }, length.doc(1));
    m.def(length.name, [](const vec4& v) { return vecmath::length(v); }, length.doc(2));

    const Overloads length2("length2", ofEachSize(1));
    m.def(length2.name, [](const vec2& v) { return vecmath::length2(v); }, length2.doc(0));
    m.def(length2.name, [](const vec3& v) { return vecmath::length2(v); }, length2.doc(1));
    m.def(length2.name, [](const vec4& v) { return vecmath::length2(v); }, length2.doc(2));

    const Overloads distance("distance", ofEachSize(2));
    m.def(distance.name, [](const vec2& a, const vec2& b) { return vecmath::distance(a, b); }, distance.doc(0));
    m.def(distance.name, [](const vec3& a, const vec3& b) { return vecmath::distance(a, b); }, distance.doc(1));
    m.def(distance.name, [](const vec4& a, const vec4& b) { return vecmath::distance(a, b); }, distance.doc(2));

    const Overloads distance2("distance2", ofEachSize(2));
    m.def(distance2.name, [](const vec2& a, const vec2& b) { return vecmath::distance2(a, b); }, distance2.doc(0));
    m.def(distance2.name, [](const vec3& a, const vec3& b) { return vecmath::distance2(a, b); }, distance2.doc(1));
    m.def(distance2.name, [](const vec4& a, const vec4& b) { return vecmath::distance2(a, b); }, distance2.doc(2));

    const Overloads dot("dot", ofEachSize(2));
    m.def(dot.name, [](const vec2& a, const vec2& b) { return vecmath::dot(a, b); }, dot.doc(0));
    m.def(dot.name, [](const vec3& a, const vec3& b) { return vecmath::dot(a, b); }, dot.doc(1));
    m.def(dot.name, [](const vec4& a, const vec4& b) { return vecmath::dot(a, b); }, dot.doc(2));

    const Overloads orientedAngle(
        "orientedAngle",
        {"arg0: quarnengine.Vec2, arg1: quarnengine.Vec2",
         "arg0: quarnengine.Vec3, arg1: quarnengine.Vec3, arg2: quarnengine.Vec3"});
    m.def(orientedAngle.name, [](const vec2& x, const vec2& y) { return vecmath::orientedAngle(x, y); },
          orientedAngle.doc(0));
    m.def(orientedAngle.name,
          [](const vec3& x, const vec3& y, const vec3& ref) { return vecmath::orientedAngle(x, y, ref); },
          orientedAngle.doc(1));
}
