"""The interface's layout file, imgui.ini in the working folder: read at the first frame through the
engine's file check, which refuses what is no regular file or too large with a warning and the
default layout, and saved when run() ends, however it ends, where the file can be written and was
read, never over a file refused unread, and never past the size that the next read takes. Each
case is a game of its own process, in a working folder of its own: a window with an interface,
whose Python element writes into the "Debug" window, and two plots of one title, the second in
a pool window, which is not saved."""
import json
import os
import pathlib
import re
import shutil
import signal
import stat
import tempfile
from dataclasses import dataclass
from typing import Callable, Optional

import pytest

from conftest import run_fresh

W, H = 320, 240
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# Where the "Debug" window goes when this run places it, and where a saved file puts it back.
PLACE = (200, 150)
PLACED = f"[Window][Debug##Default]\nPos={PLACE[0]},{PLACE[1]}\nSize=110,80\nCollapsed=0\n\n"
BOUND = 256 << 10
# A FIFO or a device would block the first frame, and a large file take minutes.
TIMEOUT = 60
NOBODY = 65534


def play():
    """In a fresh interpreter: the game, run until QUARN_LAYOUT_END ends it. With QUARN_LAYOUT_PLACE
    the element's position moves the "Debug" window to PLACE; with QUARN_LAYOUT_NOBODY the frames
    run as the user nobody where the test runs as root, whom no permission stops; with
    QUARN_LAYOUT_CHDIR the game changes to that folder before its run ends. Prints where the
    markdown text showed, by the pixels read back ("shown: ..."), and the layout file as the run
    left it, before the process ends ("at the run's end: ...")."""
    import ctypes
    import sys

    import quarnengine as q

    gl = ctypes.CDLL("libGL.so.1")
    end = os.environ["QUARN_LAYOUT_END"]
    # A process started with SIGINT ignored (a background job of a shell, as CI may run) would
    # never see the Ctrl-C: Python installs its handler only where SIGINT is not ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    context = q.Context()
    window = q.Window_(q.iVec2(W, H))
    ui = window.create(q.UIManager_)
    ui.setDefaultFont(FONT, 15)
    # Outside the picture, so that they cover no text; the twin's window is a pool window.
    for y in (10, 120):
        ui.create(q.Plot, "Stats").position = q.Vec2(W + 10, y)

    def whitish(image, x0, y0, x1, y1):
        return sum(min(image[o:o + 3]) > 200 for y in range(y0, y1) for x in range(x0, x1)
                   for o in [((H - 1 - y) * W + x) * 4])

    class Page(q.UIElement):
        frames = 0

        def buildFrame(self):
            Page.frames += 1
            ui.markdown("# Heading\nSome text in the window")
            if Page.frames == 8:
                image = (ctypes.c_ubyte * (W * H * 4))()
                gl.glBindFramebuffer(0x8CA8, 0)
                gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, image)
                default = whitish(image, 62, 75, 190, 135)
                placed = whitish(image, PLACE[0] + 2, PLACE[1] + 22, W, H)
                shown = "default" if default > 50 and placed == 0 else "placed" if placed > 50 and default == 0 else \
                    f"neither ({default} in the default place, {placed} in the placed one)"
                print("shown:", shown, flush=True)
            if Page.frames == 9 and os.environ.get("QUARN_LAYOUT_CHDIR"):
                os.chdir(os.environ["QUARN_LAYOUT_CHDIR"])
            if Page.frames == 10:
                if end == "close() from a callback":
                    window.close()
                elif end == "KeyboardInterrupt from a callback":
                    raise KeyboardInterrupt
                elif end == "Ctrl-C":
                    os.kill(os.getpid(), signal.SIGINT)
                elif end == "SystemExit from a callback":
                    sys.exit(3)

    page = ui.create(Page)  # made last: its position goes to the "Debug" window
    if os.environ.get("QUARN_LAYOUT_PLACE"):
        page.position = q.Vec2(*PLACE)
    if os.environ.get("QUARN_LAYOUT_NOBODY") and os.geteuid() == 0:
        os.setegid(NOBODY)
        os.seteuid(NOBODY)
    try:
        window.run(40 if end == "run() returns" else -1)
    finally:
        # What the run left, before anything the end of the process may do.
        try:
            left = pathlib.Path("imgui.ini").read_text() if os.path.isfile("imgui.ini") else "(no regular file)"
        except OSError as e:
            left = type(e).__name__
        print("at the run's end:", json.dumps(left), flush=True)
    assert Page.frames >= 10


def run_game(folder, end="close() from a callback", place=False, nobody=False, chdir=None):
    env = {"QUARN_LAYOUT_END": end, "QUARN_LAYOUT_PLACE": "1" if place else None,
           "QUARN_LAYOUT_NOBODY": "1" if nobody else None, "QUARN_LAYOUT_CHDIR": chdir}
    return run_fresh(play, env=env, timeout=TIMEOUT, cwd=folder)


def shown(result):
    lines = [line for line in result.stdout.splitlines() if line.startswith("shown: ")]
    assert len(lines) == 1, result.stdout + result.stderr
    return lines[0][len("shown: "):]


