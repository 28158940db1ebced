"""What the programs of the random sweep (random_sweep.py) and the reproductions it writes call
besides the engine: a namespace the program lives in, steps that swallow the errors a hostile call
is expected to raise, a guard that ends runs and busy callbacks, hostile arguments whose
conversions run Python, SDL input, and the asset files and path kinds the program opens.

A reproduction is plain Python over these helpers:

    import quarnengine as q
    import sweep_kit as K
    F = K.begin(globals())
    with K.step('s0'): ctx = q.Context()
    ...
    K.finish('end')
"""
import atexit
import ctypes
import faulthandler
import gc
import os
import pathlib
import resource
import signal
import struct
import sys
import tempfile
import threading
import time
import zlib

import quarnengine as q
from png_writer import write_png
from sweep_scenarios import PATH_KINDS  # noqa: F401  (the kinds fixtures() writes, for the generator)

# Seconds a step may run before the guard closes every window, then between the guard's Stuck
# exceptions; seconds a step may take before faulthandler writes where Python is (the parent then
# takes the native stack and ends the process).
GUARD = float(os.environ.get("QUARN_SWEEP_GUARD", "2.0"))
HANG = float(os.environ.get("QUARN_SWEEP_HANG", "30"))
# A step that raises the peak resident size by this many bytes is written as a memory finding.
MEMORY_STEP = 512 << 20
# With QUARN_SWEEP_DEBUG set, each step's error goes to the progress file ("! label error"): for
# seeing what a generator's calls come to.
DEBUG = bool(os.environ.get("QUARN_SWEEP_DEBUG"))

ns = {}
progress = None
echo_steps = True      # a reproduction marks its steps; the sweep writes whole step records itself
calls = 0
_turns = {}
_current = None


def mark(line):
    if progress is not None:
        progress.write(line + "\n")


_beat = [0.0]


def beat():
    """Tells the parent that a long step still moves on (at most a line a second)."""
    now = time.monotonic()
    if now - _beat[0] > 1.0:
        _beat[0] = now
        mark("B beat")


def begin(namespace, progress_path=None, folder=None):
    """Sets up the program's namespace, progress file (argument or QUARN_SWEEP_PROGRESS), guard
    and fixtures; returns the fixtures' paths."""
    global ns, progress
    ns = namespace
    path = progress_path or os.environ.get("QUARN_SWEEP_PROGRESS")
    if path:
        progress = open(path, "a", buffering=1)
    faulthandler.enable()
    signal.signal(signal.SIGALRM, _alarm)
    # A call blocked in the engine stays blocked (the hang is the finding), rather than failing
    # with EINTR when the guard's alarm comes.
    signal.siginterrupt(signal.SIGALRM, False)
    atexit.register(lambda: mark("Z interpreter exit"))
    return fixtures(folder or tempfile.mkdtemp(prefix="quarn-sweep-"))


def finish(kind):
    mark("E " + kind)


class Stuck(BaseException):
    """Raised by the guard into Python code that keeps a step busy after its windows were closed."""


def _windows():
    found = []
    for obj in list(ns.values()) + gc.get_objects():
        if isinstance(obj, q.Window_) and not any(obj is w for w in found):
            found.append(obj)
    return found


def _in_exit(frame):
    """Whether a step's own ending is on the stack: a Stuck raised there would escape the step."""
    while frame is not None:
        if frame.f_code is step.__exit__.__code__:
            return True
        frame = frame.f_back
    return False


def _alarm(signum, frame):
    if _current is None or _in_exit(frame):
        return
    _current.fires += 1
    if _current.fires == 1:
        for w in _windows():
            try:
                w.close()
            except Exception:
                pass
        return
    raise Stuck(f"step {_current.label} still busy {GUARD * _current.fires:.1f} s after its start")


def wrong(label, text):
    """Marks a wrong result: the process lives on, but what the engine did is not what it must do.
    A reproduction says so on stderr."""
    mark(f"W {label} {text}")
    if progress is None or echo_steps:
        print(f"wrong result at {label}: {text}", file=sys.stderr, flush=True)


