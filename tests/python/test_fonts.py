"""Font files a game hands to the interface: a damaged file, a file of another kind or a font
without Latin glyphs gives a log line naming it and the default font, and the frame shows the
same visible text as with no font set at all (compared pixel by pixel)."""
import ctypes
import os
import shutil
import time

import pytest

from png_writer import write_png

W, H = 320, 240
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CANTARELL = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
TAMIL = "/usr/share/fonts/truetype/noto/NotoSansTamilSupplement-Regular.ttf"
TEXT = "# Heading\nSome *plain* and **bold** Latin text, 0123456789."


def _screenshot():
    gl = ctypes.CDLL("libGL.so.1")
    buf = (ctypes.c_ubyte * (W * H * 4))()
    gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, buf)  # GL_RGBA, GL_UNSIGNED_BYTE
    return bytes(buf)


def _shown(setup):
    """The third frame of a window whose interface draws TEXT after `setup(ui)`."""
    import quarnengine as q

    w = q.Window_(q.iVec4(0, 0, W, H))
    ui = w.create(q.UIManager_)
    setup(ui)

    class Text(q.UIElement):
        frames, shot = 0, None

        def buildFrame(self):
            ui.markdown(TEXT)
            Text.frames += 1
            if Text.frames == 3:
                Text.shot = _screenshot()
                self.window.close()

    ui.create(Text)
    w.run()
    return Text.shot


def _rss_kb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def _bright(shot):
    return sum(1 for i in range(0, len(shot), 4) if min(shot[i:i + 3]) > 200)


