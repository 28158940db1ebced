/*
 * Binds Color to Python with two readings of each channel: a byte, and a fraction converted
 * through Color's byteToFraction and fractionToByte. Two custom casters steer values. ByteArgument
 * takes only index-like ints in 0 to 255, so any other number falls through to the float
 * constructors. Channels lets the tuple properties be set from any sequence of exactly N
 * convertible items. defFraction makes one float property per channel from a pointer to member.
 */
#include "core/bind_numbers.h"
#include <pybind11/operators.h>

#include <array>
#include <tuple>
#include <utility>

#include "core/bind_sequences.h"

#include "core/Color.h"
#include "core/registration.h"

// A byte argument of the constructors: an int (anything with __index__) in 0 to 255, in both of
// pybind11's passes, so that any other number reaches the fraction constructors (a numpy float32
// of 0.5 is a fraction, never the byte 0).
struct ByteArgument {
    std::uint8_t value = 0;
};

namespace pybind11::detail {
template <>
struct type_caster<ByteArgument> {
    // Declares the held `value` and the name int that signatures and overload errors show.
    PYBIND11_TYPE_CASTER(ByteArgument, const_name("int"));

    // The convert flag is ignored, so the same test runs in pybind11's strict and converting
    // passes: a float 3.0 is refused in both and reaches a fraction constructor, which raises
    // ValueError because 3.0 lies outside [0, 1].
    bool load(handle src, bool) {
        const object index = quarnnumbers::asIndex(src);
        int overflow = 0;
        const long byte = index ? PyLong_AsLongAndOverflow(index.ptr(), &overflow) : -1;
        // A null index or an overflowing int, e.g. 2**70, gives -1 and fails the range test; the
        // error indicator is cleared because returning false lets pybind11 try the next overload,
        // and none may find an exception pending.
        if (!index || overflow || byte < 0 || byte > 255) {
            PyErr_Clear();
            return false;
        }
        // The narrowing is exact: byte lies in 0 to 255 here.
        value.value = std::uint8_t(byte);
        return true;
    }
};
} // namespace pybind11::detail

// The channels that rgb, rgba, rgbf and rgbaf are set from: any sequence of N items, read as
// pybind11 reads a tuple parameter but with the sequence's __len__ checked against its items.
template <typename T, std::size_t N>
struct Channels {
    std::array<T, N> values{};
};

namespace pybind11::detail {

// Repeats T's caster name once per index, each index dropped by the comma operator; concat joins
// the copies with commas, so for float and N = 3 the parameter reads Tuple[float, float, float].
template <typename T, std::size_t... I>
constexpr auto repeatedName(std::index_sequence<I...>) {
    return concat(((void)I, make_caster<T>::name)...);
}

template <typename T, std::size_t N>
struct type_caster<Channels<T, N>> {
    using Value = Channels<T, N>;
    PYBIND11_TYPE_CASTER(Value, const_name("Tuple[") + repeatedName<T>(std::make_index_sequence<N>{}) + const_name("]"));

    // Any sequence passes this test, so a list [10, 20, 30] sets rgb just as a tuple does.
    bool load(handle src, bool convert) {
        if (!isinstance<sequence>(src)) return false;
        std::size_t i = 0;
        // A length other than N is no such tuple (a TypeError, as pybind11 says), whatever it is.
        return quarnsequences::forEachItem(
            src, std::size_t(PY_SSIZE_T_MAX), "sequence", [](std::size_t n) { return n == N; },
            [&](handle item) {
                // A fresh caster for each item; an item that fails to convert makes this lambda
                // return false, and a setter is only called once its argument has loaded.
                make_caster<T> conv;
                if (!conv.load(item, convert)) return false;
                value.values[i++] = cast_op<T>(conv);
                return true;
            });
    }
};

} // namespace pybind11::detail

