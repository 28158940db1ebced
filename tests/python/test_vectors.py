"""The nine vector classes: construction, components, text forms, equality and arithmetic."""
import copy
from decimal import Decimal
from fractions import Fraction
import math
import pickle
import struct

import numpy as np
import pytest

import quarnengine as q
from quarnengine import Vec2, Vec3, Vec4, iVec2, iVec3, iVec4, uVec2, uVec3, uVec4

ALL = [Vec2, Vec3, Vec4, iVec2, iVec3, iVec4, uVec2, uVec3, uVec4]
FLOATS = [Vec2, Vec3, Vec4]
INTS = [iVec2, iVec3, iVec4]
UINTS = [uVec2, uVec3, uVec4]
SIZE = {c: int(c.__name__[-1]) for c in ALL}
COMPONENTS = "xyzw"


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def comps(v):
    cls = next(c for c in type(v).__mro__ if c in SIZE)
    return tuple(getattr(v, c) for c in COMPONENTS[:SIZE[cls]])


def make(cls, *values):
    return cls(*values[:SIZE[cls]])


# --- registration -------------------------------------------------------------------------

def test_classes_in_order_with_their_members():
    names = [n for n in vars(q) if n in {c.__name__ for c in ALL}]
    assert names == [c.__name__ for c in ALL]
    for cls in ALL:
        own = [n for n in vars(cls) if not n.startswith("__") or n in (
            "__init__", "__repr__", "__eq__", "__add__", "__iadd__", "__sub__", "__isub__",
            "__mul__", "__imul__", "__rmul__", "__truediv__")]
        expected = ["__init__", *COMPONENTS[:SIZE[cls]], "__repr__", "__eq__", "__add__", "__iadd__",
                    "__sub__", "__isub__", "__mul__", "__imul__", "__rmul__", "__truediv__"]
        if cls in FLOATS:
            expected.append("normalize")
        assert [n for n in own if not n.startswith("_pybind11")] == expected
        assert cls.__doc__ is None
        assert cls.__hash__ is None


@pytest.mark.parametrize("cls", ALL)
def test_not_hashable_not_picklable_no_extra_attributes(cls):
    v = make(cls, 1, 2, 3, 4)
    with pytest.raises(TypeError):
        hash(v)
    with pytest.raises(TypeError):
        {v}
    with pytest.raises(TypeError):
        pickle.dumps(v)
    with pytest.raises(TypeError):
        copy.copy(v)
    with pytest.raises(AttributeError):
        v.extra = 1
    with pytest.raises(AttributeError):
        del v.x
    assert comps(v) == comps(make(cls, 1, 2, 3, 4))


def test_normalize_only_on_float_classes():
    for cls in INTS + UINTS:
        with pytest.raises(AttributeError):
            make(cls, 1, 2, 3, 4).normalize
    assert Vec3.normalize.__doc__.startswith("normalize(self: quarnengine.Vec3) -> quarnengine.Vec3")


def test_signatures_name_module_classes():
    assert "__init__(self: quarnengine.Vec4, arg0: float, arg1: quarnengine.Vec2, arg2: float) -> None" \
        in Vec4.__init__.__doc__
    assert "arg0: int, arg1: quarnengine.uVec3" in uVec4.__init__.__doc__
    assert "__mul__(self: quarnengine.iVec2, arg0: int) -> quarnengine.iVec2" in iVec2.__mul__.__doc__


# --- construction -------------------------------------------------------------------------

@pytest.mark.parametrize("args, expected", [
    ((Vec2(1, 2), Vec2(3, 4)), (1, 2, 3, 4)),
    ((1, Vec2(2, 3), 4), (1, 2, 3, 4)),
    ((1, 2, Vec2(3, 4)), (1, 2, 3, 4)),
    ((Vec2(1, 2), 3, 4), (1, 2, 3, 4)),
    ((1, Vec3(2, 3, 4)), (1, 2, 3, 4)),
    ((Vec3(1, 2, 3), 4), (1, 2, 3, 4)),
    ((1.5,), (1.5,) * 4),
    ((1, 2, 3, 4), (1, 2, 3, 4)),
])
def test_vec4_constructors(args, expected):
    v = Vec4(*args)
    assert comps(v) == expected and all(type(c) is float for c in comps(v))


