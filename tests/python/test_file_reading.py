"""The files a game hands to the engine. Every call that opens a file, against each kind of path:
each kind is refused with an exception or a warning that names the file, and none blocks the
process or reads without bound. The kinds of one call are tried in a fresh interpreter under a
memory limit and a timeout, each written to a progress file before it is tried, so that a block or
a crash names the kind. And sprite sheets whose lines are many or long, whose memory must follow
their rects. This module must not import the engine at its top: the children import it."""
import json
import multiprocessing
import os
import pathlib
import re
import resource
import struct
import time
import zlib

import pytest

from conftest import ROOT, run_fresh
import image_writers
from path_objects import Fspath, PathRefused, Refusing
from png_writer import write_png
from slp_writer import slp_file

MIB = 1 << 20
MEMORY_LIMIT = 4_000_000_000
TIMEOUT = 180
# Under AddressSanitizer, whose shadow memory takes terabytes of address space, the limit is its own.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def limit_memory():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def child_env(extra):
    env = dict(extra)
    if SANITIZED:
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + f":hard_rss_limit_mb={MEMORY_LIMIT >> 20}"
    return env

# What each kind of file may hold at most, by the name the refusals give it.
BOUNDS = {"image": 1 << 30, "sprite sheet": 16 * MIB, "SLP": 256 * MIB, "palette": MIB, "shader": 16 * MIB,
          "font": 256 * MIB}

KINDS = ["missing", "folder", "FIFO without writer", "/dev/zero", "/dev/urandom", "symlink to /dev/zero",
         "growing file", "lying file", "over the bound", "NUL in the path", "not UTF-8",
         "pathlib.Path", "os.PathLike of bytes", "__fspath__ raises", "__fspath__ gives an int"]


# The kinds that hand over a path object in place of the bytes, the path of a missing file, by
# what makes the object from the bytes (the whole path the call hands over, a sheet's with its image).
PATH_OBJECTS = {
    "pathlib.Path": lambda path: pathlib.Path(os.fsdecode(path)),
    "os.PathLike of bytes": Fspath,
    "__fspath__ raises": lambda path: Refusing(),
    "__fspath__ gives an int": lambda path: Fspath(3),
}

# The calls, with the name of their kind of file and the suffix their path needs ("" for a file
# named by the engine below its resource root).
CALLS = {
    "Texture": ("image", ".png"),
    "Heightmap.loadTexture": ("image", ".png"),
    "UnitAsset image": ("image", ".png"),
    "AnimatedUnitAsset image": ("image", ".png"),
    "sprite sheet": ("sprite sheet", ".rects"),
    "SLP file": ("SLP", ".slp"),
    "shader": ("shader", ""),
    "palette": ("palette", ""),
    "font": ("font", ".ttf"),
}
FIXED_NAMES = {"shader": b"shaders/heightmap.vert", "palette": b"res/palettes/Standard_Graphics.pal"}


def grow(path):
    """Grows the file without writing to it, far faster than it can be read, up to 8 TiB."""
    with open(path, "r+b") as f:
        for size in range(16 * MIB, 8 << 40, 16 * MIB):
            f.truncate(size)