def expect(condition, text):
    """An oracle of the program: a wrong result at the current step when `condition` is false."""
    if not condition:
        wrong(_current.label if _current else "?", text)


class step:
    """One top-level step: marked, guarded, timed; an error it raises is the expected outcome of a
    hostile call and is swallowed, but for SystemExit, which ends the program. With `must_raise` (an
    exception class, or True for any), a step that ends without that exception is a wrong result; with
    `must_pass`, so is one that raises; with `peak_mb`, one that raises the peak resident size by more
    than that."""

    def __init__(self, label, must_raise=None, guard=None, peak_mb=None, must_pass=False):
        self.label = label
        self.must_raise = must_raise
        self.must_pass = must_pass
        self.guard = guard or GUARD
        self.peak_mb = peak_mb
        self.fires = 0

    def __enter__(self):
        global _current, calls
        calls += 1
        if echo_steps:
            mark("> " + self.label)
        self.outer = _current
        _current = self
        self.rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss << 10
        self.start = time.monotonic()
        faulthandler.dump_traceback_later(max(HANG, self.guard + HANG))
        signal.setitimer(signal.ITIMER_REAL, self.guard, GUARD / 2)
        return self

    def __exit__(self, kind, error, tb):
        global _current
        signal.setitimer(signal.ITIMER_REAL, 0)
        faulthandler.cancel_dump_traceback_later()
        _current = self.outer
        seconds = time.monotonic() - self.start
        grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss << 10) - self.rss
        if kind is not None and issubclass(kind, MemoryError):
            mark(f"M {self.label} MemoryError: {str(error)[:200]}")
        elif grown > MEMORY_STEP:
            mark(f"M {self.label} peak resident size +{grown >> 20} MB")
        if self.peak_mb is not None and grown > self.peak_mb << 20:
            wrong(self.label, f"the peak resident size rose by {grown >> 20} MB, more than {self.peak_mb} MB")
        if kind is Stuck:
            mark(f"T {self.label} Python kept busy past the guard: {seconds:.1f} s")
        elif seconds > self.guard + 3 * GUARD + 2:
            mark(f"T {self.label} {seconds:.1f} s")
        if kind is not None and issubclass(kind, SystemExit):
            mark(f"E SystemExit from {self.label}")
            return False
        wanted = Exception if self.must_raise is True else self.must_raise
        if wanted and kind is not Stuck and (kind is None or not issubclass(kind, wanted)):
            got = f"{kind.__name__}: {str(error)[:100]}" if kind else "no error"
            wrong(self.label, f"must raise {wanted.__name__}, gave {got}")
        if self.must_pass and kind is not None and kind is not Stuck:
            wrong(self.label, f"must pass, raised {kind.__name__}: {str(error)[:200]}")
        if DEBUG and kind is not None:
            mark(f"! {self.label} {kind.__name__}: {str(error)[:150]!r}")
        if DEBUG and seconds > 0.3:
            mark(f"! {self.label} took {seconds:.2f} s")
        return True


class hush:
    """One line of a callback's body: marked, its errors swallowed but the guard's and SystemExit."""

    def __init__(self, label):
        self.label = label

    def __enter__(self):
        global calls
        calls += 1
        mark("C " + self.label)

    def __exit__(self, kind, error, tb):
        return kind is not None and not issubclass(kind, (Stuck, SystemExit))


def at(label):
    """Marks a bare line of a callback (a raise or a return)."""
    global calls
    calls += 1
    mark("C " + label)


def turn(name, first, count):
    """True on calls first .. first + count - 1 of the callback `name` (counted from 1)."""
    n = _turns.get(name, 0) + 1
    _turns[name] = n
    return first <= n < first + count


def drop(*names):
    for name in names:
        ns.pop(name, None)


def drop_all():
    """Drops every name the program made, newest first, then collects."""
    for name in [n for n in ns if _made(n)][::-1]:
        ns.pop(name, None)
    gc.collect()


HELPERS = {"q", "K", "gc", "math", "sys", "F", "pickle", "copy", "np"}