def _cut(source, length):
    data = open(source, "rb").read()
    return data[:len(data) // 2] if length == "half" else data[:length]


def _woff():
    # The WOFF signature over DejaVu's own tables: a web font, not a TrueType file.
    return b"wOFF\x00\x01\x00\x00" + open(DEJAVU, "rb").read()[4:]


def _png(path):
    write_png(str(path), 4, 4, 2, [b"\xff\x00\x00" * 4] * 4)
    return open(path, "rb").read()


CASES = {
    "DejaVuSans cut at 75972 bytes": lambda p: _cut(DEJAVU, 75972),
    "DejaVuSans cut at 379860 bytes": lambda p: _cut(DEJAVU, 379860),
    "DejaVuSans cut at 1024 bytes": lambda p: _cut(DEJAVU, 1024),
    "NotoSansCJK collection cut at 194847 bytes": lambda p: _cut(CJK, 194847),
    "half of Cantarell": lambda p: _cut(CANTARELL, "half"),
    "no Latin glyphs": lambda p: open(TAMIL, "rb").read(),
    "WOFF": lambda p: _woff(),
    "Type1": lambda p: b"%!PS-AdobeFont-1.0: Example 001.000\n/FontName /Example def\ncurrentfile eexec\n",
    "PCF": lambda p: b"\x01fcp\x08\x00\x00\x00" + bytes(200),
    "ELF": lambda p: open("/proc/self/exe", "rb").read(65536),
    "PNG": _png,
    "empty": lambda p: b"",
    "a folder": None,
}


@pytest.mark.forked
@pytest.mark.parametrize("case", CASES)
def test_unusable_font_files_give_the_default_font_with_visible_text(case, tmp_path, capfd):
    os.chdir(tmp_path)
    for source in (DEJAVU, CJK, CANTARELL, TAMIL):
        assert os.path.exists(source), source + " is missing: scripts/setup.sh installs it"
    path = tmp_path / "chosen.ttf"
    if CASES[case] is None:
        path.mkdir()
    else:
        path.write_bytes(CASES[case](tmp_path / "made.png"))

    import quarnengine as q
    context = q.Context()
    baseline = _shown(lambda ui: None)
    capfd.readouterr()
    shot = _shown(lambda ui: ui.setDefaultFont(str(path), 20))
    err = capfd.readouterr().err
    assert f'Unable to load the font file "{path}": ' in err and "; using the default font" in err, err
    assert _bright(baseline) > 100
    assert shot == baseline
    del context


@pytest.mark.forked
def test_damaged_heading_and_emphasis_fonts_leave_the_text_in_the_default_font(tmp_path, capfd):
    os.chdir(tmp_path)
    damaged = tmp_path / "damaged.ttf"
    damaged.write_bytes(_cut(DEJAVU, 379860))
    import quarnengine as q
    context = q.Context()
    # Emphasis in the regular font, headings in the default one: what null fonts give.
    baseline = _shown(lambda ui: ui.setDefaultFont(DEJAVU, 20, DEJAVU, DEJAVU))

    def setup(ui):
        ui.setDefaultFont(DEJAVU, 20, str(damaged), str(damaged))
        ui.setH1Font(str(damaged), 30)
    capfd.readouterr()
    shot = _shown(setup)
    assert capfd.readouterr().err.count(f'Unable to load the font file "{damaged}"') == 3
    # The intact font draws differently from Dear ImGui's own, so the comparison tells them apart.
    assert shot == baseline and shot != _shown(lambda ui: None)
    del context


@pytest.mark.forked
def test_a_font_used_in_six_places_is_loaded_once(tmp_path):
    # One 19.5 MB collection as default, italic, bold and the three headings.
    os.chdir(tmp_path)
    import quarnengine as q
    context = q.Context()

    def six(ui):
        before = _rss_kb()
        ui.setDefaultFont(CJK, 20, CJK, CJK)
        for level, setter in enumerate((ui.setH1Font, ui.setH2Font, ui.setH3Font)):
            setter(CJK, 24 + 4 * level)
        six.growth_mb = (_rss_kb() - before) / 1024
    shot = _shown(six)
    assert _bright(shot) > 100
    # One copy is 18.6 MiB; six would be over 110.
    assert six.growth_mb < 45, six.growth_mb
    del context


@pytest.mark.forked
@pytest.mark.parametrize("size, why", [
    (10 << 30, "it is 10737418240 bytes, larger than any font file (the limit is 256 MiB)"),
    (200 << 20, "it is no TrueType or OpenType font"),
], ids=["10 GiB", "200 MiB of zeros"])
def test_large_files_give_the_default_font_and_leave_no_memory_behind(size, why, tmp_path, capfd):
    os.chdir(tmp_path)
    path = tmp_path / "large.ttf"
    with open(path, "wb") as f:
        f.truncate(size)  # sparse: no room taken on disk
    import quarnengine as q
    context = q.Context()
    baseline = _shown(lambda ui: None)

    def setup(ui):
        before, start = _rss_kb(), time.monotonic()
        ui.setDefaultFont(str(path), 20)
        setup.seconds = time.monotonic() - start
        setup.growth_mb = (_rss_kb() - before) / 1024
    capfd.readouterr()
    shot = _shown(setup)
    err = capfd.readouterr().err
    assert err.count(f'Unable to load the font file "{path}": {why}; using the default font') == 3, err
    assert shot == baseline
    # A kept copy would be 200 MiB. The sanitizers' allocator holds freed blocks back, so there
    # only the native test, which asks the manager what it holds, tells.
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert setup.growth_mb < 20, setup.growth_mb
    if size > 256 << 20:
        assert setup.seconds < 2, setup.seconds  # refused unread
    del context


NUL_PATH = DEJAVU + "\0/does/not/exist"
NUL_CALLS = {
    "setDefaultFont fontPath": ("fontPath", lambda ui: ui.setDefaultFont(NUL_PATH, 20)),
    "setDefaultFont italicPath": ("italicPath", lambda ui: ui.setDefaultFont(DEJAVU, 20, NUL_PATH)),
    "setDefaultFont boldPath": ("boldPath", lambda ui: ui.setDefaultFont(DEJAVU, 20, boldPath=NUL_PATH)),
    "setH1Font": ("fontPath", lambda ui: ui.setH1Font(NUL_PATH, 30)),
    "setH2Font": ("fontPath", lambda ui: ui.setH2Font(NUL_PATH, 26)),
    "setH3Font": ("fontPath", lambda ui: ui.setH3Font(fontPath=NUL_PATH, sizePx=22)),
}


@pytest.mark.forked
def test_font_paths_holding_a_nul_are_refused(tmp_path):
    # The path would end at the NUL, and DejaVu Sans be loaded in place of the file named.
    os.chdir(tmp_path)
    import quarnengine as q
    context = q.Context()
    w = q.Window_(q.iVec4(0, 0, W, H))
    ui = w.create(q.UIManager_)
    for name, (parameter, call) in NUL_CALLS.items():
        with pytest.raises(ValueError, match=f"^{parameter}: embedded null character$"):
            call(ui)
    del ui, w, context
