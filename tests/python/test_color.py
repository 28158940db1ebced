"""Color: constructors and their overload order, channel and tuple properties, equality."""
import math

import numpy as np
import pytest

import quarnengine as q

FORMAT = "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)"
BOUNDS = ("Parameter out of bounds, please enter float values between 0 and 1 "
          "or int values between 0 and 255")


@pytest.mark.parametrize("args, rgba", [
    ((), (0, 0, 0, 0)),
    (("#FF8000",), (255, 128, 0, 255)),
    (("#ff800080",), (255, 128, 0, 128)),
    (("#F 0000",), (15, 0, 0, 255)),
    (("#-10000",), (255, 0, 0, 255)),
    ((255, 128, 0), (255, 128, 0, 255)),
    ((1, 1, 1), (1, 1, 1, 255)),          # ints are bytes, not fractions
    ((1, 2, 3, 4), (1, 2, 3, 4)),
    ((True, 0, 0), (1, 0, 0, 255)),
    ((1.0, 1.0, 1.0), (255, 255, 255, 255)),
    ((0.5, 0.5, 0.5), (127, 127, 127, 255)),
    ((0.0, 0.0, 0.0, 0.0), (0, 0, 0, 0)),
    ((0, 0, 0.5), (0, 0, 127, 255)),      # mixed: every value becomes a fraction
    ((float("nan"), 0.0, 0.0), (0, 0, 0, 255)),
    ((np.int64(200), np.uint8(50), np.int8(1)), (200, 50, 1, 255)),   # numpy's ints are bytes
    ((np.float32(0.5),) * 3, (127, 127, 127, 255)),                    # and its floats fractions
    ((np.float32(1), np.float32(0), np.float32(0), np.float32(1)), (255, 0, 0, 255)),
])
def test_constructors(args, rgba):
    assert q.Color(*args).rgba == rgba


@pytest.mark.parametrize("args, message", [
    (("FF8000",), FORMAT),
    (("#FF800",), FORMAT),
    (("#FF80000",), FORMAT),
    (("",), FORMAT),
    (("#é0000",), "stoi"),               # 7 bytes in UTF-8, not hexadecimal
    (("#GG0000",), "stoi"),
    (("#00FFGG",), "stoi"),
    ((256, 0, 0), BOUNDS),                # out-of-range ints fall through to the fraction test
    ((-1, 0, 0), BOUNDS),
    ((255, 255, 255, 0.5), BOUNDS),
    ((1.5, 0.0, 0.0), BOUNDS),
    ((0.0, 0.0, 0.0, -0.1), BOUNDS),
    ((float("inf"), 0.0, 0.0), BOUNDS),
])
def test_constructor_errors(args, message):
    with pytest.raises(ValueError) as e:
        q.Color(*args)
    assert str(e.value) == message


@pytest.mark.parametrize("args", [(1, 2), (1, 2, 3, 4, 5), ("1", 2, 3), (None,), (b"x", 1, 2)])
def test_unmatched_constructor_raises_type_error(args):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        q.Color(*args)


def test_fraction_reads_are_single_precision():
    c = q.Color(128, 0, 255, 0)
    assert c.rf == 0.501960813999176025390625   # 128 / 255 in single precision, widened
    assert c.rf != 128 / 255
    assert (c.gf, c.bf, c.af) == (0.0, 1.0, 0.0)
    assert c.rgbf == (c.rf, 0.0, 1.0)
    assert c.rgbaf == (c.rf, 0.0, 1.0, 0.0)


@pytest.mark.parametrize("value, byte", [
    (1.5, 126), (2.0, 254), (-0.1, 231), (0.5, 127), (1, 255),
    (float("nan"), 0), (float("inf"), 0), (-float("inf"), 0), (1e30, 0), (1e300, 0),
])
def test_fraction_setters_wrap_without_test(value, byte):
    for name in ("rf", "gf", "bf", "af"):
        c = q.Color(9, 9, 9, 9)
        setattr(c, name, value)
        assert getattr(c, name[0]) == byte
        others = [getattr(c, ch) for ch in "rgba" if ch != name[0]]
        assert others == [9, 9, 9]


def test_tuple_fraction_setters():
    c = q.Color(9, 9, 9, 9)
    c.rgbf = (2.0, 0, 0)
    assert c.rgba == (254, 0, 0, 9)
    c.rgbaf = [1.5, -0.1, 1.0, 0.5]
    assert c.rgba == (126, 231, 255, 127)


def test_byte_setters():
    c = q.Color()
    c.r, c.g, c.b, c.a = 1, 2, 3, 4
    assert c.rgba == (1, 2, 3, 4)
    c.rgb = [10, 20, 30]           # any sequence; alpha untouched
    assert c.rgba == (10, 20, 30, 4)
    c.rgba = (5, 6, 7, 8)
    assert c.rgba == (5, 6, 7, 8)
    assert c.rgb == (5, 6, 7)


@pytest.mark.parametrize("name, value", [
    ("r", 256), ("r", -1), ("r", 1.5), ("a", "1"),
    ("rf", "x"),
    ("rgb", (1, 2)), ("rgb", (1, 2, 256)), ("rgb", (1, 2, 3, 4)), ("rgb", 7),
    ("rgba", (1, 2, 3)), ("rgba", (1, 2, 3, 4.0)),
    ("rgbf", (1.0, 2.0)), ("rgbaf", (0.0, 0.0, 0.0, "x")),
])
def test_refused_writes_leave_the_color_unchanged(name, value):
    c = q.Color(11, 22, 33, 44)
    with pytest.raises(TypeError):
        setattr(c, name, value)
    assert c.rgba == (11, 22, 33, 44)


def test_equality_and_hash():
    assert q.Color(1, 2, 3) == q.Color(1, 2, 3)
    assert not (q.Color(1, 2, 3) == q.Color(1, 2, 3, 254))
    assert q.Color(1, 2, 3) != q.Color(1, 2, 3, 254)
    assert not (q.Color() == 0)
    assert q.Color() != (0, 0, 0, 0)
    with pytest.raises(TypeError):
        hash(q.Color())
    with pytest.raises(TypeError):
        {q.Color()}


def test_values_are_independent_copies():
    a = q.Color(1, 2, 3)
    b = q.Color(a.r, a.g, a.b)
    b.r = 200
    assert a.r == 1