def _made(name):
    """Whether a name of the namespace is one the program made (not a helper or a dunder)."""
    return not name.startswith("_") and name not in HELPERS


_kept = [0]


def keep(value):
    """Stores a callback's argument under a fresh name, for later steps."""
    _kept[0] += 1
    ns[f"kept{_kept[0]}"] = value
    return value


def latest(cls):
    """The newest value of the namespace that is an instance of `cls`, or None."""
    for value in reversed(list(ns.values())):
        if isinstance(value, cls):
            return value
    return None


def arg(args, i):
    return args[i] if len(args) > i else None


# --- Oracles ---------------------------------------------------------------------------------------

def in_thread(fn):
    """Calls `fn` on a thread of its own; gives its result or raises its error here."""
    out = {}

    def body():
        try:
            out["value"] = fn()
        except BaseException as error:  # noqa: B902  (the caller's step judges it)
            out["error"] = error
    worker = threading.Thread(target=body, name="sweep-worker")
    worker.start()
    worker.join()
    if "error" in out:
        raise out["error"]
    return out.get("value")


def _plain(value, depth=0):
    """What can be compared of a value: numbers, texts and vectors as they are, engine objects by
    their type and (one level down) their readable state."""
    if value is None or isinstance(value, (bool, int, float, str, bytes)):
        return value
    if isinstance(value, (list, tuple)):
        return [_plain(v, depth + 1) for v in value]
    name = type(value).__name__
    if name[-1:] in "234" and name[:-1] in ("Vec", "iVec", "uVec"):
        return repr(value)
    if name == "Color" and depth == 0:
        return (name, observe(value, depth + 1))
    # Other objects only by their type: a window's clocks move on their own.
    return name


_UNREAD = object()


def _read(obj, name, depth=0):
    try:
        value = getattr(obj, name)
        if callable(value):
            if not name.startswith(("get", "is")):
                return _UNREAD
            value = value()
    except Exception:
        return _UNREAD
    return _plain(value, depth)


# Readings of the wall clock, which move between any two reads.
CLOCKS = {"absoluteTime", "getAbsoluteTime"}


def observe(obj, depth=0):
    """The observable state of an engine object: its properties and its get/is readers that take no
    argument. What fails to read is left out."""
    state = {name: _read(obj, name, depth) for name in dir(type(obj)) if not name.startswith("_") and name not in CLOCKS}
    return {name: value for name, value in state.items() if value is not _UNREAD}


def layout_folder(make):
    """Makes the working folder a fresh one, where `make` makes what bears the name imgui.ini from
    its path; gives the folder's path."""
    folder = tempfile.mkdtemp(prefix="quarn-sweep-layout-")
    make(os.path.join(folder, "imgui.ini"))
    os.chdir(folder)
    return folder


def layout_fifo():
    """Makes the working folder a fresh one whose imgui.ini is a FIFO; gives its path."""
    return layout_folder(os.mkfifo)


def layout_file(data):
    """Makes the working folder a fresh one whose imgui.ini holds the bytes `data`; gives its path."""
    def write(path):
        with open(path, "wb") as f:
            f.write(data)
    return layout_folder(write)


def _address_space():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * resource.getpagesize()


def unchanged_if_raises(obj, fn, headroom_mb=None):
    """Calls `fn`; when it raises, `obj` must look as it did before (a wrong result otherwise), and
    the error goes on. With `headroom_mb`, the call may take only that much more address space, so
    that an allocation fails somewhere inside it (not beside the sanitizer, whose shadow memory no
    such limit allows)."""
    before = observe(obj)
    lines = calls
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    tight = headroom_mb and "libasan" not in os.environ.get("LD_PRELOAD", "")
    try:
        if tight:
            limit = _address_space() + (headroom_mb << 20)
            resource.setrlimit(resource.RLIMIT_AS, (limit if hard < 0 else min(limit, hard), hard))
        try:
            return fn()
        finally:
            if tight:
                resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    except BaseException:
        # A callback of the program that the call ran may change the object, or raise once the
        # call has done its work (a delegate's broadcast comes last): such a call is not judged.
        if calls != lines:
            raise
        # Small readings first, and none past the first change: a half-made object may be huge.
        for name in sorted(before, key=lambda k: len(repr(before[k]))):
            now = _read(obj, name)
            if now != before[name]:
                shown = "unreadable" if now is _UNREAD else repr(now)[:60]
                expect(False, f"a raising call changed {type(obj).__name__}.{name}: {repr(before[name])[:60]} "
                              f"became {shown}")
                break
        raise


