"""The seeded random sweep over the whole of quarnengine. From a seed, a program builds live scenes
(Context, windows, terrain, units of assets of every kind, selectors, timers, listeners, interface
elements, plots) and makes random calls, found by introspection, over the objects it holds: with
arguments drawn from them (deleted ones, dropped ones read back through their elements, other
windows' ones), hostile values (numpy floats and complex numbers where ints and floats go among them,
which must be refused with TypeError), and values whose __index__, __float__, __bool__, __len__, __eq__ or
iteration change the engine's state; from every place the engine calls Python (timers, buildFrame,
handleEvent_, _processEvent, delegates, filters, animation ends, subclass constructors and
finalisers); before, during and after runs, after close(), after the Context is gone, and at
interpreter exit. A table of callback scenarios makes each callback do each hostile thing to the
state that called it, at any number of units; tables of path kinds and of long texts give each call
that opens a file or takes a text each kind (damaged XPMs and files far short of the picture they
declare among the paths); oracles are programs that live but whose results must hold (a clock past
2**31 ms, plots by the ten thousand, GL calls from a thread, two Contexts, a raising call that must
leave its object as it was, numpy values where ints go, a layout file that is a FIFO or holds
table entries behind a NUL or of a type name of the hash of "Table"). Run as a child process
(sweep_runner.py runs it):

    random_sweep.py seed SEED PROGRESS [--calls N] [--avoid CATEGORY,...]
    random_sweep.py scenario KIND ACTION UNITS PROGRESS
    random_sweep.py path KIND CALL PROGRESS
    random_sweep.py text KIND CALL PROGRESS
    random_sweep.py oracle NAME PROGRESS
    random_sweep.py replay PROGRAM PROGRESS

A program is a list of steps, each Python source run in the program's namespace. Before a step
runs, its record goes to PROGRESS as the line "S <json>"; each line of a callback's body marks
"C <label>" as it starts, so the parent names the call that killed or hung the process, replays a
program (a JSON list of step records) and shrinks it to a short reproduction. Hostile calls raise:
each step swallows its exception, and the process must simply survive to its end."""
import argparse
import copy
import gc
import inspect
import json
import math
import os
import pickle
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402
import quarnengine as q  # noqa: E402
import sweep_kit as K  # noqa: E402
from sweep_render import render  # noqa: E402
from sweep_scenarios import (THREAD_GL_CALLS, oracle_program, path_program, scenario_program,  # noqa: E402
                             text_program)

# --- Introspection -------------------------------------------------------------------------------

SIG = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.*)$")
GLM = re.compile(r"glm::vec<(\d), (float|int|unsigned int), \(glm::qualifier\)0>")
GLM_NAMES = {"float": "Vec", "int": "iVec", "unsigned int": "uVec"}