def at_the_runs_end(result):
    """The layout file as the run left it, or the error of reading it."""
    lines = [line for line in result.stdout.splitlines() if line.startswith("at the run's end: ")]
    assert len(lines) == 1, result.stdout + result.stderr
    return json.loads(lines[0][len("at the run's end: "):])


def warnings(result):
    return [line for line in result.stderr.splitlines() if "interface layout" in line]


def read_warning(folder, why):
    return f'WARN: Unable to read the interface layout file "{folder}/imgui.ini": {why}; using the default layout'


def save_warning(folder, why):
    return (f'WARN: Unable to save the interface layout file "{folder}/imgui.ini": {why}; this run\'s window layout '
            "is not kept")


def assert_saved(text, placed):
    """The layout as this game leaves it: its windows, no pool window, no table."""
    assert "[Window][Debug##Default]\n" in text and "[Window][Stats]\n" in text, text
    assert "quarn.pool" not in text and "[Table][" not in text, text
    assert (f"Pos={PLACE[0]},{PLACE[1]}" in text) == placed, text


@pytest.fixture
def folder():
    """A working folder that the user nobody may write in: pytest's own are closed to other users."""
    path = pathlib.Path(tempfile.mkdtemp(prefix="quarn-layout-"))
    path.chmod(0o777)
    yield path
    path.chmod(0o700)
    shutil.rmtree(path)


def over_the_bound(folder):
    name = folder / "imgui.ini"
    text = PLACED
    n = 0
    while len(text) <= BOUND:
        text += f"[Window][Padding {n}]\nPos=0,0\nSize=10,10\nCollapsed=0\n\n"
        n += 1
    name.write_text(text)
    return len(text)


def sparse_100_mb(folder):
    with open(folder / "imgui.ini", "w") as f:
        f.write(PLACED)
        f.truncate(100_000_000)


def link_elsewhere(folder):
    (folder / "elsewhere").mkdir()
    target = folder / "elsewhere" / "layout.ini"
    target.write_text(PLACED)
    (folder / "imgui.ini").symlink_to(target)


def short_entries(folder):
    """8,000 of the shortest entries, which Dear ImGui saves three times as long."""
    (folder / "imgui.ini").write_text(PLACED + "".join(f"[Window][w{n}]\n" for n in range(8000)))


def gone_process():
    """A process id that no process has: a child's, once it has been waited for."""
    pid = os.fork()
    if pid == 0:
        os._exit(0)
    os.waitpid(pid, 0)
    return pid


def left_by_a_killed_save(folder):
    (folder / "imgui.ini").write_text(PLACED)
    (folder / f"imgui.ini.{gone_process()}-0.tmp").write_text(PLACED[:20])


def another_folders_layout(folder):
    (folder / "imgui.ini").write_text(PLACED)
    (folder / "elsewhere").mkdir()
    (folder / "elsewhere" / "imgui.ini").write_text("[Window][Elsewhere]\n")


def saved_where_read(folder):
    assert (folder / "elsewhere" / "imgui.ini").read_text() == "[Window][Elsewhere]\n"
    assert_saved((folder / "imgui.ini").read_text(), placed=True)


def refused_for_size(size):
    return f"it is {size} bytes, larger than any interface layout file (the limit is 256 KiB)"


@dataclass
class Kind:
    """What bears the name imgui.ini before the game, what the game shows, the warnings it gives
    (of the read and of the save) and what bears the name after."""
    make: Callable[[pathlib.Path], object]
    shown: str
    read: Optional[str] = None
    save: Optional[str] = None
    # "saved" (the game's layout, in place of what was there), "unchanged", or a check of its own.
    after: object = "saved"
    nobody: bool = False
    folder_mode: int = 0o777
    chdir: Optional[str] = None  # the folder the game changes to during its run


def still(kind_test):
    def check(folder):
        assert kind_test(os.lstat(folder / "imgui.ini").st_mode)
    return check


def through_the_link(folder):
    assert (folder / "imgui.ini").is_symlink()
    assert_saved((folder / "elsewhere" / "layout.ini").read_text(), placed=True)


def read_only(mode):
    def make(folder):
        name = folder / "imgui.ini"
        name.write_text(PLACED)
        name.chmod(mode)
    return make


def previous_run(folder):
    assert_saved(at_the_runs_end(run_game(folder, place=True).check()), placed=True)


