"""Numbers and lists of numbers as arguments: numpy's dtypes, as scalars and as arrays, against each
kind of conversion (vectors, colours, unit fields, heightmap and unit manager lists, asset lists),
and sequences whose __len__ disagrees with their items."""
import operator
import warnings

import numpy as np
import pytest

import quarnengine as q

pytestmark = pytest.mark.forked

DTYPES = [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64,
          np.float16, np.float32, np.float64, np.longdouble, np.complex64, np.complex128, np.clongdouble,
          np.object_]


def has_index(dtype):
    """Whether this numpy reads a number of `dtype` as an integer (np.bool_ has __index__ up to numpy 1.x)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            operator.index(np.ones(1, dtype=dtype)[0])
            return True
        except TypeError:
            return False


def one(dtype):
    """The number 1 of `dtype` (an object array's item is a Python int)."""
    return np.ones(1, dtype=dtype)[0]


@pytest.fixture
def scene(window):
    hm = window.create(q.Heightmap, q.iVec2(2, 2))
    units = window.create(q.UnitManager, hm)
    unit = units.create(q.Unit, q.UnitAsset(q.Color("#c83228"), q.iVec2(4, 4)), q.Vec2(1, 1))
    return {"hm": hm, "units": units, "unit": unit, "asset": q.AnimatedUnitAsset(["a.png"], [1.0], [0.0])}


def set_attr(obj, name, value):
    setattr(obj, name, value)
    return getattr(obj, name)


# Each call takes one number x and gives back what it stored.
INT_CALLS = {
    "iVec2": lambda s, x: q.iVec2(x, 1).x,
    "uVec3": lambda s, x: q.uVec3(x, 1, 1).x,
    "Color.r": lambda s, x: set_attr(q.Color(), "r", x),
    "Unit.type": lambda s, x: set_attr(s["unit"], "type", x),
    "setTextureID": lambda s, x: (s["hm"].setTextureID(q.iVec2(0, 0), x), s["hm"].getTextureIDs()[0])[1],
    "getVisibleTypes": lambda s, x: len(s["units"].getVisibleTypes(x)) + 1,
}
FLOAT_CALLS = {
    "Vec2": lambda s, x: q.Vec2(x, 1).x,
    "Color.rf": lambda s, x: set_attr(q.Color(), "rf", x),
    "Unit.speed": lambda s, x: set_attr(s["unit"], "speed", x),
    "setHeight": lambda s, x: (s["hm"].setHeight(q.iVec2(0, 0), x), s["hm"].getHeights()[0])[1],
    "setVisibleTypes range": lambda s, x: (s["units"].setVisibleTypes(0, [1], x), 1.0)[1],
}


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("call", INT_CALLS.values(), ids=INT_CALLS.keys())
def test_an_int_parameter_takes_a_numpy_number_that_has_index(scene, call, dtype):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no ComplexWarning, no truncation warned of
        warnings.simplefilter("ignore", DeprecationWarning)  # numpy 1.x's bool_.__index__
        if has_index(dtype):
            assert call(scene, one(dtype)) == 1
        else:
            with pytest.raises(TypeError, match="incompatible"):
                call(scene, np.array([2.9], dtype=dtype)[0])


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("call", FLOAT_CALLS.values(), ids=FLOAT_CALLS.keys())
def test_a_float_parameter_takes_every_real_numpy_number(scene, call, dtype):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", DeprecationWarning)
        if np.dtype(dtype).kind == "c":
            for value in (np.array([2 + 5j], dtype=dtype)[0], np.array(2 + 5j, dtype=dtype)):
                with pytest.raises(TypeError, match="incompatible"):
                    call(scene, value)
        else:
            assert call(scene, one(dtype)) == 1


def test_python_complex_and_truncating_objects_stay_refused(scene):
    class Whole:
        def __int__(self):
            return 3

    for value in (1.5, 2 + 0j, Whole(), np.array(2.9, dtype=np.float32)):
        with pytest.raises(TypeError):
            q.iVec2(value, 1)
    with pytest.raises(TypeError):
        q.Vec2(2 + 0j)


# Each call takes a list (or an array) of n numbers and gives back what it stored.
INT_LIST_CALLS = {
    "setTextureIDs": (4, lambda s, v: (s["hm"].setTextureIDs(v), s["hm"].getTextureIDs())[1]),
    "setVisibleTypes": (4, lambda s, v: (s["units"].setVisibleTypes(0, v, 1.0), s["units"].getVisibleTypes(0))[1]),
    "replayDelays": (1, lambda s, v: set_attr(s["asset"], "replayDelays", v)),
    "Color.rgba": (4, lambda s, v: set_attr(q.Color(), "rgba", v)),
    "Color.rgb": (3, lambda s, v: set_attr(q.Color(), "rgb", v)),
}
FLOAT_LIST_CALLS = {
    "setHeights": (9, lambda s, v: (s["hm"].setHeights(v), s["hm"].getHeights())[1]),
    "animDurations": (1, lambda s, v: set_attr(s["asset"], "animDurations", v)),
    "Color.rgbaf": (4, lambda s, v: set_attr(q.Color(), "rgbaf", v)),
}


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("n, call", INT_LIST_CALLS.values(), ids=INT_LIST_CALLS.keys())
def test_a_list_of_ints_takes_an_array_of_a_dtype_that_has_index(scene, n, call, dtype):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", DeprecationWarning)
        if has_index(dtype):
            assert list(call(scene, np.ones(n, dtype=dtype))) == list(call(scene, [1] * n))
        else:
            for values in (np.full(n, 1.7, dtype=dtype), [np.array([2.99], dtype=dtype)[0]] * n):
                with pytest.raises(TypeError, match="incompatible"):
                    call(scene, values)


def test_an_object_array_is_read_item_by_item(scene):
    assert scene["hm"].setTextureIDs(np.array([1, 0, np.int8(2), 0], dtype=object)) is None
    assert scene["hm"].getTextureIDs() == [1, 0, 2, 0]
    with pytest.raises(TypeError, match="incompatible"):
        scene["hm"].setTextureIDs(np.array([1, 0, np.float32(2.5), 0], dtype=object))
    assert scene["hm"].getTextureIDs() == [1, 0, 2, 0]


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("n, call", FLOAT_LIST_CALLS.values(), ids=FLOAT_LIST_CALLS.keys())
def test_a_list_of_floats_takes_an_array_of_every_real_dtype(scene, n, call, dtype):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", DeprecationWarning)
        if np.dtype(dtype).kind == "c":
            for values in (np.full(n, 2 + 5j, dtype=dtype), [np.array([2 + 5j], dtype=dtype)[0]] * n):
                with pytest.raises(TypeError, match="incompatible"):
                    call(scene, values)
        else:
            assert list(call(scene, np.ones(n, dtype=dtype))) == [1.0] * n


class Lying:
    """A sequence of `items` whose __len__ answers `length` (or raises it, when an exception)."""

    def __init__(self, items, length):
        self.items, self.length = list(items), length

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, i):
        if i >= len(self.items):
            raise IndexError  # without text, as many sequences do
        return self.items[i]


