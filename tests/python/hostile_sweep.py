"""Calls every constructor, method, property and module function of quarnengine, or of one of
its classes, with hostile arguments, in four window states: no Context, a window never run,
during a run, after a run. Run as a child process:

    hostile_sweep.py NAME PROGRESS_FILE

NAME is a class name or "module". Before each call its description goes to PROGRESS_FILE, line
buffered, so the parent can name the call that killed or hung the process. Exceptions are the
expected outcome and are ignored; the process must simply survive. A call given an uninitialised
instance (as subject, argument, property value or list item) must refuse it with TypeError; each
one that does not is written as a line starting with "accepted uninitialised" before "done"."""
import copy
import gc
import inspect
import math
import pathlib
import pickle
import re
import sys

import numpy as np
import quarnengine as q

# Calls that block for good by design, with the reason. Every `run` the sweep makes gets a timer
# that closes the window (see `closer`), so `run(-1)` needs no entry.
SKIP = {}

BIG = 2**31 - 1
SMALL = -2**31


def raising(*args, **kwargs):
    raise ValueError("hostile callable")


class Opaque:
    pass


# numpy's float and complex scalars are no int, its complex ones no float: each is refused there.
NUMPY_INT_HOSTILE = [np.float16(1.5), np.float32(2.9), np.longdouble(2.5), np.complex64(1 + 2j)]
NUMPY_FLOAT_HOSTILE = [np.complex128(2 + 5j), np.float16(0.5), np.longdouble("1e4000")]
INT_HOSTILE = [-1, 0, BIG, SMALL, 2**31, 2**63, -2**63 - 1, 10**30, 1.5] + NUMPY_INT_HOSTILE
FLOAT_HOSTILE = [math.nan, math.inf, -math.inf, -1.0, 0.0, 3.5e38, 1e300] + NUMPY_FLOAT_HOSTILE
# Arrays of those dtypes where a list goes.
NUMPY_ARRAYS = [np.array([1.7, 0.9, 2.99, -0.5], dtype=np.float32), np.full(9, 2 + 5j), np.zeros((2, 2))]
STR_HOSTILE = ["", "x" * 100000, "\x00", "/nonexistent/file.png", "\u00e9\u4e2d", ":::", "/"]


class Fspath:
    """An os.PathLike giving `path`, or raising when it is None."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        if self.path is None:
            raise LookupError("no path")
        return self.path


# A file path is a str, bytes or an os.PathLike of either: names that are no UTF-8 either way, files
# that block or never end, and path objects that give no path.
PATH = "Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]"
PATH_HOSTILE = [b"\xff.png", "\udcff.png", "\ud800", b"a\x00b", "/dev/zero", "/dev/urandom", "/proc/self/pagemap",
                "a.png:/dev/zero", pathlib.Path("/dev/zero"), Fspath(b"/dev/urandom"), Fspath(None), Fspath(3),
                Fspath(Fspath("a.png"))]
GENERIC_HOSTILE = [None, Opaque(), raising]


def is_vector(name):
    return name[-1:] in ("2", "3", "4") and name[:-1] in ("Vec", "iVec", "uVec")


def vector_hostile(name):
    cls = getattr(q, name)
    size = int(name[-1])
    if name.startswith("i"):
        values = [BIG, SMALL, -1, 0]
    elif name.startswith("u"):
        values = [2**32 - 1, 0]
    else:
        values = [math.nan, math.inf, -math.inf, 0.0, 3.4e38]
    out = [cls(*([v] * size)) for v in values]
    if name.startswith("i"):
        out.append(cls(*([1] + [2**30] * (size - 1))))
    return out


def uninitialised(cls):
    try:
        return cls.__new__(cls)
    except Exception:
        return None


def holds_uninitialised(value):
    if isinstance(value, list):
        return any(holds_uninitialised(v) for v in value[:1])
    return getattr(type(value), "__module__", None) == "quarnengine" and repr(value).startswith("<uninitialised")


def refused_as_uninitialised(error):
    return isinstance(error, TypeError) and "never initialised" in str(error)


SIG = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.*)$")


def split_params(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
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
    """[(parameter name, type text)] per overload, without self, from pybind11's docstring."""
    result = []
    for line in (getattr(fn, "__doc__", None) or "").splitlines():
        m = SIG.match(line.strip())
        if not m or m.group(1) != name:
            continue
        params = []
        for p in split_params(m.group(2)):
            if p.startswith("*"):
                params.append((p, "object"))
                continue
            pname, _, rest = p.partition(":")
            params.append((pname.strip(), rest.partition("=")[0].strip()))
        if params and params[0][0] == "self":
            params = params[1:]
        result.append(params)
    return result


def manager_class(type_text):
    if not type_text.startswith("quarnengine."):
        return None
    cls = getattr(q, type_text[len("quarnengine."):], None)
    return cls if isinstance(cls, type) and issubclass(cls, q.Manager) else None