def resource_root(folder, name, fixed):
    """A resource root below `folder` whose files are the engine's, but for `fixed`, left out."""
    root = os.path.join(folder, name)
    source = os.fsencode(ROOT)
    for sub in (b"shaders", b"shaders/2D_shaders", b"res/palettes"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
        for entry in os.listdir(os.path.join(source, sub)):
            target = os.path.join(source, sub, entry)
            if os.path.isfile(target) and os.path.join(sub, entry) != fixed:
                os.symlink(target, os.path.join(root, sub, entry))
    return root


def make_path(kind, folder, index, call):
    """The path (bytes) of a file of `kind` for `call`, made below `folder`; for the calls whose file
    the engine names, QUARN_SOURCE_PATH is set to a root that holds it."""
    file_kind, suffix = CALLS[call]
    fixed = FIXED_NAMES.get(call)
    if fixed:
        root = resource_root(folder, (b"\xffroot" if kind == "not UTF-8" else b"root") + b"%d" % index, fixed)
        os.environb[b"QUARN_SOURCE_PATH"] = root
        path = os.path.join(root, fixed)
    else:
        name = (b"\xff" if kind == "not UTF-8" else b"") + b"kind%d" % index + suffix.encode()
        path = os.path.join(folder, name)
    devices = {"/dev/zero": b"/dev/zero", "/dev/urandom": b"/dev/urandom", "symlink to /dev/zero": b"/dev/zero",
               "lying file": b"/proc/self/pagemap"}
    if kind in ("missing", "not UTF-8"):
        pass
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "FIFO without writer":
        os.mkfifo(path)
    elif kind in devices:
        # The devices by their own names where the call takes any name.
        if kind in ("/dev/zero", "/dev/urandom") and not fixed and suffix != ".slp":
            return devices[kind]
        os.symlink(devices[kind], path)
    elif kind in ("growing file", "over the bound"):
        with open(path, "wb") as f:
            f.truncate(0 if kind == "growing file" else BOUNDS[file_kind] + 1)
    elif kind == "NUL in the path":
        path += b"\0.slp"
    return path


def sweep_path_kinds():
    """In a fresh interpreter: the call named by QUARN_TEST_CALL with every kind of path, the
    outcomes written as JSON into QUARN_TEST_DIR."""
    limit_memory()
    import quarnengine as q

    call = os.environ["QUARN_TEST_CALL"]
    folder = os.fsencode(os.environ["QUARN_TEST_DIR"])
    image = os.path.join(folder, b"image.png")
    write_png(image, 4, 4, 6, [bytes([200, 30, 40, 255]) * 4] * 4)
    good_slp = slp_file(pathlib.Path(os.environ["QUARN_TEST_DIR"]) / "good.slp")
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(2, 2))
    ui = window.create(q.UIManager_)
    calls = {
        "Texture": lambda path, wrap: q.Texture(wrap(path)),
        "Heightmap.loadTexture": lambda path, wrap: terrain.loadTexture(wrap(path)),
        "UnitAsset image": lambda path, wrap: q.UnitAsset(wrap(path)).load(),
        "AnimatedUnitAsset image": lambda path, wrap: q.AnimatedUnitAsset([wrap(path)], [], []).load(),
        "sprite sheet": lambda path, wrap: q.UnitAsset(wrap(image + b":" + path)).load(),
        "SLP file": lambda path, wrap: q.UnitAsset(wrap(path)).load(),
        "shader": lambda path, wrap: window.create(q.Heightmap, q.iVec2(2, 2)),
        "palette": lambda path, wrap: q.UnitAsset(good_slp).load(),
        "font": lambda path, wrap: ui.setDefaultFont(wrap(path), 20),
    }
    results = {}
    log = os.path.join(folder, b"log")
    with open(os.path.join(folder, b"progress"), "w", buffering=1) as progress:
        for index, kind in enumerate(KINDS):
            if (kind == "NUL in the path" or kind in PATH_OBJECTS) and call in FIXED_NAMES:
                continue  # no NUL nor object reaches a name the engine makes from the environment
            progress.write(kind + "\n")
            path = make_path(kind, folder, index, call)
            grower = None
            if kind == "growing file":
                grower = multiprocessing.get_context("fork").Process(target=grow, args=(path,))
                grower.start()
                while os.stat(path).st_size == 0:
                    time.sleep(0.001)
            saved = os.dup(2)
            with open(log, "wb") as out:
                os.dup2(out.fileno(), 2)
            start = time.monotonic()
            try:
                calls[call](path, PATH_OBJECTS.get(kind, lambda same: same))
                error, text = None, None
            except Exception as e:  # noqa: BLE001 - the kind and text are what is checked
                error, text = type(e).__name__, str(e)
            finally:
                seconds = time.monotonic() - start
                os.dup2(saved, 2)
                os.close(saved)
                if grower:
                    grower.terminate()
                    grower.join()
                    os.truncate(path, 0)
            with open(log, "rb") as f:
                logged = f.read().decode("utf-8", "surrogateescape")
            results[kind] = {"path": path.hex(), "error": error, "text": text, "log": logged, "seconds": seconds}
        progress.write("done\n")
    with open(os.path.join(folder, b"results.json"), "w") as f:
        json.dump(results, f)


def shown(path):
    """A path as the engine's exception texts show it: bytes that are no UTF-8, and control bytes, as \\xNN."""
    text = path.decode("utf-8", "backslashreplace")
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "\\x%02x" % ord(m.group()), text)