# --- Hostile values: conversions that run Python --------------------------------------------------

class Boom(Exception):
    pass


def boom(*args, **kwargs):
    raise Boom("a hostile callable")


class Idx:
    """An int whose __index__ first runs `fn`."""

    def __init__(self, value, fn):
        self.value, self.fn = value, fn

    def __index__(self):
        self.fn()
        return self.value

    __int__ = __index__


class Flt:
    """A float whose __float__ first runs `fn`."""

    def __init__(self, value, fn):
        self.value, self.fn = value, fn

    def __float__(self):
        self.fn()
        return self.value

    def __index__(self):
        self.fn()
        return int(self.value)


class Truth:
    """A value whose truth runs `fn` and then is `value` (or raises when it is None)."""

    def __init__(self, value, fn):
        self.value, self.fn = value, fn

    def __bool__(self):
        self.fn()
        if self.value is None:
            raise Boom("no truth")
        return self.value


class Fspath:
    """An os.PathLike giving `path`, or raising Boom when it is None."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        if self.path is None:
            raise Boom("no path")
        return self.path


class Seq:
    """A sequence of `items` whose __len__, __getitem__ and __iter__ run `fn` before answering, at
    the `at`-th such call; its length may lie by `lie` items."""

    def __init__(self, items, fn, at=1, lie=0):
        self.items, self.fn, self.at, self.lie, self.n = list(items), fn, at, lie, 0

    def _poke(self):
        self.n += 1
        if self.n == self.at:
            self.fn()

    def __len__(self):
        self._poke()
        return max(0, len(self.items) + self.lie)

    def __getitem__(self, i):
        self._poke()
        return self.items[i]

    def __iter__(self):
        self._poke()
        return iter(self.items)


def gen(items, fn, tail=None):
    """A generator of `items`, then runs `fn`, then yields `tail` unless it is None."""
    yield from items
    fn()
    if tail is not None:
        yield tail


class Eq:
    """Compares equal to `target` after running `fn`; hashes as it does."""

    def __init__(self, target, fn):
        self.target, self.fn = target, fn

    def __eq__(self, other):
        self.fn()
        return other is self.target or other is self

    def __hash__(self):
        return hash(id(self.target))

    def __call__(self, *args):
        return self.target(*args) if callable(self.target) else None


class Loud:
    """A callable whose repr (printed by error messages) runs `fn`, and whose call runs `call`."""

    def __init__(self, fn, call=None):
        self.fn, self.call = fn, call

    def __repr__(self):
        self.fn()
        return "<Loud>"

    def __call__(self, *args):
        return self.call(*args) if self.call else None


class Markdown(q.UIElement):
    """An element that draws one text as markdown each frame."""

    def __init__(self, manager, text):
        super().__init__(manager)
        self.text = text

    def buildFrame(self):
        self.manager.markdown(self.text)


# --- SDL input --------------------------------------------------------------------------------------

_sdl = ctypes.CDLL("libSDL2-2.0.so.0")
_sdl.SDL_PushEvent.argtypes = [ctypes.c_void_p]

EVENTS = {"quit": 0x100, "window": 0x200, "keydown": 0x300, "keyup": 0x301, "text": 0x303,
          "motion": 0x400, "down": 0x401, "up": 0x402, "wheel": 0x403}


def push(kind, x=0, y=0, button=1, extra=0):
    """Queues one SDL event, as a user's input would make it: `x`, `y` in window pixels, `button`
    the mouse button or key code, `extra` the held buttons, the window event or the wheel's y."""
    buf = (ctypes.c_ubyte * 56)()
    struct.pack_into("<I", buf, 0, EVENTS[kind])
    if kind in ("down", "up"):
        struct.pack_into("<BBBxii", buf, 16, button & 0xFF, 1 if kind == "down" else 0, 1, x, y)
    elif kind == "motion":
        struct.pack_into("<Iiiii", buf, 16, extra & 0xFFFFFFFF, x, y, 3, -2)
    elif kind in ("keydown", "keyup"):
        struct.pack_into("<BB", buf, 12, 1 if kind == "keydown" else 0, 0)
        struct.pack_into("<iiH", buf, 16, x & 0x1FF, button, 0)
    elif kind == "text":
        struct.pack_into("<8s", buf, 12, b"qu\xc3\xa9")
    elif kind == "wheel":
        struct.pack_into("<iiI", buf, 16, x, extra, 0)
    elif kind == "window":
        struct.pack_into("<BxxxIi", buf, 12, extra & 0xFF, 0, x)
        struct.pack_into("<i", buf, 20, y)
    return _sdl.SDL_PushEvent(buf)


