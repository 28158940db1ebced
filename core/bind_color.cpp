#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <tuple>

#include "core/Color.h"
#include "core/registration.h"

namespace {

using Bytes3 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;
using Bytes4 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;
using Fractions3 = std::tuple<float, float, float>;
using Fractions4 = std::tuple<float, float, float, float>;

// A channel bound as a float: read as byte / 255, written through the unchecked conversion.
template <std::uint8_t Color::*Channel>
void defFraction(py::class_<Color>& cls, const char* name) {
    cls.def_property(
        name, [](const Color& c) { return Color::byteToFraction(c.*Channel); },
        [](Color& c, float f) { c.*Channel = Color::fractionToByte(f); });
}

} // namespace

void bindColor(py::module_& m) {
    py::class_<Color> cls(m, "Color");
    // Overload order matters: ints in 0..255 reach the byte constructors first, anything else
    // numeric falls through to the fraction constructors in the converting pass.
    cls.def(py::init<>())
        .def(py::init<const std::string&>())
        .def(py::init([](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color(r, g, b); }))
        .def(py::init([](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
            return Color(r, g, b, a);
        }))
        .def(py::init<float, float, float>())
        .def(py::init<float, float, float, float>());

    cls.def_readwrite("r", &Color::r)
        .def_readwrite("g", &Color::g)
        .def_readwrite("b", &Color::b)
        .def_readwrite("a", &Color::a);
    defFraction<&Color::r>(cls, "rf");
    defFraction<&Color::g>(cls, "gf");
    defFraction<&Color::b>(cls, "bf");
    defFraction<&Color::a>(cls, "af");

    cls.def_property(
        "rgb", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b)); },
        [](Color& c, const Bytes3& v) { std::tie(c.r, c.g, c.b) = v; });
    cls.def_property(
        "rgbf",
        [](const Color& c) {
            return std::make_tuple(Color::byteToFraction(c.r), Color::byteToFraction(c.g),
                                   Color::byteToFraction(c.b));
        },
        [](Color& c, const Fractions3& v) {
            c.r = Color::fractionToByte(std::get<0>(v));
            c.g = Color::fractionToByte(std::get<1>(v));
            c.b = Color::fractionToByte(std::get<2>(v));
        });
    cls.def_property(
        "rgba", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a)); },
        [](Color& c, const Bytes4& v) { std::tie(c.r, c.g, c.b, c.a) = v; });
    cls.def_property(
        "rgbaf",
        [](const Color& c) {
            return std::make_tuple(Color::byteToFraction(c.r), Color::byteToFraction(c.g),
                                   Color::byteToFraction(c.b), Color::byteToFraction(c.a));
        },
        [](Color& c, const Fractions4& v) {
            c.r = Color::fractionToByte(std::get<0>(v));
            c.g = Color::fractionToByte(std::get<1>(v));
            c.b = Color::fractionToByte(std::get<2>(v));
            c.a = Color::fractionToByte(std::get<3>(v));
        });

    cls.def(py::self == py::self);
}