def expected(call, kind, path):
    """(error type or None, pattern of the error's text or of the log) for the call and kind."""
    file_kind, _ = CALLS[call]
    bound = BOUNDS[file_kind]
    limit = f"larger than any {file_kind} file \\(the limit is {bound >> 20} MiB\\)"
    why = {
        "missing": "No such file or directory",
        "not UTF-8": "No such file or directory",
        "pathlib.Path": "No such file or directory",
        "os.PathLike of bytes": "No such file or directory",
        "folder": "it is a folder",
        "FIFO without writer": "it is no regular file",
        "/dev/zero": "it is no regular file",
        "/dev/urandom": "it is no regular file",
        "symlink to /dev/zero": "it is no regular file",
        "growing file": f"it (is|reads as more than) \\d+ bytes, {limit}",
        "lying file": f"it reads as more than {bound} bytes, {limit}",
        "over the bound": f"it is {bound + 1} bytes, {limit}",
    }.get(kind)
    if kind == "NUL in the path":
        parameter = {"AnimatedUnitAsset image": "paths[0]", "font": "fontPath"}.get(call, "path")
        return "ValueError", re.escape(f"{parameter}: embedded null character")
    # What __fspath__ raises propagates, and an answer that is no str or bytes is refused, as open() does.
    if kind == "__fspath__ raises":
        return "PathRefused", "no path today"
    if kind == "__fspath__ gives an int":
        return "TypeError", re.escape("expected Fspath.__fspath__() to return str or bytes, not int")
    # A missing file is named as SDL names it, without the system's reason; a path object's is one.
    opened = kind not in ("missing", "not UTF-8") and kind not in PATH_OBJECTS
    if file_kind == "image" or call == "shader":
        if kind == "lying file" and file_kind == "image":
            why = "it could not be read"  # the kernel file reads only in multiples of 8 bytes
        text = "Couldn't open " + re.escape(shown(path)) + (": " + why if opened else "")
        if kind in ("growing file", "lying file") and file_kind == "image":
            # Read as zeros in whole blocks: no image.
            text += "|Image " + re.escape(shown(path)) + " is not loaded: it is in none of the formats the engine reads"
        return "RuntimeError", text
    if call == "SLP file":
        return "RuntimeError", "Error loading SLP file " + re.escape(shown(path)) + (": " + why if opened else "")
    if call == "palette":
        return "ValueError", f'Palette file "{re.escape(shown(path))}" can\'t be read: {why}'
    name = re.escape(os.fsdecode(path))
    if call == "sprite sheet":
        return None, (f'Sprite sheet "{name}" cannot be opened: {why}; the layer of "[^"]*image.png" holds no sprite, '
                      "so units on that layer show nothing")
    return None, f'Unable to load the font file "{name}": {why}; using the default font'


@pytest.mark.parametrize("call", CALLS)
def test_every_kind_of_path_is_refused_by_name_without_blocking(call, tmp_path):
    env = child_env({"QUARN_TEST_CALL": call, "QUARN_TEST_DIR": str(tmp_path)})
    try:
        run_fresh(sweep_path_kinds, env=env, timeout=TIMEOUT).check()
    except Exception as e:  # noqa: BLE001 - a hang or a crash is named by the last kind begun
        progress = tmp_path / "progress"
        last = progress.read_text().splitlines()[-1] if progress.exists() else "(before the first kind)"
        pytest.fail(f"{call} with a path of kind {last!r}: {e}")
    results = json.loads((tmp_path / "results.json").read_text())
    wrong = {}
    for kind, outcome in results.items():
        error, pattern = expected(call, kind, bytes.fromhex(outcome["path"]))
        if error:
            ok = outcome["error"] == error and re.fullmatch(pattern, outcome["text"] or "")
        else:
            ok = outcome["error"] is None and re.search(pattern, outcome["log"])
        if not ok:
            wrong[kind] = {k: outcome[k] for k in ("error", "text", "log")} | {"expected": (error, pattern)}
    assert wrong == {}


SHEETS = {
    # One rect a line, all of them read whole.
    "full lines": lambda f: f.write(b"0,0,1,1,0,1\n" * 400_000),
    # As many rects, from lines read as zeros: each is a warning, of which only ten are shown.
    "blank lines": lambda f: f.write(b"\n" * 400_000),
    # Few rects from long lines.
    "long lines": lambda f: [f.write(b"7" * MIB + b"\n") for _ in range(40)],
}


