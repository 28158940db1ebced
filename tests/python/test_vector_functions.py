"""The module's vector geometry functions, in single precision."""
import math
import random
import struct

import pytest

import quarnengine as q
from quarnengine import Vec2, Vec3, Vec4, iVec2

NAN = float("nan")


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def test_registered_first_with_the_signatures_of_the_vector_classes():
    names = list(vars(q))
    assert names.index("orientedAngle") < names.index("Vec2")
    order = [n for n in names if n in ("length", "length2", "distance", "distance2", "dot", "orientedAngle")]
    assert order == ["length", "length2", "distance", "distance2", "dot", "orientedAngle"]
    doc = q.length.__doc__
    for n in (2, 3, 4):
        assert f"{n - 1}. length(arg0: quarnengine.Vec{n}) -> float" in doc
    assert doc.index("Vec2") < doc.index("Vec3") < doc.index("Vec4")
    assert "2. orientedAngle(arg0: quarnengine.Vec3, arg1: quarnengine.Vec3, arg2: quarnengine.Vec3) -> float" \
        in q.orientedAngle.__doc__
    for fn in (q.length, q.length2, q.distance, q.distance2, q.dot, q.orientedAngle):
        assert "glm" not in fn.__doc__, fn.__doc__


@pytest.mark.parametrize("expr, expected", [
    (lambda: q.length(Vec2(3, 4)), 5.0),
    (lambda: q.length2(Vec2(3, 4)), 25.0),
    (lambda: q.distance(Vec2(1, 1), Vec2(4, 5)), 5.0),
    (lambda: q.distance2(Vec3(1, 1, 1), Vec3(2, 3, 4)), 14.0),
    (lambda: q.dot(Vec3(1, 2, 3), Vec3(4, 5, 6)), 32.0),
    (lambda: q.dot(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8)), 70.0),
    (lambda: q.length(Vec4(1, 1, 1, 1)), 2.0),
    (lambda: q.length(Vec2(1, 1)), 1.4142135381698608),
    (lambda: q.length(Vec2(1e20, 0)), math.inf),
    (lambda: q.length2(Vec2(1e20, 0)), math.inf),
    (lambda: q.length(Vec2(1e-30, 0)), 0.0),
    (lambda: q.orientedAngle(Vec2(1, 0), Vec2(0, 1)), 1.5707963705062866),
    (lambda: q.orientedAngle(Vec2(0, 1), Vec2(1, 0)), -1.5707963705062866),
    (lambda: q.orientedAngle(Vec2(1, 0), Vec2(-1, 0)), -3.1415927410125732),
    (lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)), 1.5707963705062866),
    (lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -1)), -1.5707963705062866),
    (lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)), 1.5707963705062866),
    (lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)), 3.1415927410125732),
])
def test_values(expr, expected):
    got = expr()
    assert type(got) is float and got == expected


@pytest.mark.parametrize("expr, negative", [
    (lambda: q.orientedAngle(Vec2(1, 0), Vec2(1, 0)), True),
    (lambda: q.orientedAngle(Vec2(2, 0), Vec2(3, 0)), True),  # dot 6 clamped to 1
    (lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)), False),
])
def test_signed_zero_angles(expr, negative):
    got = expr()
    assert got == 0.0 and math.copysign(1, got) == (-1 if negative else 1)


def test_sums_grouped_in_single_precision():
    # Three components: (x*x + y*y) + z*z; four: (x*x + y*y) + (z*z + w*w).
    v3 = Vec3(0.1, 0.001, 0.3)
    x, y, z = (f32(c) for c in (0.1, 0.001, 0.3))
    sq = [f32(c * c) for c in (x, y, z)]
    assert q.length2(v3) == f32(f32(sq[0] + sq[1]) + sq[2])
    v4 = Vec4(0.1, 0.1, 0.3, 0.3)
    a, b = f32(f32(0.1) ** 2), f32(f32(0.3) ** 2)
    assert q.length2(v4) == f32(f32(a + a) + f32(b + b))
    assert q.length(v4) == f32(math.sqrt(q.length2(v4)))


def test_distance_is_symmetric():
    rnd = random.Random(7)
    for _ in range(200):
        a = Vec3(*(rnd.uniform(-1e3, 1e3) for _ in range(3)))
        b = Vec3(*(rnd.uniform(-1e3, 1e3) for _ in range(3)))
        assert q.distance(a, b) == q.distance(b, a)
        assert q.distance2(a, b) == q.distance2(b, a)


def test_nan_propagates():
    for expr in (lambda: q.length(Vec2(NAN, 0)), lambda: q.length2(Vec3(0, NAN, 0)),
                 lambda: q.distance(Vec4(0, 0, 0, NAN), Vec4(0)), lambda: q.distance2(Vec2(0), Vec2(NAN, 0)),
                 lambda: q.dot(Vec2(1, 0), Vec2(NAN, 0)),
                 lambda: q.orientedAngle(Vec2(NAN, 0), Vec2(1, 0)),
                 lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(NAN, 1, 0), Vec3(0, 0, 1))):
        assert math.isnan(expr())
    assert q.orientedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(NAN, 0, 0)) == 1.5707963705062866


def test_arguments_unchanged():
    a, b = Vec2(3, 4), Vec2(1, 0)
    q.distance(a, b), q.orientedAngle(a, b), q.dot(a, b)
    assert (a.x, a.y, b.x, b.y) == (3.0, 4.0, 1.0, 0.0)


@pytest.mark.parametrize("call", [
    lambda: q.length(iVec2(3, 4)),
    lambda: q.dot(Vec2(1, 2), Vec3(1, 2, 3)),
    lambda: q.length((3, 4)),
    lambda: q.length(5),
    lambda: q.distance(Vec2(0, 0), None),
    lambda: q.length(arg0=Vec2(1, 1)),
    lambda: q.orientedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0)),
    lambda: q.orientedAngle(Vec2(1, 0), Vec2(0, 1), Vec2(0, 0)),
])
def test_refused_arguments(call):
    with pytest.raises(TypeError):
        call()