@pytest.mark.parametrize("kind", [FLOATS, INTS, UINTS])
def test_mixed_constructors_per_kind(kind):
    v2, v3, v4 = kind
    assert comps(v3(2, v2(5, 6))) == (2, 5, 6)
    assert comps(v3(v2(5, 6), 2)) == (5, 6, 2)
    assert comps(v3(7)) == (7, 7, 7)
    assert comps(v4(v2(1, 2), v2(3, 4))) == (1, 2, 3, 4)
    assert comps(v4(v3(1, 2, 3), 4)) == (1, 2, 3, 4)
    assert comps(v2(9)) == (9, 9)


@pytest.mark.parametrize("call", [
    lambda: Vec2(),
    lambda: Vec2(Vec2(1, 2)),
    lambda: Vec2((1, 2)),
    lambda: Vec2(x=1, y=2),
    lambda: Vec2(1, 2, 3),
    lambda: Vec4(1.0, Vec2(2, 3)),
    lambda: Vec4(Vec2(2, 3), 1.0),
    lambda: Vec4(Vec3(1, 2, 3)),
    lambda: Vec3(iVec2(1, 2), 3),
    lambda: iVec3(Vec2(1, 2), 3),
    lambda: uVec4(iVec2(1, 2), iVec2(3, 4)),
    lambda: iVec2(2.0),
    lambda: uVec3(1.5, 2, 3),
    lambda: iVec2(2147483648),
    lambda: iVec2(-2147483649),
    lambda: uVec2(-1),
    lambda: uVec2(4294967296),
    lambda: Vec2("1"),
    lambda: Vec2(None),
    lambda: Vec2(10 ** 400),
])
def test_refused_constructions(call):
    with pytest.raises(TypeError):
        call()


def test_scalar_conversions_at_construction():
    assert comps(Vec2(0)) == (0.0, 0.0)
    assert comps(Vec2(True)) == (1.0, 1.0)
    assert Vec2(0.1).x == 0.10000000149011612
    assert Vec2(1e39).x == math.inf and Vec2(-1e39).y == -math.inf
    assert all(math.isnan(c) for c in comps(Vec2(float("nan"))))
    assert comps(iVec4(7)) == (7, 7, 7, 7)
    assert comps(iVec2(-2147483648)) == (-2147483648, -2147483648)
    assert comps(uVec2(4294967295)) == (4294967295, 4294967295)
    assert comps(iVec2(True, False)) == (1, 0)

    class Index:
        def __index__(self):
            return 5
    assert comps(iVec2(Index())) == (5, 5) and comps(Vec2(Index())) == (5.0, 5.0)
    # A number without __index__ is no int, whole or not (int() would truncate it); it is a float.
    for number in (Decimal("-3.7"), Fraction(7, 2), Decimal("2"), np.float32(2), np.longdouble(2)):
        with pytest.raises(TypeError):
            iVec2(number, 1)
    assert comps(Vec2(Decimal("0.1"))) == (f32(0.1), f32(0.1))
    with pytest.raises(TypeError):
        uVec2(Decimal("-1.5"))


# --- components and text form -------------------------------------------------------------

@pytest.mark.parametrize("cls", ALL)
def test_components_read_and_write_one_at_a_time(cls):
    v = make(cls, 1, 2, 3, 4)
    for i, c in enumerate(COMPONENTS[:SIZE[cls]]):
        setattr(v, c, 10 + i)
        got = getattr(v, c)
        assert got == 10 + i and type(got) is (float if cls in FLOATS else int)
    assert comps(v) == tuple(range(10, 10 + SIZE[cls]))
    for bad in ("1", None):
        with pytest.raises(TypeError):
            v.x = bad
    assert v.x == 10