KINDS = [
    pytest.param(Kind(lambda f: None, "default"), id="missing"),
    pytest.param(Kind(lambda f: (f / "imgui.ini").write_text(PLACED), "placed"), id="regular"),
    pytest.param(Kind(lambda f: (f / "imgui.ini").write_text(""), "default"), id="empty"),
    # Dear ImGui would write out of bounds for a table of -5 columns; the engine makes no tables.
    # Dear ImGui would write out of bounds for a table of -5 columns; the engine makes no tables.
    # It reads an entry's type up to a NUL, and finds its handler by the hash of that name.
    *[pytest.param(Kind(lambda f, table=table: (f / "imgui.ini").write_bytes(
        PLACED.encode() + table + b"[0x00000001,-5]\nColumn 0 Width=10\n"), "placed"), id=name)
      for name, table in [("a table entry of -5 columns", b"[Table]"), ("a table entry behind a NUL", b"[Table\0]"),
                          ("a table entry of a type name of the same hash", b"[eWKQ4w]")]],
    # Refused unread, the file is left as the player has it.
    pytest.param(Kind(over_the_bound, "default", read="size", save="size", after="unchanged"),
                 id="a byte over the bound"),
    pytest.param(Kind(sparse_100_mb, "default", read=refused_for_size(100_000_000),
                      save=refused_for_size(100_000_000), after="unchanged"), id="100 MB"),
    # Read whole, but saved past the bound its next read would refuse.
    pytest.param(Kind(short_entries, "placed", save=re.compile(r"it would be \d+ bytes, larger than any interface layout "
                                                                r"file \(the limit is 256 KiB\)"), after="unchanged"),
                 id="8,000 short entries"),
    pytest.param(Kind(lambda f: os.mkfifo(f / "imgui.ini"), "default", read="it is no regular file",
                      save="it is no regular file", after=still(stat.S_ISFIFO)), id="FIFO"),
    pytest.param(Kind(lambda f: (f / "imgui.ini").mkdir(), "default", read="it is a folder", save="it is a folder",
                      after=still(stat.S_ISDIR)), id="folder"),
    pytest.param(Kind(lambda f: (f / "imgui.ini").symlink_to("/dev/zero"), "default", read="it is no regular file",
                      save="it is no regular file", after=still(stat.S_ISLNK)), id="/dev/zero through a link"),
    pytest.param(Kind(link_elsewhere, "placed", after=through_the_link), id="a link to a regular file"),
    pytest.param(Kind(read_only(0), "default", read="Permission denied", save="Permission denied",
                      after="unchanged", nobody=True), id="unreadable"),
    pytest.param(Kind(read_only(0o444), "placed", save="Permission denied", after="unchanged", nobody=True),
                 id="read-only, to keep a layout"),
    pytest.param(Kind(read_only(0o444), "placed", save="Permission denied", after="unchanged"),
                 id="read-only, the game run as root"),
    pytest.param(Kind(lambda f: (f / "imgui.ini").write_text(PLACED), "placed", save="Permission denied",
                      after="unchanged", nobody=True, folder_mode=0o555), id="in a read-only folder"),
    pytest.param(Kind(previous_run, "placed"), id="written by a previous run"),
    pytest.param(Kind(left_by_a_killed_save, "placed"), id="beside the new file of a killed save"),
    pytest.param(Kind(another_folders_layout, "placed", chdir="elsewhere", after=saved_where_read),
                 id="a game that changes folder"),
]


@pytest.mark.parametrize("kind", KINDS)
def test_each_kind_of_layout_file_is_read_or_refused_and_the_layout_saved_where_it_can_be(kind, folder):
    made = kind.make(folder)
    name = folder / "imgui.ini"
    before = name.read_bytes() if name.is_file() else None
    folder.chmod(kind.folder_mode)
    result = run_game(folder, nobody=kind.nobody, chdir=kind.chdir)
    folder.chmod(0o777)
    result.check()
    assert shown(result) == kind.shown
    expected = []
    if kind.read:
        expected.append(read_warning(folder, refused_for_size(made) if kind.read == "size" else kind.read))
    if isinstance(kind.save, re.Pattern):
        expected.append(re.compile(re.escape(save_warning(folder, "@")).replace("@", kind.save.pattern)))
    elif kind.save:
        expected.append(save_warning(folder, refused_for_size(made) if kind.save == "size" else kind.save))
    given = warnings(result)
    assert len(given) == len(expected) and all(
        e.fullmatch(g) if isinstance(e, re.Pattern) else e == g for e, g in zip(expected, given)), given
    if kind.after == "saved":
        assert not name.is_symlink()
        assert_saved(at_the_runs_end(result), placed=kind.shown == "placed")
        assert name.read_text() == at_the_runs_end(result)
    elif kind.after == "unchanged":
        assert name.read_bytes() == before
    else:
        kind.after(folder)
    # The save leaves no file of its own beside the layout.
    assert [p.name for p in folder.iterdir() if p.name not in ("imgui.ini", "elsewhere")] == []


ENDS = [
    pytest.param("run() returns", 0, id="run() returns"),
    pytest.param("close() from a callback", 0, id="close()"),
    pytest.param("KeyboardInterrupt from a callback", -signal.SIGINT, id="KeyboardInterrupt from a callback"),
    pytest.param("Ctrl-C", -signal.SIGINT, id="Ctrl-C"),
    pytest.param("SystemExit from a callback", 3, id="SystemExit from a callback"),
]


@pytest.mark.parametrize("end, returncode", ENDS)
def test_the_layout_is_saved_however_the_run_ends(end, returncode, folder):
    result = run_game(folder, end=end, place=True)
    assert result.returncode == returncode, result.stdout + result.stderr
    assert warnings(result) == []
    assert_saved(at_the_runs_end(result), placed=True)