class Pool:
    """The objects of one state, and instances of any class made on demand."""

    def __init__(self, state):
        self.state = state
        self.objects = [q.TestManager()]
        self.cache = {}
        if state != "none":
            self.ctx = q.Context()
            self.window = q.Window_(q.iVec2(64, 48))
            self.em = self.window.create(q.EventManager_)
            self.tm = self.window.create(q.TimerManager)
            self.objects += [self.window, self.em, self.tm, self.window.camera]

    def instance(self, cls, depth=0):
        if cls in self.cache:
            return self.cache[cls]
        found = next((o for o in self.objects if type(o) is cls), None)
        if found is None and depth < 3:
            found = self.build(cls, depth)
        if found is None:
            found = next((o for o in self.objects if isinstance(o, cls)), None)
        self.cache[cls] = found
        if found is not None and not any(o is found for o in self.objects):
            self.objects.append(found)
        return found

    def build(self, cls, depth):
        for params in overloads(cls.__init__, "__init__"):
            try:
                args = [self.plausible(t, depth + 1) for _, t in params]
                # an element is made through its manager, which prepends itself
                if issubclass(cls, q.ManagedElement) and params and manager_class(params[0][1]):
                    if args[0] is None:
                        continue
                    return args[0].create(cls, *args[1:])
                return cls(*args)
            except Exception:
                continue
        return None

    def plausible(self, t, depth=0):
        if t.startswith("Optional["):
            return self.plausible(t[9:-1], depth)
        if t == "int":
            return 1
        if t == "float":
            return 0.5
        if t == "bool":
            return True
        if t in ("str", PATH):
            return "a"
        if t in ("function", "object") or t.startswith("Callable"):
            return lambda *a, **k: None
        if t.startswith(("List[", "Sequence[")):
            return [self.plausible(t[t.index("[") + 1:-1], depth)]
        if t.startswith("quarnengine."):
            name = t[len("quarnengine."):]
            cls = getattr(q, name, None)
            if cls is None:
                return None
            if is_vector(name):
                return cls(*([1] * int(name[-1])))
            return self.instance(cls, depth)
        return None

    def hostile(self, t):
        out = list(GENERIC_HOSTILE)
        if t.startswith("Optional["):
            t = t[9:-1]
        if t == "int":
            out += INT_HOSTILE
        elif t == "float":
            out += FLOAT_HOSTILE
        elif t == "bool":
            out += [2, "True"]
        elif t == "str":
            out += STR_HOSTILE
        elif t == PATH:
            out += STR_HOSTILE + PATH_HOSTILE
        elif t in ("function", "object") or t.startswith("Callable"):
            out += [5, lambda: None, "print", q.TestManagedElement]
        elif t.startswith(("List[", "Sequence[")):
            inner = t[t.index("[") + 1:-1]
            sample = self.plausible(inner)
            out += [[], [None], [sample] * 100000, "abc"] + NUMPY_ARRAYS
            out += [[h] for h in self.hostile(inner)[len(GENERIC_HOSTILE):][:5]]
            if inner.startswith("quarnengine.") and isinstance(getattr(q, inner[len("quarnengine."):], None), type):
                out.append([uninitialised(getattr(q, inner[len("quarnengine."):]))])
        elif t.startswith("quarnengine."):
            name = t[len("quarnengine."):]
            cls = getattr(q, name, None)
            if cls is not None:
                if is_vector(name):
                    out += vector_hostile(name)
                out.append(uninitialised(cls))
                out += [o for o in self.objects if not isinstance(o, cls)][:2]
        else:
            out += [-1, math.nan, "x"]
        return out


def short(value):
    text = repr(value)
    return text if len(text) < 40 else text[:30] + f"...({len(text)})"


def closer(window):
    """A run the sweep starts ends by itself: a timer closes the window every 20 ms."""
    try:
        window.create(q.TimerManager).addAbsoluteTimer(window.close, 0.02, True)
    except Exception:
        pass


def members(cls):
    """(name, kind) of every attribute the module defines for the class, inherited ones too."""
    out, seen = [], set()
    for klass in cls.__mro__:
        if getattr(klass, "__module__", None) != "quarnengine":
            continue
        for name, value in vars(klass).items():
            if name in seen or name in ("__init__", "__new__", "__doc__", "__module__", "__dict__", "__weakref__"):
                continue
            seen.add(name)
            if isinstance(value, property):
                out.append((name, "property"))
            elif isinstance(value, staticmethod) or inspect.isbuiltin(value):
                out.append((name, "static"))
            elif callable(value):
                out.append((name, "method"))
    return out


def setter_type(prop):
    m = re.search(r"\(self: [\w.]+, \w+: (.*)\) -> None", prop.fset.__doc__ or "")
    return m.group(1) if m else "object"