def load_sheet():
    """In a fresh interpreter: loads the sheet QUARN_TEST_SHEET of SHEETS and writes the growth of
    the process's peak memory, in KiB, into QUARN_TEST_DIR/growth."""
    limit_memory()
    import quarnengine as q

    folder = pathlib.Path(os.environ["QUARN_TEST_DIR"])
    write_png(str(folder / "image.png"), 8, 8, 6, [bytes([200, 30, 40, 255]) * 8] * 8)
    with open(folder / "sheet.rects", "wb") as f:
        SHEETS[os.environ["QUARN_TEST_SHEET"]](f)
    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    q.UnitAsset(str(folder / "image.png")).load()  # what any first load allocates
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    asset = q.UnitAsset(str(folder / "image.png") + ":" + str(folder / "sheet.rects"))
    asset.load()
    assert asset.isLoaded()
    (folder / "growth").write_text(str(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before))


def test_a_sheet_takes_memory_for_its_rects_not_for_its_lines(tmp_path):
    growth = {}
    for name in SHEETS:
        folder = tmp_path / name.replace(" ", "-")
        folder.mkdir()
        run_fresh(load_sheet, env=child_env({"QUARN_TEST_SHEET": name, "QUARN_TEST_DIR": str(folder)}),
                  timeout=TIMEOUT).check()
        growth[name] = int((folder / "growth").read_text()) / 1024
    # A blank line is a rect like any other: the notes keep ten lines to show and a bit a rect.
    assert growth["blank lines"] < 1.25 * growth["full lines"] + 4, growth
    # 40 MiB of text for 40 rects.
    assert growth["long lines"] < 8, growth


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