# --- Files ------------------------------------------------------------------------------------------

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_ITALIC = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"
FRAMES = 3


def _slp(path, frames, width=4, height=3):
    """An SLP file of `frames` frames, each `height` rows of `width` pixels of palette colour 1."""
    header = b"2.0N" + struct.pack("<i", frames) + b"\0" * 24
    body = bytearray(header + b"\0" * (32 * frames))
    for i in range(frames):
        outline = len(body)
        body += struct.pack("<HH", 0, 0) * height
        offsets = len(body)
        body += b"\0" * (4 * height)
        for r in range(height):
            struct.pack_into("<I", body, offsets + 4 * r, len(body))
            body += bytes([width << 2]) + bytes([1 + (i % 200)]) * width + b"\x0f"
        struct.pack_into("<IIIIiiii", body, 32 + 32 * i, offsets, outline, 0, 0, width, height, width // 2, height)
    with open(path, "wb") as f:
        f.write(bytes(body))
    return path


def _sheet(folder, name, rects, w=2, h=3):
    image = os.path.join(folder, name + ".png")
    write_png(image, rects * w, h, 6, [bytes([200, 40, 40, 255]) * (rects * w)] * h)
    sheet = os.path.join(folder, name + ".txt")
    with open(sheet, "w") as f:
        f.write("# x, y, width, height, anchorX, anchorY\n")
        f.write("".join(f"{i * w},0,{w},{h},{w // 2},{h}\n" for i in range(rects)))
    return image + ":" + sheet


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def _png(path, width, height, idat, depth=8, color=6):
    """A PNG of any declared size whose chunks all have good checksums, so that a reader takes its
    header at its word."""
    header = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", idat) + _chunk(b"IEND", b""))
    return path


def _huge_png_whole(folder):
    """30000 x 30000 one-bit grey, every row there: 112 MB of pixels in 110 KB."""
    z = zlib.compressobj(9)
    row = b"\0" * (1 + 30000 // 8)
    idat = b"".join([z.compress(row) for _ in range(30000)] + [z.flush()])
    return _png(os.path.join(folder, "huge-whole.png"), 30000, 30000, idat, depth=1, color=0)


# --- Damaged XPMs and pictures short of their size -------------------------------------------------

def _xpm(width=15, height=14, cpp=1, colours=None, rows=None, declared=None, joined=(), end="};\n", after=None):
    """An XPM source: `colours` [(chars, colour)], `rows` the pixel strings, `joined` the rows that
    lack the comma after them, `after` {row: what follows it in place of the comma and newline};
    `declared` the header's (width, height, colours, cpp) where it lies about what follows."""
    colours = colours or [("." * cpp, "None"), ("#" * cpp, "#D02020")]
    if rows is None:
        rows = ["".join(colours[(x + y) % 2][0] for x in range(width)) for y in range(height)]
    w, h, n, c = declared or (width, height, len(colours), cpp)
    lines = [f'"{w} {h} {n} {c}",'] + [f'"{chars} c {colour}",' for chars, colour in colours]
    after = after or {}
    gaps = [after.get(i, "\n" if i in joined or i == len(rows) - 1 else ",\n") for i in range(len(rows))]
    body = "".join(f'"{row}"' + gap for row, gap in zip(rows, gaps))
    return "/* XPM */\nstatic char *sweep[] = {\n" + "\n".join(lines) + "\n" + body + end


def _xpm_kinds():
    """{kind: XPM text}: a well-formed one, and each way a damaged one departs from it."""
    rows = ["".join(".#"[(x + y) % 2] for x in range(15)) for y in range(14)]
    good = _xpm()
    return {
        "xpm": good,
        # Two rows without the comma between them: one string of twice the width, one row fewer.
        "xpm_joined": _xpm(joined={5}),
        "xpm_joined_twice": _xpm(joined={2, 9}),
        "xpm_short_row": _xpm(rows=rows[:3] + [rows[3][:7]] + rows[4:]),
        "xpm_long_row": _xpm(rows=rows[:3] + [rows[3] + "#." * 20] + rows[4:]),
        "xpm_undeclared": _xpm(rows=rows[:2] + ["@" * 15, "..%&..." + rows[3][7:]] + rows[4:]),
        "xpm_missing_rows": _xpm(rows=rows[:9]),
        "xpm_no_rows": _xpm(rows=[]),
        "xpm_no_brace": _xpm(end=""),
        "xpm_cut": good[:len(good) * 2 // 3],
        # Two characters a pixel, every row an odd number of characters long.
        "xpm_odd_rows": _xpm(cpp=2, colours=[("..", "None"), ("#a", "#2020D0")], rows=[("..#a" * 8)[:29]] * 14),
        # A colour table cut short: five colours declared, two given, the rows follow.
        "xpm_cut_colours": _xpm(declared=(15, 14, 5, 1)),
        # Read in step by SDL_image's reader, which steps 3 bytes past a row's pixels and then
        # looks for a quote: each loads.
        "xpm_rows_two_long": _xpm(rows=[r + "#." for r in rows[:13]] + [rows[13] + "#." * 20]),
        "xpm_blank_line_apart": _xpm(after={4: "\n\n"}),
        "xpm_indent_apart": _xpm(after={4: "\n    ", 9: "\n\t"}),
        "xpm_more_strings": _xpm(end=',\n"XPMEXT note",\n"more",\n"XPMENDEXT"\n};\n'),
        "xpm_brace_missing": _xpm(end=",\n"),
        "xpm_symbolic_hash": good.replace('". c None"', '". s #border c None"'),
        "xpm_visual_after": _xpm(colours=[(".", "None m #0000"), ("#", "#D02020 g #12345")]),
    }


def _short_pictures():
    """{kind: (file name, bytes)}: files of every format the engine hands to the image decoder, each
    far too short for the picture its header declares (one that fits under the texture limit)."""
    w = h = 16000
    qoi = b"qoif" + struct.pack(">IIBB", w, h, 4, 0) + b"\xfe\x80\x20\x20\xff" + b"\xfd" * 1800 + b"\0" * 7 + b"\1"
    ppm = b"P6\n16384 16384\n255\n".ljust(40, b"\0")
    pbm = b"P4\n16384 16384\n" + b"\xaa" * 64
    z = zlib.compress(b"\0" * 100, 9)
    png = (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + _chunk(b"IDAT", z)
           + _chunk(b"IEND", b""))
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0x20) + b"\x30\x20\xd0" * 40
    tga_rle = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, w, h, 24, 0x20) + (b"\xff\x30\x20\xd0") * 8
    palette = b"".join(bytes([i, i, 255 - i, 0]) for i in range(256))
    def bmp(bits, compression, body, colours=0):
        info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, len(body), 2835, 2835, colours, 0)
        table = palette[:4 * colours]
        head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(table) + len(body), 0, 0, 14 + len(info) + len(table))
        return head + info + table + body
    pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + b"\0" * 48 + \
        struct.pack("<BBHHHH", 0, 1, w, 1, 0, 0) + b"\0" * 54 + b"\xff\x01" * 20 + b"\x0c" + palette[:768]
    gif = (b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" +
           b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02\x02\x44\x01\x00;")
    bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, 8, 0, 1, 0, 0, 10, 11, w, h)
    def iff(kind, data):
        return kind + struct.pack(">I", len(data)) + data + b"\0" * (len(data) % 2)
    body = iff(b"BMHD", bmhd) + iff(b"CMAP", palette[:768:4] * 3) + iff(b"BODY", b"\x81\x01" * 30)
    lbm = b"FORM" + struct.pack(">I", 4 + len(body)) + b"ILBM" + body
    xv = b"P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n16000 16000 255\n" + b"\x1c" * 64
    return {
        "short_qoi": ("short.qoi", qoi),
        "short_ppm": ("short.ppm", ppm),
        "short_pbm": ("short.pbm", pbm),
        "short_png": ("short.png", png),
        "short_tga": ("short.tga", tga),
        "short_tga_rle": ("short-rle.tga", tga_rle),
        "short_bmp": ("short.bmp", bmp(24, 0, b"\x30\x20\xd0" * 40)),
        "short_bmp_rle": ("short-rle.bmp", bmp(8, 1, b"\xff\x01" * 20 + b"\0\1", 256)),
        "short_pcx": ("short.pcx", pcx),
        "short_gif": ("short.gif", gif),
        "short_lbm": ("short.lbm", lbm),
        "short_xv": ("short.xv", xv),
    }