namespace {

using Bytes3 = Channels<std::uint8_t, 3>;
using Bytes4 = Channels<std::uint8_t, 4>;
using Fractions3 = Channels<float, 3>;
using Fractions4 = Channels<float, 4>;

// What every fraction setter does with a value outside [0, 1].
#define QUARN_FRACTION_WRAP                                                                                   \
    "not range-checked: it is multiplied by 255 and truncated, and the low 8 bits are stored, so 1.5 stores " \
    "126 and -0.1 stores 231 (NaN, or a product beyond the int32 range, stores 0)"

// A channel bound as a float: read as byte / 255, written through the unchecked conversion.
template <std::uint8_t Color::*Channel>
void defFraction(py::class_<Color>& cls, const char* name, const char* doc) {
    // The getter returns byteToFraction of the member that Channel picks, and the setter hands the
    // float straight to fractionToByte with no check of its own.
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

    // These setters take a uint8_t through its number caster, not through ByteArgument.
    cls.def_readwrite("r", &Color::r, "Red byte, an int in 0 to 255.")
        .def_readwrite("g", &Color::g, "Green byte, an int in 0 to 255.")
        .def_readwrite("b", &Color::b, "Blue byte, an int in 0 to 255.")
        .def_readwrite("a", &Color::a, "Alpha (opacity) byte, an int in 0 to 255; 255 is opaque.");
    // Each instantiation is fixed at compile time to one member, so rf reads and writes r alone.
    defFraction<&Color::r>(cls, "rf", "Red as a fraction in [0, 1] (byte / 255); a written value is " QUARN_FRACTION_WRAP ".");
    defFraction<&Color::g>(cls, "gf", "Green as a fraction in [0, 1] (byte / 255); a written value is " QUARN_FRACTION_WRAP ".");
    defFraction<&Color::b>(cls, "bf", "Blue as a fraction in [0, 1] (byte / 255); a written value is " QUARN_FRACTION_WRAP ".");
    defFraction<&Color::a>(cls, "af", "Alpha as a fraction in [0, 1] (byte / 255); a written value is " QUARN_FRACTION_WRAP ".");

    // tuple_cat turns the std::array into a tuple of three bytes that std::tie assigns to r, g and
    // b at once; setting [10, 20, 30] on (0, 0, 0, 255) gives (10, 20, 30, 255).
    cls.def_property(
        "rgb", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b)); },
        [](Color& c, const Bytes3& v) { std::tie(c.r, c.g, c.b) = std::tuple_cat(v.values); },
        "Red, green and blue as a tuple of bytes; set from any sequence of three ints in 0 to 255, alpha "
        "unchanged.");
    // Unlike the fraction constructors, these setters raise nothing outside [0, 1]: (0.5, 1.5, 0)
    // is stored with 1.5 wrapped as QUARN_FRACTION_WRAP describes.
    cls.def_property(
        "rgbf",
        [](const Color& c) {
            return std::make_tuple(Color::byteToFraction(c.r), Color::byteToFraction(c.g),
                                   Color::byteToFraction(c.b));
        },
        [](Color& c, const Fractions3& v) {
            c.r = Color::fractionToByte(v.values[0]);
            c.g = Color::fractionToByte(v.values[1]);
            c.b = Color::fractionToByte(v.values[2]);
        },
        "Red, green and blue as a tuple of fractions in [0, 1]; set from any sequence of three numbers, alpha "
        "unchanged. Each written value is, as for rf to af, " QUARN_FRACTION_WRAP ".");
    // Needs exactly four items: three leave the colour unchanged and raise TypeError.
    cls.def_property(
        "rgba", [](const Color& c) { return std::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a)); },
        [](Color& c, const Bytes4& v) { std::tie(c.r, c.g, c.b, c.a) = std::tuple_cat(v.values); },
        "Red, green, blue and alpha as a tuple of bytes; set from any sequence of four ints in 0 to 255.");
    cls.def_property(
        "rgbaf",
        [](const Color& c) {
            return std::make_tuple(Color::byteToFraction(c.r), Color::byteToFraction(c.g),
                                   Color::byteToFraction(c.b), Color::byteToFraction(c.a));
        },
        [](Color& c, const Fractions4& v) {
            c.r = Color::fractionToByte(v.values[0]);
            c.g = Color::fractionToByte(v.values[1]);
            c.b = Color::fractionToByte(v.values[2]);
            c.a = Color::fractionToByte(v.values[3]);
        },
        "Red, green, blue and alpha as a tuple of fractions in [0, 1]; set from any sequence of four numbers. Each "
        "written value is, as for rf to af, " QUARN_FRACTION_WRAP ".");

    // Binding __eq__ without __hash__ makes pybind11 set __hash__ to None, which is what leaves
    // Color unhashable.
    cls.def(py::self == py::self, "True when all four channels are equal.");
}

#undef QUARN_FRACTION_WRAP