# Image files that declare a picture beyond any texture, with the size the refusal names (or the
# reason a header that can't be trusted is refused for); the last ones load. A decoder handed one of the first three allocates its picture before the first pixel
# and crashes past 2^31 bytes: the check must come before it. The PNG's header is whole, with its
# checksum right, so that a decoder would take it; its pixels are left out.
LIMIT = 16384  # llvmpipe's texture limit, which is also the engine's cap on any driver's
IMAGES = {
    "38-byte RLE TGA of 30000 x 30000": (
        ".tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 30000, 30000, 32, 8) + b"\xff\x01\x02\x03\x04" * 4,
        (30000, 30000)),
    "PNG header of 30000 x 30000": (
        ".png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(b"\0" * 120001)[:64]), (30000, 30000)),
    "40-byte PPM header": (".ppm", b"P6\n30000 30000\n255\n".ljust(40, b"\0"), (30000, 30000)),
    # Formats whose header can't be trusted with the picture's size, refused by name.
    "SVG of 30000 x 30000": (".svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>',
                             "an SVG image's size is known only once it is drawn"),
    "XPM of two billion colours": (".xpm", b'/* XPM */\nstatic char *x[] = {\n"1 1 2000000000 1",\n". c #FF0000",\n"."};\n',
                                   "its XPM header declares more colours and pixels than the file holds"),
    "PNG of 16385 x 1": (".png", None, (16385, 1)),
    "PNG of 16384 x 1": (".png", None, None),
    "PNG of 4 x 4": (".png", None, None),
}
IMAGE_CALLS = ["Texture", "Heightmap.loadTexture", "UnitAsset image", "AnimatedUnitAsset image",
               "AnimatedUnitAsset image with a sheet"]


def image_calls(q, terrain, path, sheet):
    """Each call of IMAGE_CALLS, opening `path`."""
    return {
        "Texture": lambda: q.Texture(path),
        "Heightmap.loadTexture": lambda: terrain.loadTexture(path),
        "UnitAsset image": lambda: q.UnitAsset(path).load(),
        "AnimatedUnitAsset image": lambda: q.AnimatedUnitAsset([path], [], []).load(),
        "AnimatedUnitAsset image with a sheet": lambda: q.AnimatedUnitAsset([path + ":" + str(sheet)], [], []).load(),
    }


def xpm(strings, separators=None, tail="};\n"):
    """An XPM of quoted strings, each but the last followed by its separator (",\\n" by default)."""
    separators = separators or {}
    body = "".join(f'"{text}"' + (separators.get(i, ",\n") if i + 1 < len(strings) else "")
                   for i, text in enumerate(strings))
    return ("/* XPM */\nstatic char *icon[] = {\n" + body + tail).encode("latin-1")


BOARD = ["15 14 2 1", ". c #FF0000", "# c #0000FF"] + ["".join(".#"[(x + y) % 2] for x in range(15)) for y in range(14)]
SMALL = ["3 2 2 1", ". c #FF0000", "# c #0000FF", ".#.", "#.#"]
# XPMs whose damage SDL_image's reader crashes on or misreads, with the reason each is refused
# for. The first is an icon whose rows 5 and 6 are apart by a newline only: the reader steps 3 bytes
# past a row's pixels, over row 6's opening quote.
DAMAGED_XPMS = {
    "rows of a 15 x 14 icon apart by a newline only": (".xpm", xpm(BOARD, {7: "\n"}),
                                                       "its XPM row 6 starts less than 3 bytes after the pixels of row 5"),
    "short row": (".xpm", xpm(SMALL[:3] + [".#", "#.#"]), "its XPM row 1 has 2 characters where its 3 pixels take 3"),
    "row three characters long": (".xpm", xpm(SMALL[:3] + [".#.##.", "#.#"]),
                                  "its XPM row 1 has 6 characters where its 3 pixels take 3"),
    "long row": (".xpm", xpm(SMALL[:3] + [".#." * 40, "#.#"]), "its XPM row 1 has 120 characters where its 3 pixels take 3"),
    "undeclared colour": (".xpm", xpm(SMALL[:3] + [".#.", "#x#"]), 'its XPM row 2 has "x" at pixel 2, which is no colour it declares'),
    "missing row": (".xpm", xpm(SMALL[:4]), "its XPM holds 1 of its 2 rows"),
    "file ending a byte past the last row's quote": (".xpm", xpm(SMALL, tail="\n"),
                                                     "its XPM ends less than 3 bytes after the pixels of row 2"),
    "two characters a pixel, odd row": (".xpm", xpm(["3 1 2 2", ".. c #FF0000", "## c #0000FF", "..##."]),
                                        "its XPM row 1 has 5 characters where its 3 pixels of 2 characters take 6"),
    "cut colour table": (".xpm", xpm(SMALL[:2], tail=""), "its XPM colour table ends after 1 of its 2 colours"),
    "colour shorter than its key": (".xpm", xpm(["1 1 1 9", "...", "........."]),
                                    "its XPM colour 1 has 3 characters, fewer than the 9 of its key"),
    "hexadecimal colour of five digits": (".xpm", xpm(["1 1 1 1", ". c #FFFF0", "."]),
                                          'its XPM colour 1 gives "#FFFF0", which is no colour of the form #RGB, '
                                          '#RRGGBB or #RRRRGGGGBBBB'),
    "quoted comment read as a row": (".xpm", xpm(SMALL, {3: ', /* "###" */\n'}),
                                     "its XPM row 2 would be read from a quote inside a comment"),
}
# XPMs that SDL_image's reader reads in step, to their whole picture, though a C compiler would
# read some otherwise: each loads.
XPMS_READ_IN_STEP = {
    "well-formed 15 x 14 icon": (".xpm", xpm(BOARD), None),
    "rows two characters long": (".xpm", xpm(SMALL[:3] + [".#.##", "#.#  "]), None),
    "rows apart by a blank line": (".xpm", xpm(BOARD, {7: "\n\n"}), None),
    "rows apart by a newline and an indent": (".xpm", xpm(BOARD, {7: "\n    "}), None),
    "more strings than rows": (".xpm", xpm(SMALL + ["XPMEXT note", "more"]), None),
    "no closing brace": (".xpm", xpm(SMALL, tail=",\n"), None),
    "symbolic name of '#'": (".xpm", xpm(["3 2 2 1", ". s #border c #FF0000", "# c #0000FF", ".#.", "#.#"]), None),
    "odd value in a visual after the colour one": (".xpm", xpm(["3 2 2 1", ". c red m #0000", "# c #0000FF", ".#.", "#.#"]),
                                                   None),
}


def image_scene(q, folder):
    """What every image call of a child needs beside its image: a Context, a window, a terrain
    holding one good texture, and a sprite sheet; the sheet's path last."""
    sheet = folder / "sheet.rects"
    sheet.write_text("0,0,1,1,0,1\n" * 5)
    write_png(str(folder / "good.png"), 2, 2, 6, [bytes([1, 2, 3, 255]) * 2] * 2)
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(2, 2))
    terrain.loadTexture(str(folder / "good.png"))
    return context, window, terrain, sheet