@pytest.mark.parametrize("value, stored", [
    (1e39, math.inf), (-1e39, -math.inf), (16777217, 16777216.0), (2147483649, 2147483648.0),
    (True, 1.0), (0.1, 0.10000000149011612),
])
def test_float_component_rounds_to_single_precision(value, stored):
    v = Vec3(0)
    v.y = value
    assert v.y == stored and comps(v)[::2] == (0.0, 0.0)


@pytest.mark.parametrize("cls, good, bad", [
    (iVec2, [-2147483648, 2147483647], [2.0, 2147483648, -2147483649]),
    (uVec2, [0, 4294967295], [2.0, -1, 4294967296]),
])
def test_integer_component_range(cls, good, bad):
    v = cls(3)
    for value in good:
        v.x = value
        assert v.x == value
    for value in bad:
        with pytest.raises(TypeError):
            v.x = value
    assert v.x == good[-1] and v.y == 3
    with pytest.raises(TypeError, match=r"Invoked with: [iu]vec2\(\d+, 3\), 2\.0"):
        v.x = 2.0
    with pytest.raises(TypeError):
        Vec2(0).x = 10 ** 400


@pytest.mark.parametrize("v, text", [
    (Vec2(1, 2), "vec2(1.000000, 2.000000)"),
    (Vec3(0.1, -2.5, 1e10), "vec3(0.100000, -2.500000, 10000000000.000000)"),
    (Vec4(0.5, 1.25, -0.0, 3), "vec4(0.500000, 1.250000, -0.000000, 3.000000)"),
    (Vec2(0.0078125, 0.0234375), "vec2(0.007812, 0.023438)"),
    (Vec3(1e39, -1e39, float("nan")), "vec3(inf, -inf, nan)"),
    (Vec2(-float("nan"), 0), "vec2(-nan, 0.000000)"),
    (iVec2(1, -2), "ivec2(1, -2)"),
    (iVec3(0, 2147483647, -2147483648), "ivec3(0, 2147483647, -2147483648)"),
    (iVec4(1, 2, 3, 4), "ivec4(1, 2, 3, 4)"),
    (uVec2(4294967295, 2147483648), "uvec2(4294967295, 2147483648)"),
    (uVec3(1, 2, 3), "uvec3(1, 2, 3)"),
    (uVec4(0, 1, 2, 3), "uvec4(0, 1, 2, 3)"),
])
def test_text_form(v, text):
    assert repr(v) == text and str(v) == text


def test_longest_text_and_subclass_text():
    lowest = -3.4028234663852886e38
    text = repr(Vec4(lowest))
    assert len(text) == 200 and text.startswith("vec4(-340282346638528859811704183484516925440.000000, ")

    class Mine(iVec2):
        pass
    m = Mine(1, 2)
    assert repr(m) == "ivec2(1, 2)"


# --- normalize ----------------------------------------------------------------------------

@pytest.mark.parametrize("v, component, expected", [
    (Vec2(3, 4), "x", 0.6000000238418579),
    (Vec2(1, 10), "y", 0.9950372576713562),
    (Vec3(0.1, 0.001, 0.3), "x", 0.31622615456581116),
    (Vec4(0.1, 0.1, 0.3, 0.3), "x", 0.22360680997371674),
])
def test_normalize_single_precision(v, component, expected):
    before = comps(v)
    n = v.normalize()
    assert getattr(n, component) == expected
    assert type(n) is type(v) and n is not v and comps(v) == before


def test_normalize_degenerate_and_subclass():
    assert repr(Vec2(3, 4).normalize()) == "vec2(0.600000, 0.800000)"
    assert repr(Vec2(0, 0).normalize()) == "vec2(-nan, -nan)"
    assert repr(Vec3(1e20, 0, 0).normalize()) == "vec3(0.000000, 0.000000, 0.000000)"
    assert all(math.isnan(c) for c in comps(Vec4(1, float("nan"), 0, 0).normalize()))

    class Dir(Vec3):
        pass
    assert type(Dir(0, 0, 2).normalize()) is Vec3