# (id, items, what __len__ answers, the ValueError's text; None when __len__'s own error propagates)
LYING = [
    ("more than it yields", 2, 5, "the __len__ of a Lying gave 5, but iterating it gave 2 items"),
    ("fewer than it yields", 5, 2, "the __len__ of a Lying gave 2, but iterating it gave more items"),
    ("none of many", 3, 0, "the __len__ of a Lying gave 0, but iterating it gave more items"),
    ("huge", 3, 2**62, "the __len__ of a Lying gave 4611686018427387904, more items than a list can hold"),
    ("beyond 64 bits", 3, 2**70, "the __len__ of a Lying gave 1180591620717411303424, more items than a list can hold"),
    ("negative", 3, -1, "the __len__ of a Lying gave -1, which is no length"),
    ("raising", 3, KeyError("mine"), None),
]


@pytest.mark.parametrize("items, length, text", [c[1:] for c in LYING], ids=[c[0] for c in LYING])
@pytest.mark.parametrize("call", ["setTextureIDs", "setVisibleTypes", "replayDelays", "setHeights", "animDurations"])
def test_a_list_whose_len_lies_is_a_value_error_naming_the_length(scene, call, items, length, text):
    calls = dict(INT_LIST_CALLS, **FLOAT_LIST_CALLS)
    n, do = calls[call]
    before = list(do(scene, [0] * n))
    seq = Lying(range(items), length)
    if text is None:
        with pytest.raises(KeyError, match="mine"):
            do(scene, seq)
    else:
        with pytest.raises(ValueError) as e:
            do(scene, seq)
        assert str(e.value) == text
    assert list(do(scene, [0] * n)) == before


@pytest.mark.parametrize("items, length, error", [
    (2, 4, "the __len__ of a Lying gave 4, but iterating it gave 2 items"),
    (9, 4, "the __len__ of a Lying gave 4, but iterating it gave more items"),
    (4, -3, "the __len__ of a Lying gave -3, which is no length"),
    (4, 2**62, TypeError),   # as any length other than four
    (4, 3, TypeError),
], ids=["more", "fewer", "negative", "huge", "other"])
@pytest.mark.parametrize("name", ["rgba", "rgbaf"])
def test_a_colour_set_from_a_sequence_whose_len_lies(name, items, length, error):
    c = q.Color(1, 2, 3, 4)
    if error is TypeError:
        with pytest.raises(TypeError, match="incompatible"):
            setattr(c, name, Lying([1] * items, length))
    else:
        with pytest.raises(ValueError) as e:
            setattr(c, name, Lying([1] * items, length))
        assert str(e.value) == error
    assert c.rgba == (1, 2, 3, 4)


def test_sequences_that_tell_the_truth_still_convert(scene):
    assert list(INT_LIST_CALLS["setTextureIDs"][1](scene, Lying([3, 2, 1, 0], 4))) == [3, 2, 1, 0]
    c = q.Color()
    c.rgba = Lying([5, 6, 7, 8], 4)
    assert c.rgba == (5, 6, 7, 8)
    c.rgb = range(3)
    assert c.rgba == (0, 1, 2, 8)


