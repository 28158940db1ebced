#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <tuple>

#include "core/Color.h"
#include "core/registration.h"

// A byte argument of the constructors: an int (anything with __index__) in 0 to 255. pybind11's
// converting pass would also take a float's int() (a numpy float32 of 0.5 as the byte 0) before
// the fraction constructors could take it.
struct ByteArgument {
    std::uint8_t value = 0;
};

namespace pybind11::detail {
template <>
struct type_caster<ByteArgument> {
    PYBIND11_TYPE_CASTER(ByteArgument, const_name("int"));

    bool load(handle src, bool) {
        if (PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
        const object index = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        int overflow = 0;
        const long byte = index ? PyLong_AsLongAndOverflow(index.ptr(), &overflow) : -1;
        if (!index || overflow || byte < 0 || byte > 255) {
            PyErr_Clear();
            return false;
        }
        value.value = std::uint8_t(byte);
        return true;
    }
};
} // namespace pybind11::detail

namespace {

using Bytes3 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;
using Bytes4 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;
using Fractions3 = std::tuple<float, float, float>;
using Fractions4 = std::tuple<float, float, float, float>;

// A channel bound as a float: read as byte / 255, written through the unchecked conversion.
template <std::uint8_t Color::*Channel>
void defFraction(py::class_<Color>& cls, const char* name, const char* doc) {
    cls.def_property(
        name, [](const Color& c) { return Color::byteToFraction(c.*Channel); },
        [](Color& c, float f) { c.*Channel = Color::fractionToByte(f); }, doc);
}

} // namespace

void bindColor(py::module_& m) {
    py::class_<Color> cls(m, "Color",
                          "An RGBA colour of four bytes (0 to 255 each), also readable and writable as fractions in "
                          "[0, 1]; compared with ==, unhashable.");
    // Overload order matters: ints in 0..255 reach the byte constructors first, anything else
    // numeric falls through to the fraction constructors in the converting pass.
    cls.def(py::init<>(), "Transparent black, (0, 0, 0, 0).")
        .def(py::init<const std::string&>(),
             "From the text arg0, \"#RRGGBB\" or \"#RRGGBBAA\" in hexadecimal; raises ValueError for any other text.")
        .def(py::init([](ByteArgument r, ByteArgument g, ByteArgument b) { return Color(r.value, g.value, b.value); }),
             "From the bytes red, green, blue (arg0 to arg2, ints in 0 to 255); alpha 255.")
        .def(py::init([](ByteArgument r, ByteArgument g, ByteArgument b, ByteArgument a) {
                 return Color(r.value, g.value, b.value, a.value);
             }),
             "From the bytes red, green, blue, alpha (arg0 to arg3, ints in 0 to 255).")
        .def(py::init<float, float, float>(),
             "From the fractions red, green, blue (arg0 to arg2, in [0, 1]); alpha 255; raises ValueError outside "
             "[0, 1] (an int above 255 lands here too).")
        .def(py::init<float, float, float, float>(),
             "From the fractions red, green, blue, alpha (arg0 to arg3, in [0, 1]); raises ValueError outside [0, 1].");

    cls.def_readwrite("r", &Color::r, "Red byte, an int in 0 to 255.")
        .def_readwrite("g", &Color::g, "Green byte, an int in 0 to 255.")
        .def_readwrite("b", &Color::b, "Blue byte, an int in 0 to 255.")
        .def_readwrite("a", &Color::a, "Alpha (opacity) byte, an int in 0 to 255; 255 is opaque.");
    defFraction<&Color::r>(cls, "rf", "Red as a fraction in [0, 1] (byte / 255); a written value is not range-checked.");
    defFraction<&Color::g>(cls, "gf", "Green as a fraction in [0, 1] (byte / 255); a written value is not range-checked.");
    defFraction<&Color::b>(cls, "bf", "Blue as a fraction in [0, 1] (byte / 255); a written value is not range-checked.");
    defFraction<&Color::a>(cls, "af", "Alpha as a fraction in [0, 1] (byte / 255); a written value is not range-checked.");

    cls.def_property(
        "rgb", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b)); },
        [](Color& c, const Bytes3& v) { std::tie(c.r, c.g, c.b) = v; },
        "Red, green and blue as a tuple of bytes; set from any sequence of three ints in 0 to 255, alpha "
        "unchanged.");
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
        },
        "Red, green and blue as a tuple of fractions in [0, 1]; set from any sequence of three numbers, alpha "
        "unchanged.");
    cls.def_property(
        "rgba", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a)); },
        [](Color& c, const Bytes4& v) { std::tie(c.r, c.g, c.b, c.a) = v; },
        "Red, green, blue and alpha as a tuple of bytes; set from any sequence of four ints in 0 to 255.");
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
        },
        "Red, green, blue and alpha as a tuple of fractions in [0, 1]; set from any sequence of four numbers.");

    cls.def(py::self == py::self, "True when all four channels are equal.");
}