def open_image():
    """In a fresh interpreter: the call QUARN_TEST_CALL opens the file QUARN_TEST_IMAGE of IMAGES
    or DAMAGED_XPMS or XPMS_READ_IN_STEP;
    the outcome, with the time it took and the heightmap's textures after it, is written as JSON
    into QUARN_TEST_DIR."""
    limit_memory()
    import quarnengine as q

    folder = pathlib.Path(os.environ["QUARN_TEST_DIR"])
    name = os.environ["QUARN_TEST_IMAGE"]
    suffix, data, _ = {**IMAGES, **DAMAGED_XPMS, **XPMS_READ_IN_STEP}[name]
    path = str(folder / ("image" + suffix))
    if data is None:
        width, height = (int(v) for v in re.findall(r"\d+", name))
        write_png(path, width, height, 6, [bytes([200, 30, 40, 255]) * width] * height)
    else:
        with open(path, "wb") as f:
            f.write(data)
    context, window, terrain, sheet = image_scene(q, folder)
    calls = image_calls(q, terrain, path, sheet)
    start = time.monotonic()
    try:
        calls[os.environ["QUARN_TEST_CALL"]]()
        error, text = None, None
    except Exception as e:  # noqa: BLE001 - the kind and text are what is checked
        error, text = type(e).__name__, str(e)
    seconds = time.monotonic() - start
    textures = [terrain.getTexture(i) is not None for i in range(3)]
    (folder / "outcome.json").write_text(json.dumps(
        {"path": path, "error": error, "text": text, "seconds": seconds, "textures": textures}))


def image_outcome(child, tmp_path, call, image, extra=None):
    """What `child`, run in a fresh interpreter, wrote of opening `image` through `call`."""
    env = child_env({"QUARN_TEST_CALL": call, "QUARN_TEST_IMAGE": image, "QUARN_TEST_DIR": str(tmp_path), **(extra or {})})
    run_fresh(child, env=env, timeout=TIMEOUT).check()
    return json.loads((tmp_path / "outcome.json").read_text())


@pytest.mark.parametrize("image", IMAGES)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_an_image_beyond_any_texture_is_refused_by_its_size_before_it_is_decoded(call, image, tmp_path):
    outcome = image_outcome(open_image, tmp_path, call, image)
    declared = IMAGES[image][2]
    if declared is None:
        assert outcome["error"] is None, outcome
    else:
        assert outcome["error"] == "RuntimeError", outcome
        if isinstance(declared, str):
            assert outcome["text"] == f"Image {outcome['path']} is not loaded: {declared}"
        else:
            width, height = declared
            assert outcome["text"] == (f"Image {outcome['path']} of {width} x {height} pixels exceeds the texture "
                                       f"limits of {LIMIT} x {LIMIT}")
        # Refused from the header: no decoder ran over a picture of gigabytes.
        assert outcome["seconds"] < 2, outcome
    # The terrain's own texture, and one more only for an image it loaded.
    loaded = call == "Heightmap.loadTexture" and declared is None
    assert outcome["textures"] == [True, loaded, False]


def _bmp(width, height, bits, compression, tail):
    palette = b"\0" * 1024 if bits == 8 else b""
    return (b"BM" + struct.pack("<IHHI", 0, 0, 0, 54 + len(palette))
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, 0, 0) + palette + tail)


def _tiff(width, height, compression):
    entries = [(256, width), (257, height), (258, 8), (259, compression), (262, 2), (273, 100), (277, 3), (279, 16)]
    return (b"II*\0" + struct.pack("<IH", 8, len(entries))
            + b"".join(struct.pack("<HHIHH", tag, 3, 1, value, 0) for tag, value in entries) + b"\0" * 4
            + b"\x78\x9c" + b"\0" * 30)