# Fixtures that take time to write, written when a program first asks for them.
LAZY = {"huge_png_whole": _huge_png_whole}


class Fixtures(dict):
    def __init__(self, folder):
        super().__init__()
        self.folder = folder

    def __missing__(self, kind):
        if kind not in LAZY:
            raise KeyError(kind)
        self[kind] = LAZY[kind](self.folder)
        return self[kind]


def fixtures(folder):
    """Writes the program's asset files in `folder`; gives {kind: path}."""
    j = lambda *p: os.path.join(folder, *p)  # noqa: E731
    f = Fixtures(folder)
    f["png"] = j("red.png")
    write_png(f["png"], 4, 8, 6, [bytes([220, 30, 30, 255]) * 4] * 8)
    f["png2"] = j("blue.png")
    write_png(f["png2"], 6, 5, 2, [bytes([30, 30, 220]) * 6] * 5)
    f["sheet"] = _sheet(folder, "walk", 5 * FRAMES)
    f["sheet1"] = _sheet(folder, "one", 1)
    f["slp"] = _slp(j("walk.slp"), 5 * FRAMES)
    f["slp1"] = _slp(j("one.slp"), 1)
    f["font"] = FONT
    f["font_bold"] = FONT_BOLD
    f["font_italic"] = FONT_ITALIC
    f["missing"] = j("missing.png")
    os.makedirs(j("folder.png"), exist_ok=True)
    f["dir"] = j("folder.png")
    open(j("empty.png"), "wb").close()
    f["empty"] = j("empty.png")
    with open(f["png"], "rb") as src:
        data = src.read()
    with open(j("cut.png"), "wb") as out:
        out.write(data[:40])
    f["truncated"] = j("cut.png")
    with open(j("noise.png"), "wb") as out:
        out.write(bytes((i * 97 + 13) % 256 for i in range(3000)))
    f["garbage"] = j("noise.png")
    f["relative"] = os.path.relpath(f["png"])
    f["unicode"] = j("\u00e9t\u00e9 \u4e2d.png")
    write_png(f["unicode"], 2, 2, 6, [b"\xff" * 8] * 2)
    f["long"] = j("x" * 300 + ".png")
    if not os.path.islink(j("loop.png")):
        os.symlink(j("loop.png"), j("loop.png"))
    f["loop"] = j("loop.png")
    f["colon"] = ":"
    f["sheet_missing"] = f["png"] + ":" + j("none.txt")
    f["sheet_dir"] = f["png"] + ":" + folder
    f["sheet_empty"] = f["png"] + ":"
    with open(j("bad.txt"), "w") as out:
        out.write("1,2,x,4\n-9,-9,-9,-9,-9,-9\n99999999999,0,1,1,0,0\n\n" + "7 " * 40 + "\n")
    f["sheet_bad"] = f["png"] + ":" + j("bad.txt")
    f["image_only"] = ":" + j("bad.txt")
    big = bytearray(data)
    struct.pack_into(">II", big, 16, 60000, 60000)
    with open(j("huge.png"), "wb") as out:
        out.write(big)
    f["huge_header"] = j("huge.png")
    # Pictures whose headers declare more pixels than memory holds, read as far as their readers go.
    f["huge_png"] = _png(j("huge-short.png"), 30000, 30000, zlib.compress(b"\0" * 1000))
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 30000, 30000, 32, 0x28)  # run-length, 32 bits
    with open(j("huge.tga"), "wb") as out:
        out.write(tga + (b"\xff" + b"\x10\x20\x30\xff") * 4)
    f["huge_tga"] = j("huge.tga")
    with open(j("huge.ppm"), "wb") as out:
        out.write(b"P6\n30000 30000\n255\n".ljust(40, b"\0"))
    f["huge_ppm"] = j("huge.ppm")
    # One texel wider than the largest texture GL takes here.
    f["wide_png"] = _png(j("wide.png"), 16385, 1, zlib.compress(b"\0" + b"\x80" * 4 * 16385))
    damaged = bytearray(open(f["slp"], "rb").read())
    struct.pack_into("<I", damaged, 32, 0x7FFFFFF0)
    struct.pack_into("<ii", damaged, 48, 0x7FFFFFFF, 0x7FFFFFFF)
    with open(j("damaged.slp"), "wb") as out:
        out.write(bytes(damaged))
    f["slp_damaged"] = j("damaged.slp")
    with open(j("short.slp"), "wb") as out:
        out.write(bytes(damaged[:50]))
    f["slp_short"] = j("short.slp")
    f["font_png"] = f["png"]
    if not os.path.exists(j("pipe.png")):
        os.mkfifo(j("pipe.png"))
    f["fifo"] = j("pipe.png")
    if not os.path.exists(j("pipe.txt")):
        os.mkfifo(j("pipe.txt"))
    f["sheet_fifo"] = f["png"] + ":" + j("pipe.txt")
    if not os.path.exists(j("pipe.slp")):
        os.mkfifo(j("pipe.slp"))
    f["slp_fifo"] = j("pipe.slp")
    f["zero"] = "/dev/zero"
    if not os.path.islink(j("zero.slp")):
        os.symlink("/dev/zero", j("zero.slp"))
    f["slp_zero"] = j("zero.slp")
    if not os.path.islink(j("zero.png")):
        os.symlink("/dev/zero", j("zero.png"))
    f["zero_link"] = j("zero.png")
    f["urandom"] = "/dev/urandom"
    f["sheet_zero"] = f["png"] + ":/dev/zero"
    with open(j("huge.txt"), "w") as out:
        out.write("\n" * 2_000_000)
    f["sheet_huge"] = f["png"] + ":" + j("huge.txt")
    f["nul"] = f["png"] + "\0.slp"
    f["nul_sheet"] = f["png"] + ":" + j("bad.txt") + "\0x"
    f["bytes"] = os.fsencode(folder) + b"/\xff\xfe.png"
    f["surrogates"] = os.fsdecode(f["bytes"])
    f["path_object"] = pathlib.Path(f["sheet"])
    f["pathlike"] = Fspath(os.fsencode(f["slp"]))
    f["fspath_raises"] = Fspath(None)
    f["fspath_int"] = Fspath(3)
    for kind, text in _xpm_kinds().items():
        f[kind] = j(kind.replace("_", "-") + ".xpm")
        with open(f[kind], "w") as out:
            out.write(text)
    for kind, (name, data) in _short_pictures().items():
        f[kind] = j(name)
        with open(f[kind], "wb") as out:
            out.write(data)
    return f