# --- equality -----------------------------------------------------------------------------

def test_equality():
    assert Vec2(1, 2) == Vec2(1, 2)
    assert Vec2(1, 2) != Vec2(1, 3)
    assert Vec2(0.0, 1) == Vec2(-0.0, 1)
    nan = Vec3(0, float("nan"), 0)
    assert not (nan == nan) and nan != nan
    for other in (1, (1, 2), iVec2(1, 2), Vec3(1, 2, 0), None):
        assert not (Vec2(1, 2) == other) and Vec2(1, 2) != other
    assert uVec2(4294967295, 0) == uVec2(4294967295, 0) and iVec4(1, 2, 3, 4) != iVec4(1, 2, 3, 5)


# --- arithmetic ---------------------------------------------------------------------------

@pytest.mark.parametrize("cls", ALL)
def test_arithmetic_per_class(cls):
    a, b = make(cls, 6, 8, 10, 12), make(cls, 1, 2, 3, 4)
    n = SIZE[cls]
    assert comps(a + b) == (7, 10, 13, 16)[:n]
    assert comps(a - b) == (5, 6, 7, 8)[:n]
    assert comps(a * b) == (6, 16, 30, 48)[:n]
    assert comps(a * 2) == comps(2 * a) == (12, 16, 20, 24)[:n]
    assert comps(a / 2) == (3, 4, 5, 6)[:n]
    assert comps(a) == (6, 8, 10, 12)[:n] and comps(b) == (1, 2, 3, 4)[:n]
    for result in (a + b, a - b, a * b, a * 2, 2 * a, a / 2):
        assert type(result) is cls
    for other in (make(ALL[(ALL.index(cls) + 3) % 9], 1, 2, 3, 4), (1, 2), None):
        with pytest.raises(TypeError):
            a + other
        with pytest.raises(TypeError):
            a - other
    with pytest.raises(TypeError):
        -a
    with pytest.raises(TypeError):
        a + 1
    with pytest.raises(TypeError):
        2 / a


@pytest.mark.parametrize("cls", INTS + UINTS)
def test_integer_scalars_refuse_floats(cls):
    v = make(cls, 1, 2, 3, 4)
    for expr in (lambda: v * 1.5, lambda: v * 2.0, lambda: 2.0 * v, lambda: v / 2.0):
        with pytest.raises(TypeError):
            expr()


def test_float_arithmetic_is_single_precision_ieee():
    assert (Vec2(0.1, 0) + Vec2(0.2, 0)).x == 0.30000001192092896
    assert comps(Vec2(1, 2) * 2.0) == (2.0, 4.0) and comps(Vec2(1, 2) / 2) == (0.5, 1.0)
    assert comps(Vec2(1, -1) / 0.0) == (math.inf, -math.inf)
    z = Vec2(0, 1) / 0
    assert math.isnan(z.x) and z.y == math.inf
    assert (Vec2(3e38, 0) * 2).x == math.inf
    assert (Vec2(1, 0) * 1e39).x == math.inf
    assert comps(Vec3(1, 2, 3) * Vec3(2, 3, 4)) == (2, 6, 12)
    assert (Vec2(1, 0) / 3).x == f32(f32(1) / 3) == 0.3333333432674408
    assert comps(-1 * Vec2(1, -2)) == comps(Vec2(1, -2) * -1) == (-1.0, 2.0)