def outcome(call, scene, values):
    """What a call made of `values`: its stored result, or its error's type and text (up to the
    arguments it was invoked with, which differ)."""
    try:
        return "stored", repr(list(call(scene, values)))
    except Exception as e:  # noqa: BLE001 - the two paths must agree on any error
        return type(e).__name__, str(e).split("Invoked with")[0]


# Values of every kind an array meets: fractions, negatives, the ends of the integer types (and
# past them, where the dtype wraps), subnormal halves, and the non-finite.
ARRAY_VALUES = [0, 1, -3, 0.5, 255, 256, -129, 2.0**31, 2.0**63, 1e-7, 65504, float("inf"), float("nan")]
LAYOUTS = {
    "contiguous": lambda a: a,
    "strided": lambda a: np.repeat(a, 2)[::2],
    "reversed": lambda a: a[::-1],
    "big-endian": lambda a: a.astype(a.dtype.newbyteorder(">")),
    "empty": lambda a: a[:0],
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("n, call", [INT_LIST_CALLS["setTextureIDs"], INT_LIST_CALLS["replayDelays"],
                                     FLOAT_LIST_CALLS["setHeights"], FLOAT_LIST_CALLS["animDurations"]],
                         ids=["setTextureIDs", "replayDelays", "setHeights", "animDurations"])
def test_an_array_is_read_as_its_items_are(scene, n, call, dtype, layout):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for start in range(0, len(ARRAY_VALUES) - n + 1, max(1, n // 3)):
            values = layout(np.array(ARRAY_VALUES[start:start + n] * 2, dtype=np.float64)[:n].astype(dtype))
            if len(values) == 0:
                values = np.resize(values, n)[:0]
            # The scalars of the array, a list read item by item, are the reference.
            assert outcome(call, scene, values) == outcome(call, scene, list(values)), values


class Raising:
    """A number whose own conversions raise `error`."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error

    def __index__(self):
        raise self.error


RAISING_CALLS = {
    "Vec2": lambda s, x: q.Vec2(x, 1),
    "iVec2": lambda s, x: q.iVec2(x, 1),
    "Color": lambda s, x: q.Color(x, 1, 2, 3),
    "Unit.speed": lambda s, x: setattr(s["unit"], "speed", x),
    "Unit.type": lambda s, x: setattr(s["unit"], "type", x),
    "setHeights": lambda s, x: s["hm"].setHeights([0.0] * 8 + [x]),
    "setTextureIDs": lambda s, x: s["hm"].setTextureIDs(np.array([0, 0, 0, x], dtype=object)),
}


@pytest.mark.parametrize("call", RAISING_CALLS.values(), ids=RAISING_CALLS.keys())
def test_what_a_value_raises_in_its_conversion_comes_through(scene, call):
    for error in (KeyboardInterrupt(), MemoryError(), SystemExit(3)):
        with pytest.raises(type(error)):
            call(scene, Raising(error))
    with pytest.raises(TypeError, match="incompatible") as e:
        call(scene, Raising(ValueError("mine")))
    assert isinstance(e.value.__cause__, ValueError) and str(e.value.__cause__) == "mine"


class Endless:
    """A sequence whose __len__ says `length` and whose iterator never ends."""

    def __init__(self, length):
        self.length = length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return 1.0

    def __iter__(self):
        while True:
            yield 1


def test_a_length_no_memory_could_hold_is_refused_before_any_item(scene):
    for call in ("setHeights", "animDurations", "setTextureIDs"):
        n, do = dict(INT_LIST_CALLS, **FLOAT_LIST_CALLS)[call]
        with pytest.raises(ValueError, match=r"^the __len__ of a Endless gave 1099511627776, more items than a list"):
            do(scene, Endless(2**40))
        with pytest.raises(ValueError, match=r"gave 5, but iterating it gave more items"):
            do(scene, Endless(5))


@pytest.mark.parametrize("edit, then", [(list.pop, "8"), (lambda v: v.append(0.0), "10"), (list.clear, "0")],
                         ids=["shrinks", "grows", "empties"])
def test_a_list_changed_while_it_is_read_says_so(scene, edit, then):
    values = [0.0] * 9

    class Editing:
        def __float__(self):
            edit(values)
            return 1.0

    values[0] = Editing()
    with pytest.raises(ValueError) as e:
        scene["hm"].setHeights(values)
    assert str(e.value) == f"the list changed while it was read: it held 9 items, then {then}"


def test_an_uninitialised_unit_from_a_generator_is_refused_by_name(scene):
    units = q.UnitVector([scene["unit"]])
    for fill in (q.UnitVector, units.extend):
        with pytest.raises(TypeError, match=r"^This quarnengine\.Unit object was never initialised"):
            fill(u for u in [scene["unit"], q.Unit.__new__(q.Unit)])
    assert list(units) == [scene["unit"]]