class Sweep:
    def __init__(self, progress):
        self.progress = progress
        self.calls = 0
        self.accepted = []

    def call(self, label, fn, *args, uninitialised_subject=False):
        if label in SKIP:
            return None
        self.progress.write(label + "\n")
        self.calls += 1
        must_refuse = uninitialised_subject or any(holds_uninitialised(a) for a in args)
        try:
            result = fn(*args)
            outcome = "no error"
        except SystemExit:
            raise
        except BaseException as error:
            result, outcome = None, error
        if must_refuse and not refused_as_uninitialised(outcome):
            self.accepted.append(f"accepted uninitialised: {label}: {outcome!r}")
        return result

    def argument_sets(self, pool, params):
        """Plausible arguments, then each position given each hostile value in turn; then one
        argument too many and none at all."""
        base = [pool.plausible(t) for _, t in params]
        yield "plausible", base
        for i, (pname, t) in enumerate(params):
            for h in pool.hostile(t):
                args = list(base)
                args[i] = h
                yield f"{pname}={short(h)}", args
        yield "extra", base + [None]
        if params:
            yield "none", []

    def member_calls(self, pool, owner, name, fn, subject):
        for params in overloads(fn, name) or [[]]:
            for what, args in self.argument_sets(pool, params):
                if name == "run" and isinstance(subject, q.Window_):
                    closer(subject)
                self.call(f"{pool.state} {owner}.{name}({what})", lambda *a: getattr(subject, name)(*a), *args)

    def sweep_class(self, pool, cls):
        name, state = cls.__name__, pool.state
        for params in overloads(cls.__init__, "__init__") or [[]]:
            for what, args in self.argument_sets(pool, params):
                self.call(f"{state} {name}({what})", cls, *args)
        for tag, subject in (("", pool.instance(cls)), (" uninitialised", uninitialised(cls))):
            if subject is None:
                continue
            for member, kind in members(cls):
                fn = getattr(cls, member)
                label = f"{state} {name}{tag}.{member}"
                bare = bool(tag)
                if kind == "property":
                    self.call(label + " get", getattr, subject, member, uninitialised_subject=bare)
                    if fn.fset is not None:
                        t = setter_type(fn)
                        for h in pool.hostile(t) + [pool.plausible(t)]:
                            self.call(f"{label} = {short(h)}", setattr, subject, member, h, uninitialised_subject=bare)
                    self.call(label + " del", delattr, subject, member, uninitialised_subject=bare)
                elif kind == "static":
                    self.member_calls(pool, name, member, fn, cls)
                elif tag:
                    # an uninitialised instance only has to refuse
                    for params in overloads(fn, member) or [[]]:
                        args = [pool.plausible(t) for _, t in params]
                        self.call(f"{label}(plausible)", lambda *a: getattr(subject, member)(*a), *args,
                                  uninitialised_subject=True)
                        # the unbound function, handed the instance as self
                        self.call(f"{label} unbound(plausible)", fn, subject, *args, uninitialised_subject=True)
                else:
                    self.member_calls(pool, name, member, fn, subject)
            self.call(f"{state} {name}{tag} buffer", lambda s=subject: bytes(memoryview(s)))
            # Copies by pickle's every protocol (the first two make the object through its bases).
            for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
                self.call(f"{state} {name}{tag} pickle protocol {protocol}",
                          lambda s=subject, p=protocol: pickle.dumps(s, p))
            self.call(f"{state} {name}{tag} copy", lambda s=subject: copy.copy(s))
            self.call(f"{state} {name}{tag} deepcopy", lambda s=subject: copy.deepcopy(s))
        # Each base class called bare, pybind11's own among them.
        for base in cls.__mro__[1:-1]:
            self.call(f"{state} {name} base {base.__name__}()", lambda b=base: b())
        self.call(f"{state} collect", gc.collect)

    def sweep_module(self, pool):
        for name, fn in inspect.getmembers(q, inspect.isbuiltin):
            self.member_calls(pool, "quarnengine", name, fn, q)

    def sweep(self, pool, target):
        if target == "module":
            self.sweep_module(pool)
        else:
            self.sweep_class(pool, getattr(q, target))


def main():
    target, path = sys.argv[1], sys.argv[2]
    with open(path, "w", buffering=1) as progress:
        sweep = Sweep(progress)
        sweep.sweep(Pool("none"), target)
        sweep.sweep(Pool("fresh"), target)

        # during a run, from a timer of a fresh window, which then closes it
        pool = Pool("running")

        def inside():
            if pool.state == "running":
                sweep.sweep(pool, target)
                pool.state = "ran"
                pool.window.close()

        pool.tm.addAbsoluteTimer(inside, 0.0, True)
        closer(pool.window)
        progress.write("running: the sweep's own Window_.run\n")
        try:
            pool.window.run()
        except Exception:
            pass

        # after the run: the same objects, the window closed
        pool.state = "after"
        pool.cache.clear()
        sweep.sweep(pool, target)
        for line in sweep.accepted:
            progress.write(line + "\n")
        progress.write(f"done {sweep.calls}\n")


if __name__ == "__main__":
    main()