def split_top(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(<{":
            depth += 1
        elif ch in "])>}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def overloads(fn, name):
    """[[(parameter, type text, has default)]] per overload, without self, from the docstring."""
    out = []
    for line in (getattr(fn, "__doc__", None) or "").splitlines():
        line = GLM.sub(lambda m: "quarnengine." + GLM_NAMES[m.group(2)] + m.group(1), line.strip())
        m = SIG.match(line)
        if not m or m.group(1) != name:
            continue
        params = []
        for p in split_top(m.group(2)):
            if p.startswith("**"):
                continue
            if p.startswith("*"):
                params.append(("*args", "object", True))
                continue
            pname, _, rest = p.partition(":")
            t, eq, _ = rest.partition("=")
            params.append((pname.strip(), t.strip(), bool(eq)))
        if params and params[0][0] == "self":
            params = params[1:]
        out.append(params)
    return out


def engine_classes():
    return [c for _, c in inspect.getmembers(q, inspect.isclass) if c.__module__ == "quarnengine"]


SKIP_DUNDERS = {"__init__", "__new__", "__init_subclass__", "__subclasshook__", "__dir__", "__reduce__",
                "__reduce_ex__", "__getattribute__", "__setattr__", "__delattr__", "__sizeof__", "__format__",
                "__class__", "__hash__", "__doc__", "__module__", "__dict__", "__weakref__"}
_members = {}


def class_members(cls):
    """[(name, kind, data)] of an engine class (or a subclass) and its engine bases: kind is
    "prop" (data: the setter's type text or None), "method" or "static" (data: overloads)."""
    if cls in _members:
        return _members[cls]
    out, seen = [], set()
    for klass in cls.__mro__:
        if getattr(klass, "__module__", None) != "quarnengine":
            continue
        for name, value in vars(klass).items():
            if name in seen or name in SKIP_DUNDERS:
                continue
            seen.add(name)
            if isinstance(value, property):
                setter = None
                if value.fset is not None:
                    m = re.search(r"\(self: [\w.]+, \w+: (.*)\) -> None", GLM.sub(
                        lambda m: "quarnengine." + GLM_NAMES[m.group(2)] + m.group(1), value.fset.__doc__ or ""))
                    setter = m.group(1) if m else "object"
                out.append((name, "prop", setter))
            elif isinstance(value, staticmethod) or inspect.isbuiltin(value):
                fn = getattr(klass, name)
                out.append((name, "static", overloads(fn, name) or [[]]))
            elif callable(value):
                out.append((name, "method", overloads(value, name) or [[]]))
    _members[cls] = out
    return out


MODULE_FUNCTIONS = [(n, overloads(f, n) or [[]]) for n, f in inspect.getmembers(q, inspect.isbuiltin)]
CLASSES = engine_classes()
CLASS_NAMES = {c: c.__name__ for c in CLASSES}
_engine_type = {}


def engine_base(t):
    """The engine class a type is or derives from, or None."""
    if t not in _engine_type:
        _engine_type[t] = next((c for c in t.__mro__ if c in CLASS_NAMES), None)
    return _engine_type[t]


def is_engine(v):
    return not isinstance(v, type) and engine_base(type(v)) is not None


def is_vector(cls):
    n = cls.__name__
    return n[-1:] in "234" and n[:-1] in ("Vec", "iVec", "uVec")


# --- Values ------------------------------------------------------------------------------------------

INT_PLAIN = [0, 1, 1, 2, 3, 5, 8, 16, -1]
INT_HOSTILE = ["-1", "2**31", "-2**31 - 1", "2**63", "10**30", "1.5", "True", "-2**31", "2**32 + 1", "'3'"]
FLOAT_PLAIN = ["0.0", "0.5", "1.0", "2.0", "4.0", "0.016", "10.0", "-1.0", "0.1"]
FLOAT_HOSTILE = ["math.nan", "math.inf", "-math.inf", "1e300", "-0.0", "3.5e38", "-1e-45", "'1.0'", "2**200"]
TEXTS = ["'a'", "''", "'# Title\\n*it* **bold** `code`\\n- item\\n\\n> quote'", "'plot'", "'\\u00e9\\u4e2d'",
         "'[link](x) ![img](y) ### h3\\n---\\n1. one'"]
TEXT_HOSTILE = ["'\\x00'", "'x' * 100000", "'> ' * 5000", "'[' * 20000", "'*' * 30001", "'#' * 9000 + ' x'",
                "'\\ud800'", "b'\\xff\\xfe'", "'\\n' * 50000", "'`' * 7777", "'%s%n%x' * 50", "'- ' * 4000 + 'x'"]
# Texts as long as memory allows.
TEXT_LONG = ["'x' * 10**6", "'x' * (5 * 10**7)", "'\\u4e2d\\n' * 10**6"]
GOOD_PATHS = ["png", "png2", "sheet", "sheet1", "slp", "slp1", ""]
# numpy scalars and arrays that are no int (float and complex dtypes), and that are no float (complex
# ones); and numpy floats, which a float takes.
NUMPY_NO_INT = ["np.float16(1.5)", "np.float32(2.9)", "np.float32(3.0)", "np.float64(2.5)", "np.longdouble(2.5)",
                "np.complex64(1 + 2j)", "np.complex128(3 + 0j)", "np.array(2.5, dtype=np.float32)"]
NUMPY_NO_FLOAT = ["np.complex64(1 + 2j)", "np.complex128(2 + 5j)", "np.clongdouble(1 + 1j)", "np.array(2 + 5j)"]
NUMPY_FLOAT = ["np.float16(0.5)", "np.float32(1.5)", "np.longdouble(2.0)", "np.array(0.25, dtype=np.float32)"]
NUMPY_NO_INT_ARRAYS = ["np.array([1.7, 0.9, 2.99, -0.5], dtype=np.float32)", "np.full(4, 1.0, dtype=np.float16)",
                       "np.array([0.5, 1.5], dtype=np.longdouble)", "np.zeros(3)", "np.array([1 + 1j, 2])",
                       "[np.float32(1.5), np.float32(2.0)]"]
NUMPY_NO_FLOAT_ARRAYS = ["np.full(9, 2 + 5j)", "np.full(4, 1j, dtype=np.complex64)", "[np.complex64(1 + 1j)] * 3"]
# Parameter types that take an int and nothing else, or a float (or an int) and nothing else.
INT_TYPES = {"int", "Optional[int]"}
FLOAT_TYPES = {"float", "Optional[float]"}
SETTER = re.compile(r"\(\w+: [\w.]+, \w+: (.*)\) -> None")


class Gen:
    """Writes the program's next step from the live namespace; looks at Python objects only, never
    calls the engine, so that a program replays the same without its generator."""

    def __init__(self, rng, ns, avoid=()):
        self.rng = rng
        self.ns = ns
        self.counters = {}
        self.queue = []
        self.ran = set()          # windows this program has run (or tried to)
        self.avoid = set(avoid)
        self.paths = [k for k, cat in K.PATH_KINDS.items() if cat not in self.avoid]
        self.hostile_paths = [k for k in self.paths if k not in GOOD_PATHS]
        self.hostile_texts = TEXT_HOSTILE + (TEXT_LONG if "long text" not in self.avoid else [])
        self.label = 0

    # names and pools
    def fresh(self, prefix):
        n = self.counters.get(prefix, 0)
        self.counters[prefix] = n + 1
        return f"{prefix}{n}"

    def made(self):
        return [(n, v) for n, v in list(self.ns.items()) if K._made(n)]

    def of(self, cls, items=True):
        """Expressions for values of the namespace that are instances of `cls`, list items too."""
        out = []
        for n, v in self.made():
            if isinstance(v, cls) and not isinstance(v, type):
                out.append(n)
            elif items and isinstance(v, list) and v and isinstance(v[0], cls):
                # A list of elements mixes kinds: an item of another one is no `cls`.
                i = self.rng.randrange(min(len(v), 4))
                out.append(f"{n}[{i if isinstance(v[i], cls) else 0}]")
        return out

    def pick(self, cls, fallback=None):
        found = self.of(cls)
        if found:
            return self.rng.choice(found)
        return fallback

    def engine_values(self):
        return [(n, v) for n, v in self.made() if is_engine(v)]

    def callbacks(self):
        return [n for n, v in self.made() if inspect.isfunction(v) and n.startswith("cb")]

    def python_classes(self, base=None):
        return [n for n, v in self.made() if isinstance(v, type) and (base is None or issubclass(v, base))]

    def chance(self, p):
        return self.rng.random() < p

    def path(self, hostile=None):
        if hostile is None:
            hostile = self.chance(0.3)
        kind = self.rng.choice(self.hostile_paths if hostile else GOOD_PATHS)
        return "''" if kind == "" else f"F[{kind!r}]"

    # values by type text
    def literal_vector(self, cls, hostile=False):
        n = int(cls.__name__[-1])
        name = cls.__name__
        if hostile and self.chance(0.5):
            comps = [self.rng.choice(INT_HOSTILE[:5] if name[0] in "iu" else FLOAT_HOSTILE[:7]) for _ in range(n)]
        elif hostile:
            inner = self.mutator("int" if name[0] in "iu" else "float", depth=2)
            comps = [inner] + [str(self.rng.choice([0, 1, 2, 4])) for _ in range(n - 1)]
        elif name[0] in "iu":
            comps = [str(self.rng.choice([0, 1, 2, 3, 4, 8, 10, 48, 64])) for _ in range(n)]
        else:
            comps = [str(self.rng.choice([0.0, 0.5, 1.0, 2.0, 3.5, 5.0, 7.25, 9.0, -1.0])) for _ in range(n)]
        return f"q.{name}({', '.join(comps)})"

    def fallback(self, cls):
        """An expression making a fresh value of an engine class, or None."""
        if is_vector(cls):
            return self.literal_vector(cls)
        simple = {
            q.Color: lambda: self.rng.choice(["q.Color(200, 40, 40)", "q.Color('#30c030')", "q.Color(0.1, 0.2, 0.9, 0.5)"]),
            q.Camera: lambda: "q.Camera()",
            q.UnitAsset: lambda: self.rng.choice(["q.UnitAsset(q.Color(0, 200, 0), q.iVec2(3, 5))",
                                                  f"q.UnitAsset({self.path(False)})"]),
            q.AnimatedUnitAsset: lambda: f"q.AnimatedUnitAsset([F[{self.rng.choice(['sheet', 'slp'])!r}]], [1.0], [0.5])",
            q.Texture: lambda: f"q.Texture({self.path(False)})",
            q.Timer: lambda: "q.Timer()",
            q.UnitVector: lambda: "q.UnitVector()",
            q.Delegate: lambda: "q.Delegate()",
            q.TestManager: lambda: "q.TestManager()",
            q.Chrono: lambda: "q.Chrono(100)",
        }
        if cls in simple:
            return simple[cls]()
        if cls is q.HeightmapCamera:
            hm = self.pick(q.Heightmap)
            return f"q.HeightmapCamera({hm})" if hm else None
        return None

    def uninitialised(self, cls=None):
        cls = cls or self.rng.choice(CLASSES)
        return f"q.{cls.__name__}.__new__(q.{cls.__name__})"

    def anything(self):
        r = self.rng.random()
        names = [n for n, _ in self.engine_values()]
        if r < 0.55 and names:
            return self.rng.choice(names)
        if r < 0.7:
            return self.uninitialised()
        return self.rng.choice(["None", "object()", "K.boom", "[]", "()", "{}", "q", "q.Unit", "2**64",
                                "math.nan", "'x'", "K.Boom()", "print"])

    def value(self, t, subject=None, depth=0):
        """An expression for a parameter of type text `t`; `subject` is the expression of the object
        called, which mutators often change."""
        t = t.strip()
        r = self.rng.random()
        if t.startswith("Optional["):
            if r < 0.15:
                return "None"
            t = t[9:-1]
        if t.startswith("Union["):
            t = self.rng.choice(split_top(t[6:-1]))
        if depth == 0 and r > 0.92:
            return self.anything()
        hostile = r > (0.7 if depth == 0 else 0.9)
        numpy = "numpy" not in self.avoid
        if t == "int":
            if hostile:
                if numpy and self.chance(0.15):
                    return self.rng.choice(NUMPY_NO_INT)
                return self.mutator("int", subject, depth) if self.chance(0.35) else self.rng.choice(INT_HOSTILE)
            return str(self.rng.choice(INT_PLAIN))
        if t == "float":
            if hostile:
                if numpy and self.chance(0.15):
                    return self.rng.choice(NUMPY_NO_FLOAT)
                return self.mutator("float", subject, depth) if self.chance(0.3) else self.rng.choice(FLOAT_HOSTILE)
            if numpy and self.chance(0.1):
                return self.rng.choice(NUMPY_FLOAT)
            return self.rng.choice(FLOAT_PLAIN)
        if t == "bool":
            if hostile:
                return self.rng.choice(["2", "None", "'yes'", f"K.Truth(True, lambda: {self.action(subject, depth + 1)})",
                                        "K.Truth(None, lambda: None)"])
            return self.rng.choice(["True", "False"])
        if t == "str":
            if hostile:
                return self.path(True) if self.chance(0.6) else self.rng.choice(self.hostile_texts)
            return self.path(False) if self.chance(0.5) else self.rng.choice(TEXTS)
        if t.startswith("os.PathLike["):
            # A path object whose __fspath__ gives a path of the sweep, or one that raises or gives no path.
            if hostile and self.chance(0.4):
                return self.rng.choice(["F['fspath_raises']", "F['fspath_int']", "K.Fspath(K.Fspath('a.png'))"])
            return f"K.Fspath({self.path(hostile)})"
        if t == "slice":
            mutate = "slice" not in self.avoid
            a = self.mutator("int", subject, depth) if mutate and (hostile or self.chance(0.3)) else \
                str(self.rng.choice([0, 1, -1]))
            b = self.rng.choice(["1000", "None", "2", "-1"] + ([self.mutator("int", subject, depth)] if mutate else []))
            return f"slice({a}, {b}{', ' + self.rng.choice(['2', '-1', '0']) if self.chance(0.2) else ''})"
        if t.startswith("Callable") or t in ("function",):
            return self.callable_value(subject, depth, hostile)
        if t.startswith(("List[", "Sequence[", "Iterable[", "Tuple[")) or t in ("Iterable", "list"):
            inner = t[t.index("[") + 1:-1] if "[" in t else "quarnengine.Unit"
            inner = split_top(inner)[0]
            return self.sequence(inner, subject, depth, hostile)
        if t.startswith("quarnengine."):
            cls = getattr(q, t[len("quarnengine."):], None)
            if cls is None:
                return "None"
            if hostile:
                choice = self.rng.random()
                if choice < 0.3:
                    return self.uninitialised(cls)
                if choice < 0.45:
                    return "None"
                if choice < 0.6 and is_vector(cls):
                    return self.literal_vector(cls, hostile=True)
                if choice < 0.7:
                    return f"K.Eq({self.pick(cls, 'None')}, lambda: {self.action(subject, depth + 1)})"
                return self.anything()
            found = self.of(cls)
            if is_vector(cls) or cls is q.Color:
                return self.fallback(cls)
            if found and (self.chance(0.85) or self.fallback(cls) is None):
                return self.rng.choice(found)
            return self.fallback(cls) or self.anything()
        return self.anything()

    def sequence(self, inner, subject, depth, hostile):
        n = self.rng.choice([0, 1, 2, 3, 5])
        items = [self.value(inner, subject, depth + 2) for _ in range(n)]
        plain = "[" + ", ".join(items) + "]"
        if not hostile:
            if inner == "float" and self.chance(0.3):
                return f"[{self.rng.choice(FLOAT_PLAIN)}] * {self.rng.choice([81, 121, 4225, 289])}"
            return plain
        r = self.rng.random()
        if inner in ("int", "float") and "numpy" not in self.avoid and self.chance(0.1):
            return self.rng.choice(NUMPY_NO_INT_ARRAYS if inner == "int" else NUMPY_NO_FLOAT_ARRAYS)
        act = self.action(subject, depth + 1)
        if r < 0.3:
            return f"K.Seq({plain}, lambda: {act}, at={self.rng.choice([1, 2, 3])}, lie={self.rng.choice([0, 0, 5, -1, 10**6])})"
        if r < 0.5 and "extend" not in self.avoid:
            tail = self.rng.choice(["None", "5", "None", self.anything()])
            return f"K.gen({plain}, lambda: {act}, tail={tail})"
        if r < 0.6:
            return f"[{items[0] if items else 'None'}] * 100000"
        if r < 0.7:
            return "'abc'"
        if r < 0.8:
            return f"[{self.anything()}]"
        if r < 0.9:
            return "[" + self.uninitialised() + "]"
        return "None"

    def callable_value(self, subject=None, depth=0, hostile=False):
        cbs = self.callbacks()
        if not hostile and cbs and self.chance(0.8):
            return self.rng.choice(cbs)
        # Only the chosen form is written: each action may write callables in turn, down to depth 3.
        act = lambda: self.action(subject, depth + 1)  # noqa: E731
        return self.rng.choice([
            lambda: "K.boom", lambda: "lambda *a: None", lambda: "lambda: True", lambda: "print", lambda: "len",
            lambda: "q.Unit", lambda: "5", lambda: "None",
            lambda: f"K.Loud(lambda: {act()}, lambda *a: True)",
            lambda: f"K.Eq({self.rng.choice(cbs) if cbs else 'None'}, lambda: {act()})",
            lambda: f"lambda *a: {act()}",
        ])()

    def mutator(self, kind, subject=None, depth=0):
        value = self.rng.choice(["0", "1", "2", "3", "1000", "-1", "-1000"]) if kind == "int" else \
            self.rng.choice(["0.0", "1.0", "0.5", "-1.0", "math.nan"])
        cls = "K.Idx" if kind == "int" else "K.Flt"
        return f"{cls}({value}, lambda: {self.action(subject, depth + 1)})"

    # actions: expressions that change the engine's state, for mutators and callbacks
    def targeted(self, expr, value, depth=0):
        """Expressions changing the object `expr` (whose value is `value`, or a class); `depth` is the
        action's, which the callables they bind go on from."""
        cls = value if isinstance(value, type) else type(value)
        unit = self.pick(q.Unit, "None")
        asset = self.pick(q.UnitAsset, "q.UnitAsset(q.Color(1, 2, 3), q.iVec2(2, 2))")
        out = []
        if issubclass(cls, q.UnitVector):
            out += [f"{expr}.clear()", f"{expr}.pop()", f"{expr}.append({unit})", f"{expr}.__delitem__(slice(None))",
                    f"{expr}.extend([{unit}] * 50)", f"{expr}.insert(0, {unit})"]
        if issubclass(cls, q.Window_):
            out += [f"{expr}.close()", f"{expr}.run(1)", f"[c.delete() for c in {expr}.getElements()]",
                    f"setattr({expr}, 'camera', q.Camera())", f"setattr({expr}, 'paused', True)",
                    f"setattr({expr}, 'windowSize', q.iVec2(1, 1))",
                    f"(setattr({expr}, 'simulationStepTime', 2**28), setattr({expr}, 'simulationSpeedFactor', 2.0**30))"]
        if issubclass(cls, q.UnitManager):
            out += [f"[u.delete() for u in {expr}.getElements()]",
                    f"{expr}.create(q.Unit, {asset}, q.Vec2(1, 1))", f"setattr({expr}, 'unitsCanWrapAroundWorld', True)"]
        if issubclass(cls, q.Manager):
            out += [f"[x.delete() for x in {expr}.getElements()]"]
        if issubclass(cls, q.ManagedElement):
            out += [f"{expr}.delete()", f"{expr}.delete()", f"{expr}.window.close()", f"{expr}.window.run(1)"]
            if "manager readback" not in self.avoid:
                out.append(f"{expr}.manager.delete()")
        if issubclass(cls, q.Delegate):
            out += [f"{expr}.unbindAll()", f"{expr}.bind({self.callable_value(depth=depth + 1)})", f"{expr}.broadcast()"]
        if issubclass(cls, q.UnitAsset):
            out += [f"setattr({expr}, 'assetPaths', [{self.path()}])", f"{expr}.load()",
                    f"setattr({expr}, 'assetPaths', [])"]
        if issubclass(cls, q.Heightmap):
            out += [f"{expr}.resize(q.iVec2(2, 2))", f"{expr}.resize(q.iVec4(1, 1, 3, 3))", f"{expr}.setHeights([])"]
        if issubclass(cls, q.Timer):
            out += [f"{expr}.cancel()", f"setattr({expr}, 'callback', {self.callable_value(depth=depth + 1)})"]
        if issubclass(cls, q.Unit):
            out += [f"{expr}.stopMoving()", f"{expr}.setTarget({expr})", f"setattr({expr}, 'position', q.Vec2(-3, 1e9))"]
        if issubclass(cls, q.UnitSelector):
            out += [f"{expr}.clearSelection()", f"{expr}.deleteOneInSelection()",
                    f"{expr}.select(q.iVec4(0, 0, 64, 48), True)"]
        if issubclass(cls, q.UIManager_):
            out += [f"{expr}.setDefaultFont(F['font'], 30)", f"{expr}.markdown('# x')"]
            if "font loop" not in self.avoid:
                out.append(f"[{expr}.setDefaultFont(F[{self.rng.choice(['font', 'png'])!r}], 30) "
                           f"for _ in range({self.rng.choice([5, 30])})]")
        if issubclass(cls, q.Plot):
            out += [f"{expr}.clear()", f"[{expr}.addPoints('s', i, i) for i in range(500)]"]
            if self.chance(0.05) and "long plot" not in self.avoid:
                # a long game's series: two hours of one point a frame
                out.append(f"[{expr}.addPoints('long', i, i % 100) for i in range(400000)]")
        if issubclass(cls, q.EventListener_):
            out += [f"setattr({expr}, 'active', False)"]
        if issubclass(cls, q.HeightmapCamera):
            out += [f"setattr({expr}, 'lockedOnUnit', {unit})"]
        return out

    def action(self, subject=None, depth=0):
        """An expression that changes the engine's state: most often the object being called."""
        if depth > 2:
            return self.rng.choice(["gc.collect()", "None"])
        if subject and self.chance(0.5):
            value = self.subject_value(subject)
            if value is not None:
                options = self.targeted(subject, value, depth)
                if options:
                    return self.rng.choice(options)
        r = self.rng.random()
        values = self.engine_values()
        if r < 0.65 and values:
            name, value = self.rng.choice(values)
            options = self.targeted(name, value, depth)
            if options:
                return self.rng.choice(options)
        if r < 0.8 and values:
            victims = [n for n, _ in values]
            victims = self.rng.sample(victims, min(len(victims), self.rng.choice([1, 1, 2, 5])))
            return "(K.drop(" + ", ".join(repr(v) for v in victims) + "), gc.collect())"
        if r < 0.85:
            ctxs = [n for n, v in self.made() if isinstance(v, q.Context)]
            if ctxs:
                return "(K.drop(" + ", ".join(repr(c) for c in ctxs) + "), gc.collect())"
        if r < 0.92:
            return self.rng.choice(["K.push('down', 10, 10)", "K.push('quit')", "K.push('motion', 30, 20, extra=1)"])
        return "gc.collect()"

    def subject_value(self, expr):
        """The value of a subject expression ("name" or "name[i]"), without calling the engine."""
        m = re.fullmatch(r"(\w+)(?:\[(\d+)\])?", expr)
        if not m or m.group(1) not in self.ns:
            return None
        v = self.ns[m.group(1)]
        if m.group(2) is not None:
            if isinstance(v, list) and len(v) > int(m.group(2)):
                return v[int(m.group(2))]
            return None
        return v

    # steps
    def step(self, src, what, **extra):
        record = {"label": f"s{self.label}", "what": what, "src": src}
        record.update(extra)
        self.label += 1
        return record

    def call_expr(self, subject, value, depth=0):
        """(statement, what, stores) for a random member of `value` at expression `subject`."""
        cls = value if isinstance(value, type) else type(value)
        members = class_members(cls)
        if isinstance(value, type):
            members = [m for m in members if m[1] == "static"]
        if not members:
            return None
        weights = [0.3 if name.startswith("__") and name not in ("__getitem__", "__setitem__", "__delitem__") else
                   (1.5 if kind == "prop" else 2.0) for name, kind, _ in members]
        name, kind, data = self.rng.choices(members, weights)[0]
        if name == "manager" and "manager readback" in self.avoid:
            name, kind, data = "isDeleted", "method", [[]]
        base = CLASS_NAMES.get(engine_base(cls), cls.__name__)
        if kind == "prop":
            r = self.rng.random()
            if data is not None and r < 0.5:
                return f"{subject}.{name} = {self.value(data, subject, depth)}", f"{base}.{name} =", False
            if r < 0.53:
                return f"del {subject}.{name}", f"del {base}.{name}", False
            return f"{subject}.{name}", f"{base}.{name}", True
        params = self.rng.choice(data)
        args = []
        for pname, t, optional in params:
            if pname == "*args":
                args += [self.value("object", subject, depth) for _ in range(self.rng.choice([0, 1, 2]))]
                continue
            if optional and self.chance(0.4):
                break
            args.append(self.value(t, subject, depth))
        if self.chance(0.03):
            args.append(self.anything())
        if self.chance(0.02):
            args = args[:-1]
        what = f"{base}.{name}"
        a = ", ".join(args)
        if name == "__getitem__" and len(args) == 1:
            return f"{subject}[{args[0]}]", what, True
        if name == "__setitem__" and len(args) == 2:
            return f"{subject}[{args[0]}] = {args[1]}", what, False
        if name == "__delitem__" and len(args) == 1:
            return f"del {subject}[{args[0]}]", what, False
        if name == "__len__" and not args:
            return f"len({subject})", what, False
        if name == "__iter__" and not args:
            return f"list({subject})", what, True
        if name == "__contains__" and len(args) == 1:
            return f"{args[0]} in {subject}", what, False
        return f"{subject}.{name}({a})", what, True

    def random_call(self, depth=0):
        """(statement, what, stores): a member of a live object, a static member or a module function."""
        r = self.rng.random()
        if r < 0.07:
            name, ovs = self.rng.choice(MODULE_FUNCTIONS)
            params = self.rng.choice(ovs)
            args = []
            for p, t, optional in params:
                if optional and self.chance(0.5):
                    break
                args.append(self.value(t, None, depth))
            return f"q.{name}({', '.join(args)})", f"q.{name}", True
        if r < 0.1:
            cls = self.rng.choice([q.Context, q.Clock, q.Vec2, q.iVec3])
            found = self.call_expr(f"q.{cls.__name__}", cls, depth)
            if found:
                return found
        values = self.engine_values()
        if not values:
            return "gc.collect()", "gc", False
        name, value = self.rng.choice(values)
        expr = name
        if isinstance(value, list) and value:
            expr, value = f"{name}[0]", value[0]
        found = self.call_expr(expr, value, depth)
        return found or ("gc.collect()", "gc", False)

    def call_step(self):
        stmt, what, stores = self.random_call()
        if stores and not stmt.startswith(("del ",)) and "=" not in stmt.split("(")[0]:
            stmt = f"{self.fresh('r')} = {stmt}"
        return self.step(stmt, what)

    def construct_step(self):
        pyclasses = self.python_classes(q.ManagedElement)
        if pyclasses and self.chance(0.4):
            cls_expr = self.rng.choice(pyclasses)
            cls = self.ns[cls_expr]
        else:
            cls = self.rng.choice([c for c in CLASSES if overloads(c.__init__, "__init__")])
            cls_expr = f"q.{cls.__name__}"
        ovs = overloads(engine_base(cls).__init__, "__init__") or [[]]
        params = self.rng.choice(ovs)
        out = self.fresh(self.prefix(cls))
        if issubclass(cls, q.ManagedElement) and params:
            mtype = params[0][1]
            managers = self.of(getattr(q, mtype[len("quarnengine."):], q.Manager)) if mtype.startswith("quarnengine.") else []
            if not managers or self.chance(0.1):
                managers = self.of(q.Manager) or ["None"]
            mgr = self.rng.choice(managers)
            rest = [self.value(t) for _, t, optional in params[1:] if not (optional and self.chance(0.5))]
            r = self.rng.random()
            if r < 0.6:
                src = f"{out} = {mgr}.create({', '.join([cls_expr] + rest)})"
                what = f"Manager.create({cls.__name__})"
            elif r < 0.75:
                src = f"{out} = {mgr}.createAt({', '.join([cls_expr, self.value('int')] + rest)})"
                what = f"Manager.createAt({cls.__name__})"
            else:
                src = f"{out} = {cls_expr}({', '.join([mgr] + rest)})"
                what = f"{cls.__name__}()"
            return self.step(src, what)
        args = [self.value(t) for _, t, optional in params if not (optional and self.chance(0.5))]
        return self.step(f"{out} = {cls_expr}({', '.join(args)})", f"{cls.__name__}()")

    @staticmethod
    def prefix(cls):
        base = engine_base(cls)
        return {q.Window_: "win", q.Context: "ctx", q.Heightmap: "hm", q.UnitManager: "units", q.Unit: "u",
                q.UnitAsset: "asset", q.AnimatedUnitAsset: "anim", q.UnitSelector: "sel", q.TimerManager: "tm",
                q.EventManager_: "em", q.UIManager_: "ui", q.Plot: "plot", q.UnitVector: "v", q.Timer: "timer",
                q.Delegate: "d", q.HeightmapCamera: "cam", q.Camera: "cam", q.Texture: "tex",
                q.HeightmapSelector: "brush", q.UIElement: "el", q.EventListener_: "lis"}.get(base, "o")

    # callbacks
    def body(self, subject=None, args=False):
        """Lines of a callback's body: [kind, source, what]."""
        lines = []
        for _ in range(self.rng.choice([1, 1, 2, 2, 3])):
            r = self.rng.random()
            if r < 0.45:
                stmt, what, _ = self.random_call(depth=1)
                lines.append(["hush", stmt, what])
            elif r < 0.85:
                lines.append(["hush", self.action(subject), "action"])
            elif r < 0.9 and args:
                lines.append(["hush", "K.keep(K.arg(a, 1))", "keep argument"])
            elif r < 0.95:
                lines.append(["bare", self.rng.choice(["raise K.Boom('from a callback')", "raise KeyboardInterrupt",
                                                       "raise TypeError('in the body')"]), "raise"])
            else:
                lines.append(["hush", "K.push('down', 5, 5); K.push('up', 5, 5)", "push"])
        return lines

    def gate(self):
        return [self.rng.choice([1, 1, 1, 2, 3, 5]), self.rng.choice([1, 1, 2, 3, 10, 1000])]

    def ret(self):
        return self.rng.choice(["None", "True", "False", "None", "'x'", "[]", "0",
                                "K.Truth(True, lambda: None)", "K.Truth(None, lambda: None)"])

    def def_step(self):
        r = self.rng.random()
        if r < 0.5:
            name = self.fresh("cb")
            d = {"kind": "func", "name": name, "gate": self.gate(), "body": self.body(args=True), "ret": self.ret()}
            return self.step("", f"def {name}", define=d)
        bases = [("El", "q.UIElement", "buildFrame"), ("Lis", "q.EventListener_", "handleEvent_"),
                 ("Un", "q.Unit", None), ("Ev", "q.EventManager_", "_processEvent"),
                 ("Pl", "q.Plot", "buildFrame"), ("Tx", "q.InGameText", "buildFrame"),
                 ("Te", "q.TestManagedElement", None), ("Co", "q.Component", None)]
        weights = [4, 4, 2, 1.5, 0.5, 0.3, 0.5, 0.2]
        prefix, base, hook = self.rng.choices(bases, weights)[0]
        name = self.fresh(prefix)
        d = {"kind": "class", "name": name, "base": base, "hook": hook,
             "init": self.rng.choices(["plain", "pre", "post", "none", "twice"], [6, 2, 2, 0.5, 0.5])[0],
             "init_body": self.body("self"), "gate": self.gate(), "body": self.body("self", args=True),
             "ret": self.ret() if hook != "_processEvent" or self.chance(0.3) else "super()._processEvent(*a)",
             "finaliser": self.body("self") if self.chance(0.15) and "finaliser" not in self.avoid else []}
        return self.step("", f"def {name}", define=d)

    def hook_step(self):
        """Binds a callback where the engine will call it."""
        cb = self.callable_value()
        r = self.rng.random()
        unit, tm = self.pick(q.Unit), self.pick(q.TimerManager)
        if r < 0.35 and unit:
            delegate = self.rng.choice(["onStoppedMoving", "onTargetOrDirectionSet", "onTeleported"])
            return self.step(f"{unit}.{delegate}.bind({cb})", f"Delegate.bind ({delegate})")
        if r < 0.65 and tm:
            return self.step(self.rng.choice([
                f"{tm}.addTimer({cb}, {self.rng.choice(['0.0', '0.02', '0.1'])}, {self.rng.choice(['True', 'False'])})",
                f"{tm}.addAbsoluteTimer({cb}, {self.rng.choice(['0.0', '0.01'])}, True)",
                f"{self.fresh('timer')} = {tm}.addTimer(q.Timer({cb}, 0.0, True, {self.rng.choice(['True', 'False'])}))"]),
                "TimerManager.addTimer")
        if r < 0.75 and unit:
            return self.step(f"{unit}.startAnimation({self.rng.choice([0, 1, 0])}, {self.rng.choice(['3.0', '1.0', '50.0'])}, {cb})",
                             "Unit.startAnimation")
        lis = self.pick(q.EventListener_)
        if r < 0.85 and lis:
            return self.step(f"{lis}.onSetActive.bind({cb})", "Delegate.bind (onSetActive)")
        d = self.pick(q.Delegate)
        if d:
            return self.step(f"{d}.bind({cb})", "Delegate.bind")
        return self.step(f"{self.fresh('d')} = q.Delegate()", "Delegate()")

    def window_run_step(self):
        wins = self.of(q.Window_, items=False)
        if not wins:
            return self.call_step()
        fresh = [w for w in wins if w not in self.ran]
        win = self.rng.choice(fresh) if fresh and self.chance(0.85) else self.rng.choice(wins)
        self.ran.add(win)
        n = self.rng.choice([1, 2, 3, 5, 10, 30, -1, 0])
        run = self.step(f"{win}.run({n})", "Window_.run")
        if self.chance(0.4):
            self.queue.append(run)
            return self.push_step()
        return run

    def push_step(self):
        kinds = ["down", "up", "motion", "keydown", "keyup", "wheel", "text", "window", "quit"]
        lines = []
        for _ in range(self.rng.choice([1, 2, 3, 6])):
            kind = self.rng.choice(kinds)
            x, y = self.rng.choice([(5, 5), (30, 20), (63, 47), (-5, 900), (2**31 - 1, -2**31)])
            lines.append(f"K.push({kind!r}, {x}, {y}, {self.rng.choice([1, 2, 3, 97, 0x4000004F])}, "
                         f"{self.rng.choice([0, 1, 14, 5, -3])})")
        return self.step("; ".join(lines), "SDL input")

    def drop_step(self):
        names = [n for n, _ in self.made()]
        if not names:
            return self.step("gc.collect()", "gc")
        victims = self.rng.sample(names, min(len(names), self.rng.choice([1, 1, 2, 3, 8])))
        collect = "; gc.collect()" if self.chance(0.7) else ""
        return self.step(f"K.drop({', '.join(repr(v) for v in victims)}){collect}", "drop")

    def readback_step(self):
        r = self.rng.random()
        elements = self.of(q.ManagedElement)
        if r < 0.6 and elements:
            e = self.rng.choice(elements)
            prop = self.rng.choice(["window", "window.camera"] + (["manager"] * 2 if "manager readback" not in self.avoid else []))
            return self.step(f"{self.fresh('r')} = {e}.{prop}", f"ManagedElement.{prop}")
        options = []
        for cls, exprs in [(q.UnitManager, ["heightmap", "getElements()"]), (q.HeightmapCamera, ["lockedOnUnit"]),
                           (q.UnitSelector, ["selection", "getSelectableUnit(q.iVec2(32, 24), 50.0)"]),
                           (q.Window_, ["camera", "getElements()"]), (q.Manager, ["getElements()"]),
                           (q.Unit, ["getVisibleUnits()", "asset"])]:
            for found in self.of(cls):
                options += [(found, x, cls.__name__) for x in exprs]
        if not options:
            return self.call_step()
        found, x, cname = self.rng.choice(options)
        return self.step(f"{self.fresh('r')} = {found}.{x}", f"{cname}.{x.split('(')[0]}")

    def context_step(self):
        ctxs = self.of(q.Context, items=False)
        if not ctxs or self.chance(0.3):
            return self.step(f"{self.fresh('ctx')} = q.Context()", "Context()")
        return self.step(f"K.drop({', '.join(repr(c) for c in ctxs)}); gc.collect()", "drop the Context")

    def vector_step(self):
        vectors = self.of(q.UnitVector, items=False)
        if not vectors or self.chance(0.3):
            src = self.pick(q.UnitManager)
            items = f"{src}.getElements()" if src and self.chance(0.7) else \
                "[" + ", ".join(self.of(q.Unit)[:5]) + "]"
            return self.step(f"{self.fresh('v')} = q.UnitVector({items})", "UnitVector()")
        v = self.rng.choice(vectors)
        act = lambda: self.action(v)  # noqa: E731
        mut = lambda: f"K.Idx({self.rng.choice([0, 1, 1000, -1])}, lambda: {act()})"  # noqa: E731
        bound = mut if "slice" not in self.avoid else lambda: str(self.rng.choice([0, 1, -1, 1000]))  # noqa: E731
        unit = self.pick(q.Unit, "None")
        ops = [f"{v}[{bound()}:{self.rng.choice(['1000', bound()])}]",
               f"del {v}[{bound()}:1000]",
               f"{v}[{bound()}:1000] = q.UnitVector([{unit}] * 3)",
               f"{v}[{mut()}]",
               f"{v}[{mut()}] = {unit}",
               f"del {v}[{mut()}]",
               f"{v}.insert({mut()}, {unit})",
               f"{v}.pop({mut()})",
               f"{v}.count(K.Eq({unit}, lambda: {act()}))",
               f"K.Eq({unit}, lambda: {act()}) in {v}",
               f"{v}.remove(K.Eq({unit}, lambda: {act()}))",
               f"{v} == K.Seq([], lambda: {act()})"]
        if "extend" not in self.avoid:
            ops += [f"{v}.extend(K.gen([{unit}], lambda: {act()}, tail={self.rng.choice(['5', 'None', unit])}))",
                    f"{v}.extend(K.Seq([{unit}] * 3, lambda: {act()}, at=2))"]
        return self.step(self.rng.choice(ops), "UnitVector hostile")

    def path_step(self):
        hostile = self.chance(0.7)
        p = self.path(hostile)
        asset = self.pick(q.UnitAsset)
        hm, ui, units = self.pick(q.Heightmap), self.pick(q.UIManager_), self.pick(q.UnitManager)
        ops = [("Texture", lambda: f"{self.fresh('tex')} = q.Texture({p})"),
               ("UnitAsset", lambda: f"{self.fresh('asset')} = q.UnitAsset({p})"),
               ("UnitAsset", lambda: f"{self.fresh('asset')} = q.UnitAsset([{p}, {self.path(False)}])"),
               ("AnimatedUnitAsset", lambda: f"{self.fresh('anim')} = q.AnimatedUnitAsset([{p}], [1.0], [0.5])")]
        if asset:
            ops += [("UnitAsset.load", lambda: f"{asset}.assetPaths = [{p}]; {asset}.load()"),
                    ("UnitAsset.assetPaths =", lambda: f"{asset}.assetPaths = [{self.path(False)}, {p}]")]
        if hm:
            ops.append(("Heightmap.loadTexture", lambda: f"{hm}.loadTexture({p})"))
        if ui:
            font = self.rng.choice([p, "F['font']"])
            ops += [("UIManager_.setDefaultFont", lambda: f"{ui}.setDefaultFont({font}, {self.rng.choice([13, 20, 30, 0.5, 400])})"),
                    ("UIManager_.setDefaultFont", lambda: f"{ui}.setDefaultFont(F['font'], 18, {p}, {self.path(self.chance(0.5))})"),
                    ("UIManager_.setH1Font", lambda: f"{ui}.set{self.rng.choice(['H1', 'H2', 'H3'])}Font({font}, 24, True)")]
        if units:
            ops.append(("UnitManager.create(Unit)", lambda: f"{self.fresh('u')} = {units}.create(q.Unit, q.UnitAsset({p}), q.Vec2(2, 2))"))
        name, make = self.rng.choice(ops)
        return self.step(make(), f"{name} (path)")

    def plain(self, t):
        """An expression for a plausible value of type text `t` that runs no Python, or None."""
        t = t.strip()
        if t.startswith("Optional["):
            return "None"
        if t.startswith("Union["):
            t = split_top(t[6:-1])[0]
        if t in ("int", "float", "bool"):
            return {"int": "1", "float": "0.5", "bool": "True"}[t]
        if t == "str" or t.startswith("os.PathLike["):
            return "F['png']"
        if t.startswith(("List[", "Sequence[", "Iterable[")):
            return "[]"
        if t.startswith("Callable") or t == "function":
            return "lambda *a: None"
        if t.startswith("quarnengine."):
            cls = getattr(q, t[len("quarnengine."):], None)
            if cls is None:
                return None
            if is_vector(cls) or cls is q.Color:
                return self.fallback(cls)
            return self.pick(cls) or self.fallback(cls)
        return None

    def numpy_targets(self):
        """[(call, overloads, what)] of the live objects, the value classes and the module: `call`
        writes the statement from its argument expressions; a property's setter is one overload."""
        out = []
        for name, value in self.engine_values():
            expr = f"{name}[0]" if isinstance(value, list) else name
            value = value[0] if isinstance(value, list) else value
            if not is_engine(value):
                continue
            base = CLASS_NAMES.get(engine_base(type(value)), type(value).__name__)
            for member, kind, data in class_members(type(value)):
                # A member a Python subclass overrides takes what its Python takes.
                owner = next(k for k in type(value).__mro__ if member in vars(k))
                if member.startswith("__") or getattr(owner, "__module__", None) != "quarnengine":
                    continue
                if kind == "prop":
                    fset = getattr(type(value), member).fset
                    m = fset is not None and SETTER.search(GLM.sub(
                        lambda g: "quarnengine." + GLM_NAMES[g.group(2)] + g.group(1), fset.__doc__ or ""))
                    if m:
                        out.append((lambda a, e=expr, n=member: f"{e}.{n} = {a[0]}", [[("value", m.group(1), False)]],
                                    f"{base}.{member} ="))
                else:
                    out.append((lambda a, e=expr, n=member: f"{e}.{n}({', '.join(a)})", data, f"{base}.{member}"))
        for cls in [c for c in CLASSES if is_vector(c)] + [q.Color, q.Timer, q.Chrono]:
            out.append((lambda a, c=cls: f"q.{c.__name__}({', '.join(a)})", overloads(cls.__init__, "__init__"),
                        f"{cls.__name__}()"))
        for name, ovs in MODULE_FUNCTIONS:
            out.append((lambda a, n=name: f"q.{n}({', '.join(a)})", ovs, f"q.{name}"))
        return out

    def numpy_step(self):
        """A call given plain arguments but one numpy value of a float or complex dtype where every
        overload takes only an int (or only ints), or only a float: it must raise TypeError, as a
        Python float or complex does there. Plain arguments run no Python, so no other error can come
        first: the engine converts every argument before it acts."""
        targets = self.numpy_targets()
        for _ in range(20):
            call, ovs, what = self.rng.choice(targets)
            params = self.rng.choice(ovs) if ovs else []
            slots = []
            for i, (_, t, _) in enumerate(params):
                types = [o[i][1] for o in ovs if len(o) > i]
                inner = [x[x.index("[") + 1:-1] for x in types if x.startswith(("List[", "Sequence["))]
                if all(x in INT_TYPES for x in types):
                    slots.append((i, NUMPY_NO_INT))
                elif all(x in INT_TYPES | FLOAT_TYPES for x in types):
                    slots.append((i, NUMPY_NO_FLOAT))
                elif len(inner) == len(types) and all(x == "int" for x in inner):
                    slots.append((i, NUMPY_NO_INT_ARRAYS))
                elif len(inner) == len(types) and all(x in ("int", "float") for x in inner):
                    slots.append((i, NUMPY_NO_FLOAT_ARRAYS))
            if not slots:
                continue
            i, pool = self.rng.choice(slots)
            args = [self.plain(t) for _, t, _ in params]
            # An argument made by a call (a Texture opened from a path) may raise before this one.
            others = args[:i] + args[i + 1:]
            if None in others or any("(" in a and "F[" in a for a in others):
                continue
            args[i] = self.rng.choice(pool)
            return self.step(call(args), f"{what} given {args[i]}", must_raise="TypeError")
        return self.call_step()

    def action_step(self):
        return self.step(self.action(), "action")

    def protocol_step(self):
        """Python's own protocols over an engine object: pickle by each protocol, copies, its bases."""
        values = self.engine_values()
        if not values:
            return self.construct_step()
        name, value = self.rng.choice(values)
        expr = f"{name}[0]" if isinstance(value, list) else name
        protocol = self.rng.choice([0, 1, 2, 5, -1])
        return self.step(self.rng.choice([
            f"pickle.dumps({expr}, {protocol})", f"pickle.loads(pickle.dumps({expr}, {protocol}))",
            f"copy.copy({expr})", f"copy.deepcopy({expr})", f"{expr}.__reduce_ex__({protocol})",
            f"type({expr}).__base__()", f"type({expr}).__mro__[-2]()",
            f"type({expr}).__base__.__new__(type({expr}))"]), "Python protocol")

    def thread_step(self):
        """A call on a thread of its own: one that makes GL objects must raise RuntimeError, any other
        call just runs there."""
        names = {"win": self.pick(q.Window_), "hm": self.pick(q.Heightmap), "units": self.pick(q.UnitManager)}
        gl = [(what, re.sub(r"\b(win|hm|units)\b", lambda m: names[m.group(1)], src))
              for what, src in THREAD_GL_CALLS.items()
              if all(names[n] for n in re.findall(r"\b(win|hm|units)\b", src))]
        if gl and self.chance(0.6):
            what, src = self.rng.choice(gl)
            return self.step(f"K.in_thread(lambda: {src})", f"{what} from a thread", must_raise="RuntimeError")
        stmt, what, _ = self.random_call()
        try:
            compile(stmt, "thread", "eval")
        except SyntaxError:
            return self.step(stmt, what)
        return self.step(f"K.in_thread(lambda: {stmt})", f"{what} from a thread")

    # What a raising call on these must leave as it was (a window's clocks move by themselves).
    ATOMIC = (q.Heightmap, q.Plot, q.UnitAsset, q.Unit, q.UnitVector, q.Camera, q.Timer, q.UnitSelector,
              q.UnitManager, q.Delegate)

    def atomic_step(self):
        """A call with plain arguments (none that runs Python) on an object that must look as before
        when the call raises."""
        subjects = [n for n, v in self.made() if isinstance(v, self.ATOMIC) and not isinstance(v, type)]
        if not subjects:
            return self.call_step()
        subject = self.rng.choice(subjects)
        for _ in range(8):
            found = self.call_expr(subject, self.ns[subject])
            if not found:
                break
            stmt, what, _ = found
            if "K." in stmt or "lambda" in stmt or "=" in stmt.split("(")[0] or stmt.startswith("del "):
                continue
            try:
                compile(stmt, "atomic", "eval")
            except SyntaxError:
                continue
            return self.step(f"K.unchanged_if_raises({subject}, lambda: {stmt})", f"{what} (unchanged if it raises)")
        return self.call_step()

    def scene_steps(self):
        """Steps making a live scene in a fresh window."""
        s = []
        if not self.of(q.Context, items=False):
            s.append((f"{self.fresh('ctx')} = q.Context()", "Context()"))
        win = self.fresh("win")
        size = self.rng.choice(["q.iVec2(64, 48)", "q.iVec2(64, 48)", "q.iVec2(32, 32)", "q.iVec2(96, 64)"])
        s.append((f"{win} = q.Window_({size})", "Window_()"))
        cells = self.rng.choice([4, 8, 10, 16])
        hm = self.fresh("hm")
        heights = self.rng.choice(["", f", [0.5] * {(cells + 1) ** 2}", f", [i % 3 * 0.4 for i in range({(cells + 1) ** 2})]"])
        s.append((f"{hm} = {win}.create(q.Heightmap, q.iVec2({cells}, {cells}){heights})", "Window_.create(Heightmap)"))
        if self.chance(0.6):
            cam = self.fresh("cam")
            s.append((f"{cam} = q.HeightmapCamera({hm}); {win}.camera = {cam}", "HeightmapCamera()"))
        units = self.fresh("units")
        s.append((f"{units} = {win}.create(q.UnitManager, {hm})", "Window_.create(UnitManager)"))
        if self.chance(0.5):
            s.append((f"{units}.baseUnitSizeFactor = 0.2", "UnitManager.baseUnitSizeFactor ="))
        if self.chance(0.7):
            s.append((f"{self.fresh('sel')} = {win}.create(q.UnitSelector, {units})", "Window_.create(UnitSelector)"))
        if self.chance(0.3):
            s.append((f"{self.fresh('brush')} = {win}.create(q.HeightmapSelector, {hm})", "Window_.create(HeightmapSelector)"))
        tm = self.fresh("tm")
        s.append((f"{tm} = {win}.create(q.TimerManager)", "Window_.create(TimerManager)"))
        for cb in self.rng.sample(self.callbacks(), min(len(self.callbacks()), self.rng.choice([0, 1, 2]))):
            s.append((f"{tm}.addTimer({cb}, {self.rng.choice(['0.0', '0.05'])}, True)", "TimerManager.addTimer"))
        evs = self.python_classes(q.EventManager_)
        em = self.fresh("em")
        s.append((f"{em} = {win}.create({self.rng.choice(evs) if evs and self.chance(0.3) else 'q.EventManager_'})",
                  "Window_.create(EventManager_)"))
        for lis in self.python_classes(q.EventListener_)[-2:]:
            s.append((f"{self.fresh('lis')} = {em}.create({lis})", f"EventManager_.create({lis})"))
        if self.chance(0.85):
            ui = self.fresh("ui")
            s.append((f"{ui} = {win}.create(q.UIManager_)", "Window_.create(UIManager_)"))
            for el in self.python_classes(q.UIElement)[-2:]:
                s.append((f"{self.fresh('el')} = {ui}.create({el})", f"UIManager_.create({el})"))
            if self.chance(0.6):
                title = self.rng.choice(["'plot'"] * 8 + (TEXT_LONG[:2] if "long text" not in self.avoid else []))
                s.append((f"{self.fresh('plot')} = {ui}.create(q.Plot, {title})", "UIManager_.create(Plot)"))
            if self.chance(0.3):
                s.append((f"{self.fresh('fps')} = {ui}.create(q.DebugFPS)", "UIManager_.create(DebugFPS)"))
        assets = []
        for kind in self.rng.sample(["plain", "png", "sheet", "slp", "anim_sheet", "anim_slp"], self.rng.choice([2, 3, 4, 6])):
            name = self.fresh("anim" if kind.startswith("anim") else "asset")
            src = {"plain": "q.UnitAsset(q.Color(200, 40, 40), q.iVec2(4, 8))", "png": "q.UnitAsset(F['png'])",
                   "sheet": "q.UnitAsset(F['sheet1'])", "slp": "q.UnitAsset(F['slp1'])",
                   "anim_sheet": "q.AnimatedUnitAsset([F['sheet']], [1.0], [0.5])",
                   "anim_slp": "q.AnimatedUnitAsset([F['slp'], F['sheet']], [0.5, 1.0], [0.0, 0.2])"}[kind]
            s.append((f"{name} = {src}", "UnitAsset()"))
            assets.append(name)
        for i in range(self.rng.choice([1, 2, 4, 6])):
            u = self.fresh("u")
            x, y = self.rng.uniform(0.5, cells - 0.5), self.rng.uniform(0.5, cells - 0.5)
            s.append((f"{u} = {units}.create(q.Unit, {self.rng.choice(assets)}, q.Vec2({x:.2f}, {y:.2f}))",
                      "UnitManager.create(Unit)"))
            if self.chance(0.7):
                tx, ty = self.rng.uniform(0, cells), self.rng.uniform(0, cells)
                s.append((f"{u}.speed = {self.rng.choice([1.0, 3.0, 8.0])}; {u}.setTarget(q.Vec2({tx:.2f}, {ty:.2f}))",
                          "Unit.setTarget"))
            if self.callbacks() and self.chance(0.3):
                delegate = self.rng.choice(["onStoppedMoving", "onTargetOrDirectionSet", "onTeleported"])
                s.append((f"{u}.{delegate}.bind({self.rng.choice(self.callbacks())})", f"Delegate.bind ({delegate})"))
        if self.chance(0.3):
            s.append((f"{self.fresh('u')} = {units}.create(q.Unit, {assets[0]}, q.Vec2(1, 1))", "UnitManager.create(Unit)"))
        return [self.step(src, what) for src, what in s]

    def next_step(self):
        if self.queue:
            return self.queue.pop(0)
        wins = [w for w in self.of(q.Window_, items=False) if w not in self.ran]
        if not wins and self.chance(0.5):
            self.queue = self.scene_steps()
            if self.chance(0.6):
                self.queue[1:1] = [self.def_step() for _ in range(self.rng.choice([1, 2, 3]))]
            return self.queue.pop(0)
        if len(self.made()) > 250:
            return self.drop_step()
        kinds = [(self.call_step, 40), (self.construct_step, 8), (self.def_step, 4), (self.hook_step, 6),
                 (self.window_run_step, 5), (self.push_step, 3), (self.drop_step, 5), (self.readback_step, 6),
                 (self.context_step, 1), (self.vector_step, 4), (self.path_step, 3), (self.action_step, 5),
                 (self.atomic_step, 3)]
        kinds += [(k, 1.5) for k, name in [(self.protocol_step, "protocol"), (self.thread_step, "thread"),
                                            (self.numpy_step, "numpy")] if name not in self.avoid]
        maker = self.rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        return maker()

    def ending(self):
        kind = self.rng.choice(["tidy", "alive", "context first", "exit in a callback"])
        if kind == "tidy":
            return [self.step("K.drop_all(); K.finish('tidy')", "end: everything dropped")]
        if kind == "alive":
            return [self.step("K.finish('alive')", "end: interpreter exit with everything alive")]
        if kind == "context first":
            ctxs = self.of(q.Context, items=False) or ["None"]
            return [self.step(f"K.drop({', '.join(repr(c) for c in ctxs)}); gc.collect(); K.finish('context first')",
                              "end: Context dropped first")]
        name = self.fresh("cb")
        d = {"kind": "func", "name": name, "gate": [1, 1], "body": [["bare", "raise SystemExit(0)", "exit"]],
             "ret": "None"}
        win = self.fresh("win")
        return [self.step("", f"def {name}", define=d),
                self.step(f"{win} = q.Window_(q.iVec2(32, 32)); {win}.create(q.TimerManager).addTimer({name}, 0.0, False)",
                          "end: SystemExit from a timer"),
                self.step(f"{win}.run(3); K.finish('exit in a callback: the run ended')", "end: SystemExit from a timer")]


def run_step(step, ns):
    """Runs one step in the namespace; a definition is made directly, anything else in a K.step."""
    source = render(step)
    try:
        code = compile(source, step["label"], "exec")
    except SyntaxError as error:
        K.mark(f"X {step['label']} does not compile: {error}")
        return
    if "define" in step:
        with K.step(step["label"]):
            exec(code, ns)
    else:
        exec(code, ns)


# --- Main ----------------------------------------------------------------------------------------

def write_record(step):
    K.mark("S " + json.dumps(step))


def execute(steps, ns):
    for step in steps:
        write_record(step)
        run_step(step, ns)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("seed")
    p.add_argument("seed", type=int)
    p.add_argument("progress")
    p.add_argument("--calls", type=int, default=2000)
    p.add_argument("--avoid", default="")
    p = sub.add_parser("scenario")
    p.add_argument("kind")
    p.add_argument("action")
    p.add_argument("units", type=int)
    p.add_argument("progress")
    p = sub.add_parser("path")
    p.add_argument("kind")
    p.add_argument("call")
    p.add_argument("progress")
    p = sub.add_parser("text")
    p.add_argument("kind")
    p.add_argument("call")
    p.add_argument("progress")
    p = sub.add_parser("oracle")
    p.add_argument("name")
    p.add_argument("progress")
    p = sub.add_parser("replay")
    p.add_argument("program")
    p.add_argument("progress")
    args = parser.parse_args(argv)

    ns = {"__name__": "__sweep__", "q": q, "K": K, "gc": gc, "math": math, "pickle": pickle, "copy": copy, "np": np}
    K.echo_steps = False
    ns["F"] = K.begin(ns, args.progress)
    if args.mode == "replay":
        with open(args.program) as f:
            execute(json.load(f), ns)
    elif args.mode == "scenario":
        execute(scenario_program(args.kind, args.action, args.units), ns)
    elif args.mode == "path":
        execute(path_program(args.kind, args.call), ns)
    elif args.mode == "text":
        execute(text_program(args.kind, args.call), ns)
    elif args.mode == "oracle":
        execute(oracle_program(args.name), ns)
    else:
        rng = random.Random(args.seed)
        gen = Gen(rng, ns, [a for a in args.avoid.split(",") if a])
        K.mark(f"B seed {args.seed} calls {args.calls}")
        while K.calls < args.calls:
            try:
                step = gen.next_step()
            except Exception as error:
                # A fault of the sweep's own, not of the engine: named, and the program goes on.
                K.mark(f"X generator {type(error).__name__}: {error}")
                K.calls += 1
                continue
            execute([step], ns)
        execute(gen.ending(), ns)
    # The program's objects now die at interpreter exit, in Python's order, as a game's do.


if __name__ == "__main__":
    main()