@pytest.mark.parametrize("expr, expected", [
    (lambda: iVec2(2147483647, 0) + iVec2(1, 0), (-2147483648, 0)),
    (lambda: iVec2(-2147483648, 0) - iVec2(1, 0), (2147483647, 0)),
    (lambda: iVec2(65536, 3) * iVec2(65536, 3), (0, 9)),
    (lambda: iVec2(-2147483648, 5) * -1, (-2147483648, -5)),
    (lambda: -1 * iVec2(-2147483648, 5), (-2147483648, -5)),
    (lambda: iVec2(2147483647, 1) * 2147483647, (1, 2147483647)),
    (lambda: iVec2(7, -7) / 2, (3, -3)),
    (lambda: iVec2(-2147483648, 1) / 2, (-1073741824, 0)),
    (lambda: uVec2(0, 5) - uVec2(1, 2), (4294967295, 3)),
    (lambda: uVec2(4294967295, 1) + uVec2(1, 1), (0, 2)),
    (lambda: uVec2(65536, 2) * 65536, (0, 131072)),
    (lambda: uVec2(7, 9) / 2, (3, 4)),
    (lambda: uVec2(4294967295, 9) / 4294967295, (1, 0)),
])
def test_integer_arithmetic_wraps(expr, expected):
    assert comps(expr()) == expected


def test_unsigned_scalar_range():
    for s in (-1, 4294967296):
        with pytest.raises(TypeError):
            uVec2(1, 1) * s
        with pytest.raises(TypeError):
            s * uVec2(1, 1)
    assert comps(uVec2(1, 1) * 4294967295) == (4294967295, 4294967295)


@pytest.mark.parametrize("cls", INTS + UINTS)
def test_integer_division_by_zero_raises(cls):
    v = make(cls, 1, 2, 3, 4)
    with pytest.raises(ZeroDivisionError):
        v / 0
    with pytest.raises(ZeroDivisionError):
        v / False
    assert comps(v) == (1, 2, 3, 4)[:SIZE[cls]]


@pytest.mark.parametrize("cls", INTS)
def test_most_negative_divided_by_minus_one_raises(cls):
    v = make(cls, 4, 6, 8, -2147483648)
    v.y = -2147483648
    with pytest.raises(ArithmeticError):
        v / -1
    assert comps(make(cls, 4, 6, 8, 2) / -1) == (-4, -6, -8, -2)[:SIZE[cls]]


# --- in-place operators -------------------------------------------------------------------

@pytest.mark.parametrize("cls", ALL)
def test_in_place_operators_change_the_object_itself(cls):
    a = make(cls, 1, 1, 1, 1)
    b = a
    a += make(cls, 1, 0, 0, 0)
    assert a is b and comps(b)[:2] == (2, 1)
    a -= make(cls, 1, 1, 1, 1)
    assert a is b and comps(b)[:2] == (1, 0)
    a *= 3
    assert a is b and comps(b)[:2] == (3, 0)
    # No in-place division or in-place vector product: a new object is bound.
    a /= 3
    assert a is not b and comps(a)[:2] == (1, 0) and comps(b)[:2] == (3, 0)
    c = make(cls, 2, 2, 2, 2)
    d = c
    c *= make(cls, 2, 2, 2, 2)
    assert c is not d and comps(c)[0] == 4 and comps(d)[0] == 2


def test_in_place_refusals_leave_the_vector_unchanged():
    a = Vec2(1, 1)
    with pytest.raises(TypeError):
        a += iVec2(1, 1)
    with pytest.raises(TypeError):
        a -= (1, 1)
    b = iVec2(1, 1)
    with pytest.raises(TypeError):
        b *= 1.5
    assert comps(a) == (1.0, 1.0) and comps(b) == (1, 1)
    u = uVec2(0, 0)
    u -= uVec2(1, 0)
    assert comps(u) == (4294967295, 0)


def test_subclass_instances_are_accepted_and_keep_identity_in_place():
    class Pos(Vec2):
        pass
    p = Pos(1, 2)
    same = p
    p += Vec2(1, 1)
    assert p is same and type(p) is Pos and comps(p) == (2.0, 3.0)
    assert type(p + Vec2(0, 0)) is Vec2
    assert comps(Vec3(p, 5)) == (2.0, 3.0, 5.0)
    assert q.length(Pos(3, 4)) == 5.0
