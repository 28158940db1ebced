// Vector arithmetic at the native level, and vector members exposed to Python as views.
#include <gtest/gtest.h>
#include "core/bind_numbers.h"
#include <pybind11/embed.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "maths/Vectors.h"
#include "maths/bind_vectors.h"

namespace {

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

// Copies the float's bit pattern, so 0.0f and -0.0f compare unequal, unlike with ==.
std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(VectorArithmetic, SignedWrapsWithoutOverflow) {
    // intMax + 1 wraps to intMin, and 1 + intMin gives intMin + 1.
    EXPECT_EQ(vecmath::add(glm::ivec2(intMax, 1), glm::ivec2(1, intMin)), glm::ivec2(intMin, intMin + 1));
    EXPECT_EQ(vecmath::sub(glm::ivec3(intMin, 0, 5), glm::ivec3(1, intMin, 5)), glm::ivec3(intMax, intMin, 0));
    // 65536 * 65536 = 2^32 wraps to 0, and intMin * -1 stays intMin.
    EXPECT_EQ(vecmath::mul(glm::ivec2(65536, intMin), glm::ivec2(65536, -1)), glm::ivec2(0, intMin));
    EXPECT_EQ(vecmath::mul(-1, glm::ivec4(intMin, 1, -1, intMax)), glm::ivec4(intMin, -1, 1, -intMax));
    // 0xffffffff * 2 = 0x1fffffffe keeps only its low 32 bits, 0xfffffffe.
    EXPECT_EQ(vecmath::mul(glm::uvec2(0xffffffffu, 3), 2u), glm::uvec2(0xfffffffeu, 6));
}

TEST(VectorArithmetic, IntegerDivisionWithoutResultThrows) {
    EXPECT_THROW(vecmath::div(glm::ivec2(1, 2), 0), vecmath::DivisionByZero);
    EXPECT_THROW(vecmath::div(glm::uvec4(1u), 0u), vecmath::DivisionByZero);
    // intMin / -1 would be 2^31, which an int cannot hold; the whole call throws even though the
    // other lanes divide fine.
    EXPECT_THROW(vecmath::div(glm::ivec3(1, intMin, 2), -1), std::overflow_error);
    EXPECT_EQ(vecmath::div(glm::ivec2(intMin, 7), 1), glm::ivec2(intMin, 7));
    EXPECT_EQ(vecmath::div(glm::ivec2(intMax, -7), -1), glm::ivec2(-intMax, 7));
    // Truncation toward zero: -7 / 2 gives -3, not -4.
    EXPECT_EQ(vecmath::div(glm::ivec2(-7, 7), 2), glm::ivec2(-3, 3));
}

TEST(VectorArithmetic, FloatDivisionFollowsIeee) {
    // Float division by zero does not throw: 0/0 gives NaN and -1/0 gives -infinity.
    glm::vec2 r = vecmath::div(glm::vec2(0.0f, -1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(r.x));
    EXPECT_EQ(r.y, -std::numeric_limits<float>::infinity());
}

TEST(VectorMaths, NormalizeMultipliesByTheReciprocal) {
    EXPECT_EQ(vecmath::normalize(glm::vec2(1, 10)).y, 0.9950372576713562f);
    glm::vec2 zero = vecmath::normalize(glm::vec2(0, 0));
    // A zero length gives an infinite reciprocal and 0 * inf = NaN in both lanes, printed as -nan.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
    EXPECT_EQ(vecmath::toString(zero), "vec2(-nan, -nan)");
    // 1e20 squared overflows float to infinity, so the reciprocal is 0: x becomes 0 and y = -1 * 0
    // keeps its minus sign, checked by bits.
    glm::vec3 huge = vecmath::normalize(glm::vec3(1e20f, -1.0f, 0.0f));
    EXPECT_EQ(bits(huge.x), bits(0.0f));
    EXPECT_EQ(bits(huge.y), bits(-0.0f));
}

TEST(VectorMaths, TextForms) {
    EXPECT_EQ(vecmath::toString(glm::uvec4(0xffffffffu, 0, 1, 2147483648u)), "uvec4(4294967295, 0, 1, 2147483648)");
    EXPECT_EQ(vecmath::toString(glm::ivec2(intMin, intMax)), "ivec2(-2147483648, 2147483647)");
    // Fixed notation with six decimals makes each -FLT_MAX 47 characters: 4 * 47 + 5 + 3 * 2 + 1 =
    // 200.
    EXPECT_EQ(vecmath::toString(glm::vec4(-std::numeric_limits<float>::max())).size(), 200u);
}

// A stand-in for an engine object with vector members: one bound as a view, one by value.
struct Holder {
    // size and rect use def_readwrite and come back as views; target goes through a property and
    // comes back as a copy.
    glm::vec2 size{300, 200};
    glm::ivec4 rect{1, 2, 3, 4};
    glm::vec2 target{0, 0};
};

PYBIND11_EMBEDDED_MODULE(vectorviews, m) {
    vectorbind::bindVec2<float>(m, "Vec2");
    vectorbind::bindVec2<int>(m, "iVec2");
    vectorbind::bindVec4<int>(m, "iVec4");
    // native() reads size.x, size.y, rect.x and rect.w on the C++ side, so the script can check
    // that writes through a view reached the holder.
    py::class_<Holder, std::shared_ptr<Holder>>(m, "Holder")
        .def(py::init<>())
        .def_readwrite("size", &Holder::size)
        .def_readwrite("rect", &Holder::rect)
        .def_property(
            "target", [](const Holder& h) { return h.target; }, [](Holder& h, const glm::vec2& v) { h.target = v; })
        .def("native", [](const Holder& h) { return py::make_tuple(h.size.x, h.size.y, h.rect.x, h.rect.w); });
}

// Views write through, keep identity under in-place operators and keep their holder alive after
// del; division and property reads return new objects, and assigning a vector copies it.
TEST(VectorViews, WriteThroughKeepAliveAndIdentity) {
    py::scoped_interpreter interpreter;
    py::exec(R"(
import gc, vectorviews as vv
h = vv.Holder()
p = h.size
assert type(p) is vv.Vec2 and h.size is p
p.x = 320
assert h.native()[0] == 320.0
p += vv.Vec2(1, 1)
assert p is h.size and h.native()[:2] == (321.0, 201.0)
p *= 2
assert h.native()[:2] == (642.0, 402.0)
d = p / 2
assert d is not p and h.native()[0] == 642.0
d.x = 0
assert h.native()[0] == 642.0
h.rect += vv.iVec4(1)
assert h.native()[2:] == (2, 5)
s = vv.Vec2(10, 20)
h.size = s
s.x = 1
assert h.native()[:2] == (10.0, 20.0)
del h
gc.collect()
p.y = 7
assert (p.x, p.y) == (10.0, 7.0)
h2 = vv.Holder()
h2.target.x = 5
assert h2.target.x == 0.0
t = h2.target
t.x = 5
h2.target = t
assert h2.target.x == 5.0 and h2.target is not h2.target
# Augmented assignment to a property goes through its setter, copy or view alike.
h2.target += vv.Vec2(1, 1)
h2.target /= 2
assert (h2.target.x, h2.target.y) == (3.0, 0.5)
h2.size /= 2
assert h2.native()[:2] == (150.0, 100.0)
)");
}

} // namespace