# Small files that declare pictures within the texture limit that their bytes can't hold, one a
# format (the PNG's header and the start of its data are whole): each decoder allocates the
# picture before it finds the file short, or pads it and reports success.
SHORT_IMAGES = {
    "1,837-byte QOI of 16000 x 16000": (
        ".qoi", (b"qoif" + struct.pack(">IIBB", 16000, 16000, 4, 0)).ljust(1829, b"\xfd") + b"\0" * 7 + b"\1"),
    "40-byte PPM of 16384 x 16384": (".ppm", b"P6\n16384 16384\n255\n".ljust(40, b"\0")),
    "69-byte PNG of 16000 x 16000": (
        ".png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16000, 16000, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(b"\0" * 100000)[:24])),
    "uncompressed TGA of 16000 x 16000": (
        ".tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16000, 16000, 24, 0x20) + b"\1" * 300),
    "run-length TGA of 16000 x 16000": (
        ".tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 16000, 16000, 32, 8) + b"\xff\1\2\3\4" * 40),
    "BMP of 16000 x 16000 at 24 bits": (".bmp", _bmp(16000, 16000, 24, 0, b"\1" * 300)),
    "run-length BMP of 16000 x 16000": (".bmp", _bmp(16000, -16000, 8, 1, b"\xff\1" * 100 + b"\0\1")),
    "GIF of 16000 x 16000": (
        ".gif", b"GIF89a" + struct.pack("<HHBBB", 16000, 16000, 0x80, 0, 0) + b"\0" * 6 + b","
        + struct.pack("<HHHHB", 0, 0, 16000, 16000, 0) + b"\2\2\x4c\x01\0;"),
    "JPEG of 16000 x 16000": (
        ".jpg", b"\xff\xd8\xff\xc0" + struct.pack(">HBHHB", 11, 8, 16000, 16000, 1) + b"\1\x11\0"
        + b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\1\0\0\x3f\0" + b"\0" * 200 + b"\xff\xd9"),
    "PCX of 16000 x 16000": (
        ".pcx", struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, 15999, 15999, 72, 72) + b"\0" * 48
        + struct.pack("<BBHH", 0, 1, 16000, 1) + b"\0" * 58 + b"\xff\0" * 100),
    "TIFF of 16000 x 16000 in deflate": (".tif", _tiff(16000, 16000, 8)),
    "ICO of 16000 x 16000": (
        ".ico", struct.pack("<HHHBBBBHHII", 0, 1, 1, 0, 0, 0, 0, 1, 32, 40, 22)
        + struct.pack("<IiiHHIIiiII", 40, 16000, 32000, 1, 32, 0, 0, 0, 0, 0, 0) + b"\0" * 200),
    "XV of 16000 x 16000": (".xv", b"P7 332\n#END_OF_COMMENTS\n16000 16000 255\n" + b"\0" * 200),
    "LBM of 16000 x 16000": (
        ".lbm", b"FORM" + struct.pack(">I", 200) + b"ILBM" + b"BMHD" + struct.pack(">IHHhhBBBBHBBhh", 20, 16000, 16000,
                                                                                 0, 0, 8, 0, 1, 0, 0, 1, 1, 320, 200)
        + b"BODY" + struct.pack(">I", 100) + b"\x81\0" * 50),
    "lossy WebP of 16000 x 16000": (
        ".webp", b"RIFF" + struct.pack("<I", 60) + b"WEBPVP8 " + struct.pack("<I", 48) + b"\0\0\0\x9d\x01\x2a"
        + struct.pack("<HH", 16000, 16000) + b"\0" * 38),
}
# Files that pass every check and that SDL_image's decoder refuses without setting an error: its
# TIFF decoder is silent wherever libtiff's RGBA reader refuses a file, as for 32-bit samples.
SILENT_FAILURES = {
    "TIFF of floating-point samples": (".tif", b"II*\0" + struct.pack("<IH", 8, 10) + b"".join(
        struct.pack("<HHIHH", tag, 3, 1, value, 0) for tag, value in
        [(256, 2), (257, 2), (258, 32), (259, 1), (262, 1), (273, 8 + 2 + 120 + 4), (277, 1), (278, 2), (279, 16),
         (339, 3)]) + b"\0" * 4 + struct.pack("<4f", 0.0, 0.25, 0.5, 1.0)),
}
# Small whole files, and pieces of them whose decoders would pad what is missing and report success.
CUT_IMAGES = {"QOI": (".qoi", image_writers.qoi()), "uncompressed TGA": (".tga", image_writers.tga(False)),
              "run-length TGA": (".tga", image_writers.tga(True)), "PCX": (".pcx", image_writers.pcx()),
              "GIF": (".gif", image_writers.gif())}
CUTS = {"whole": 1.0, "cut at 99%": 0.99, "cut in half": 0.5}
HEADROOMS = {"within the memory limit": None, "with 1 MiB to spare": MIB}


def open_short_image():
    """In a fresh interpreter: the call QUARN_TEST_CALL opens the file QUARN_TEST_IMAGE of
    SHORT_IMAGES or SILENT_FAILURES (or the cut QUARN_TEST_CUT of CUT_IMAGES) with the headroom QUARN_TEST_HEADROOM of
    HEADROOMS; the outcome is written as JSON into QUARN_TEST_DIR."""
    limit_memory()
    import quarnengine as q
    from test_memory_limits import address_space

    folder = pathlib.Path(os.environ["QUARN_TEST_DIR"])
    name = os.environ["QUARN_TEST_IMAGE"]
    if "QUARN_TEST_CUT" in os.environ:
        suffix, data = CUT_IMAGES[name]
        data = data[:int(len(data) * CUTS[os.environ["QUARN_TEST_CUT"]])]
    else:
        suffix, data = SHORT_IMAGES[name] if name in SHORT_IMAGES else SILENT_FAILURES[name]
    path = str(folder / ("image" + suffix))
    with open(path, "wb") as f:
        f.write(data)
    context, window, terrain, sheet = image_scene(q, folder)
    call = image_calls(q, terrain, path, sheet)[os.environ["QUARN_TEST_CALL"]]
    headroom = HEADROOMS[os.environ.get("QUARN_TEST_HEADROOM", "within the memory limit")]
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    if headroom is not None:
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, hard))
    try:
        call()
        error, text = None, None
    except Exception as e:  # noqa: BLE001 - the kind and text are what is checked
        error, text = type(e).__name__, str(e)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    (folder / "outcome.json").write_text(json.dumps({"path": path, "length": len(data), "error": error, "text": text}))




@pytest.mark.parametrize("headroom", [pytest.param(h, marks=pytest.mark.skipif(
    SANITIZED and HEADROOMS[h] is not None, reason="AddressSanitizer aborts where an allocation fails")) for h in HEADROOMS])
@pytest.mark.parametrize("image", SHORT_IMAGES)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_a_file_too_short_for_the_picture_it_declares_is_refused_before_it_is_decoded(call, image, headroom, tmp_path):
    outcome = image_outcome(open_short_image, tmp_path, call, image, {"QUARN_TEST_HEADROOM": headroom})
    width, height = (int(v) for v in re.findall(r"(\d+) x (\d+)", image)[0])
    assert outcome["error"] == "RuntimeError", outcome
    assert re.fullmatch(f"Image {re.escape(outcome['path'])} declares {width} x {height} pixels, which its "
                        f"{outcome['length']} bytes can't hold: .+ takes \\d+ bytes at least", outcome["text"]), outcome


@pytest.mark.parametrize("cut", CUTS)
@pytest.mark.parametrize("image", CUT_IMAGES)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_a_cut_file_that_its_decoder_would_pad_is_refused(call, image, cut, tmp_path):
    outcome = image_outcome(open_short_image, tmp_path, call, image, {"QUARN_TEST_CUT": cut})
    if cut == "whole":
        # A texture takes neither a TGA's pixels, stored blue first, nor a palette's; a unit asset does.
        refusal = {"uncompressed TGA": "format not handled", "run-length TGA": "format not handled",
                   "PCX": "format is not true color", "GIF": "format is not true color"}.get(image)
        if call in ("Texture", "Heightmap.loadTexture") and refusal:
            assert outcome["text"] == "Error in Texture::loadFromFile: " + refusal, outcome
        else:
            assert outcome["error"] is None, outcome
        return
    assert outcome["error"] == "RuntimeError", outcome
    assert outcome["text"].startswith(f"Image {outcome['path']} "), outcome
    assert re.search(r"ends before|can't hold", outcome["text"]), outcome


@pytest.mark.parametrize("image", SILENT_FAILURES)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_a_decoder_that_fails_without_a_reason_is_named_so_with_the_file(call, image, tmp_path):
    outcome = image_outcome(open_short_image, tmp_path, call, image)
    assert (outcome["error"], outcome["text"]) == (
        "RuntimeError", f"Image {outcome['path']} is not loaded: SDL_image gave no reason"), outcome


@pytest.mark.parametrize("image", DAMAGED_XPMS)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_a_damaged_xpm_is_refused_by_what_is_wrong_before_it_is_decoded(call, image, tmp_path):
    outcome = image_outcome(open_image, tmp_path, call, image)
    why = DAMAGED_XPMS[image][2]
    assert (outcome["error"], outcome["text"]) == ("RuntimeError", f"Image {outcome['path']} is not loaded: {why}")
    assert outcome["textures"] == [True, False, False]


@pytest.mark.parametrize("image", XPMS_READ_IN_STEP)
@pytest.mark.parametrize("call", IMAGE_CALLS)
def test_an_xpm_the_decoder_reads_in_step_loads(call, image, tmp_path):
    outcome = image_outcome(open_image, tmp_path, call, image)
    # Decoded, to the palette a Texture refuses as it refuses any picture that is not true colour.
    texture = call in ("Texture", "Heightmap.loadTexture")
    assert (outcome["error"], outcome["text"]) == (
        ("ValueError", "Error in Texture::loadFromFile: format is not true color") if texture else (None, None))
    assert outcome["textures"] == [True, False, False]
