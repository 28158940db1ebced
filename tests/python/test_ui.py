"""Interface manager, elements, plots and the frame-rate display, in running windows.
Drawing is checked on pixels read back from the shown frame; every snippet runs in a fresh
temporary folder, where Dear ImGui keeps its imgui.ini."""
import shutil
import textwrap

import pytest

from png_writer import PNG_WRITER

PRELUDE = PNG_WRITER + r'''
import ctypes, gc, os, struct, sys, tempfile, zlib, weakref
import quarnengine as q
os.chdir(tempfile.mkdtemp())
gl = ctypes.CDLL("libGL.so.1")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
W, H = 320, 240

def write_plain_png(path, width, height, rgb):
    write_png(path, width, height, 2, [bytes(rgb) * width] * height)

def screenshot():
    """The frame shown last, as a function of (x, y) from the top left giving (r, g, b)."""
    buf = (ctypes.c_ubyte * (W * H * 4))()
    gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, buf)  # GL_RGBA, GL_UNSIGNED_BYTE
    data = bytes(buf)
    return lambda x, y: tuple(data[((H - 1 - y) * W + x) * 4:][:3])

class Grab(q.UIElement):
    """Takes a screenshot in its `frames`-th frame and closes the window."""
    def __init__(self, manager, frames=4):
        q.UIElement.__init__(self, manager)
        self.frames, self.shot = frames, None
    def buildFrame(self):
        self.frames -= 1
        if self.frames == 0:
            self.shot = screenshot()
            self.window.close()

class Hook(q.UIElement):
    """Calls `body(self)` in every frame."""
    def __init__(self, manager, body):
        q.UIElement.__init__(self, manager)
        self.body = body
    def buildFrame(self):
        self.body(self)

def expect(error, call, text):
    try:
        call()
    except error as e:
        assert text in str(e), str(e)
    else:
        raise AssertionError("no " + error.__name__)

def red(p):
    return p == (255, 0, 0)

c = q.Context()
w = q.Window_(q.iVec4(0, 0, W, H))
ui = w.create(q.UIManager_)
'''


def run(isolated, code, prelude=PRELUDE, **kw):
    return isolated(prelude + textwrap.dedent(code), **kw).check()


def test_ids_follow_construction_across_kinds_and_managers(isolated):
    run(isolated, """
        other = w.create(q.UIManager_)
        made = [ui.create(q.UIElement), other.create(q.InGameText), q.UIElement(ui), ui.create(q.Plot, "p"),
                ui.create(q.DebugFPS), other.create(Grab)]
        assert [e.id for e in made] == ["0", "1", "2", "3", "4", "5"]
        made[0].delete()
        assert ui.create(q.Plot, "p", 1).id == "6"
        # Only elements made through the manager are listed.
        assert [e.id for e in ui.getElements()] == ["3", "4", "6"]
        e = made[0]
        assert (e.enabled, e.position, e.pivot) == (True, q.Vec2(-3.4028234663852886e38, -3.4028234663852886e38),
                                                   q.Vec2(0, 0))
        e.position.x = 100
        assert e.position.x < -1e38  # a copy
        e.position, e.pivot = q.Vec2(100, 50), q.Vec2(0.5, 1)
        assert (e.position, e.pivot) == (q.Vec2(100, 50), q.Vec2(0.5, 1))
        expect(TypeError, lambda: q.UIElement(w), "incompatible")
        expect(TypeError, lambda: w.create(q.Plot, "p"), "incompatible")
        assert isinstance(ui, q.Component) and isinstance(ui, q.Manager)
        assert issubclass(q.DebugFPS, q.InGameText) and issubclass(q.Plot, q.UIElement)
    """)


def test_python_elements_through_the_frames(isolated):
    run(isolated, """
        log = []
        class Quiet(q.UIElement):
            pass
        class Never(q.InGameText):
            def buildFrame(self):
                log.append("never")
        def first(e):
            log.append(("first", e.frame))
            e.frame += 1
            if e.frame == 1:
                late.enabled = False
                ui.create(Hook, lambda x: log.append(("made", first_.frame)))
            if e.frame == 3:
                late.enabled = True
            if e.frame == 4:
                w.close()
        first_ = ui.create(Hook, first)
        first_.frame = 0
        late = ui.create(Hook, lambda x: log.append(("late", first_.frame)))
        ui.create(Quiet)
        ui.create(Never)
        w.run()
        # Disabled in the first frame before its turn, enabled again in the third; the element made
        # in the first frame builds from the second on.
        assert log == [("first", 0), ("first", 1), ("made", 2), ("first", 2), ("late", 3), ("made", 3), ("first", 3),
                       ("late", 4), ("made", 4)], log
    """)


def test_an_exception_in_build_frame_ends_the_run_and_the_frame(isolated):
    run(isolated, """
        log = []
        def boom(e):
            raise KeyError("from buildFrame")
        ui.create(Hook, boom)
        ui.create(Hook, lambda e: log.append("after"))
        expect(KeyError, w.run, "from buildFrame")
        assert log == []
        # The context was left outside a frame: another window's interface runs.
        w2 = q.Window_(q.iVec4(0, 0, W, H))
        ui2 = w2.create(q.UIManager_)
        ui2.create(Hook, lambda e: w2.close())
        w2.run()
        del ui, w
        gc.collect()
    """)


def test_images_and_the_fixed_ratio_button_by_pixels(isolated):
    run(isolated, """
        write_plain_png("red.png", 40, 20, (255, 0, 0))
        tex, empty = q.Texture("red.png"), q.Texture()
        results = []
        def draw(e):
            q.image(tex, q.Vec2(40, 20))
            # 40 x 20 into 40 x 40: a 40 x 20 image with 10 px more padding above and below.
            results.append(q.image_button_fixed_ratio(tex, q.Vec2(40, 40), frame_padding=0))
            results.append(q.image_button_fixed_ratio(empty, q.Vec2(40, 40)))  # no size: fills the button
            results.append(q.image_button(tex, q.Vec2(20, 20), uv0=q.Vec2(0, 0), uv1=q.Vec2(0.5, 1),
                                          frame_padding=2, bg_col=q.Color(0, 0, 255, 255)))
        ui.create(Hook, draw)
        g = ui.create(Grab)
        w.run()
        px = g.shot
        # Dear ImGui's implicit window at (60, 60) with its title bar: content from (68, 87), items 4 px apart.
        assert red(px(68, 87)) and red(px(107, 106)) and not red(px(108, 87)) and not red(px(68, 107))
        top = 111
        above, inside, below = px(80, top + 5), px(80, top + 15), px(80, top + 35)
        assert above[2] > above[0] and below[2] > below[0], (above, below)  # the button frame
        assert red(inside) and red(px(68, top + 10)) and red(px(107, top + 29))
        assert not red(px(68, top + 9)) and not red(px(68, top + 30))
        assert results[:3] == [False, False, False]
    """)


def test_plot_layout_by_pixels(isolated):
    run(isolated, """
        p = ui.create(q.Plot, "plot")
        p.position = q.Vec2(10, 10)
        p.size.x, p.size.y = 300, 200  # through the view
        p.annotateLastValue = True
        for x in range(11):
            p.addPoints("flat", x, 5)
            p.addPoints("top", x, 10)
        g = ui.create(Grab)
        w.run()
        px = g.shot
        # Window 10..310 x 10..210: title bar to y 29, 3 px padding; plot area from y 37 to 202.
        blue = [y for y in range(37, 203) if px(250, y)[2] > px(250, y)[0] + 40]
        assert blue and min(blue) >= 117 and max(blue) <= 122, blue
        # Frame and plot area are transparent: the window's own background shows through.
        assert px(250, 85) == px(15, 150) and px(15, 150) != (0, 0, 0)
        assert px(5, 150) == (0, 0, 0) and px(312, 150) == (0, 0, 0)
        # The legend: a square of each line's colour, one under the other, in the top-left corner.
        squares = {px(x, y): (x, y) for x in range(20, 90) for y in range(37, 75)}
        assert (76, 114, 176) in squares and (221, 132, 82) in squares, sorted(squares)[:20]
        assert squares[(221, 132, 82)][1] > squares[(76, 114, 176)][1]
        # The last value, annotated left of the last point and kept inside the plot area.
        assert any(min(px(x, y)) > 200 for x in range(270, 303) for y in range(110, 130))
        assert any(min(px(x, y)) > 200 for x in range(270, 303) for y in range(37, 52))
        assert not any(min(px(x, y)) > 200 for x in range(270, 303) for y in range(60, 100))
    """)


def test_frame_rate_display_draws_its_texts(isolated):
    run(isolated, """
        f = ui.create(q.DebugFPS)
        assert f.screenPosition == q.iVec2(280, 80) and abs(f.tickRate - 0.2) < 1e-7
        f.tickRate = 0
        f.screenPosition.y = 120  # through the view
        g = ui.create(Grab, 6)
        w.run()
        px = g.shot
        text = lambda xs, ys: any(min(px(x, y)) > 200 for x in xs for y in ys)
        assert text(range(240, 290), range(120, 190)), "values"
        assert text(range(60, 180), range(120, 190)), "labels"
        assert not text(range(0, 320), range(0, 118)), "above the display"
        expect(ValueError, lambda: setattr(f, "tickRate", float("nan")), "NaN")
    """)


def test_two_managers_in_one_window_and_in_another(isolated):
    run(isolated, """
        second = w.create(q.UIManager_)
        a, b = ui.create(q.Plot, "a"), second.create(q.Plot, "b")
        a.position, b.position = q.Vec2(0, 0), q.Vec2(200, 120)
        a.size = b.size = q.Vec2(100, 100)
        g = second.create(Grab)
        w.run()
        assert g.shot(50, 50) != (0, 0, 0) and g.shot(250, 170) != (0, 0, 0) and g.shot(150, 110) == (0, 0, 0)
        # Another window while the first one's managers are still held.
        w2 = q.Window_(q.iVec4(0, 0, W, H))
        ui2 = w2.create(q.UIManager_)
        ui2.setDefaultFont(FONT, 20)
        ui2.create(Hook, lambda e: ui2.markdown("# Title\\n*italic* and **bold** text"))
        g2 = ui2.create(Grab)
        w2.run()
        assert g2.shot(70, 70) != (0, 0, 0)
    """)


def test_a_manager_going_leaves_another_contexts_textures_alone(isolated):
    run(isolated, """
        ui.setDefaultFont(FONT, 20)
        ui.create(Grab)
        w.run()  # the first frame made the renderer's program, buffers and font texture
        w2 = q.Window_(q.iVec4(0, 0, W, H))
        write_plain_png("red.png", 8, 8, (255, 0, 0))
        tex = q.Texture("red.png")  # the new context's first names
        ui.delete()
        r = weakref.ref(ui)
        del ui, w
        gc.collect()
        assert r() is None
        ui2 = w2.create(q.UIManager_)
        ui2.create(Hook, lambda e: q.image(tex, q.Vec2(20, 20)))
        g = ui2.create(Grab)
        w2.run()
        assert red(g.shot(70, 90)), g.shot(70, 90)
    """)


# Each must leave the process alive: Dear ImGui aborts on its failed assertions.
FAULTS = {
    "missing font files": """
        ui.setDefaultFont("absent.ttf", 20, "absent-i.ttf", "")
        ui.setH1Font("absent-h.ttf", 30)
        open("text.ttf", "w").write("no font here")
        ui.setH2Font("text.ttf", 25, False)
        ui.setH3Font(".", 25)
        ui.create(Hook, lambda e: ui.markdown("# big\\n## medium\\n### small\\n*it* **bold**"))
        g = ui.create(Grab)
        w.run()
        assert g.shot(70, 70) != (0, 0, 0)
    """,
    "fonts inside a frame are refused": """
        def add(e):
            expect(RuntimeError, lambda: ui.setDefaultFont(FONT, 20), "while the interface builds its frame")
            expect(RuntimeError, lambda: ui.setH1Font(FONT, 20), "while the interface builds its frame")
            w.close()
        ui.create(Hook, add)
        w.run()
    """,
    "fonts after the first frame rebuild the font texture": """
        class Later(q.EventListener_):
            def handleEvent_(self, window, event):
                if bytes(event)[:4] == struct.pack("<I", 0x8100):  # a user event of the test's own
                    ui.setDefaultFont(FONT, 40)
                return False
        em = w.createAt(q.EventManager_, 0)  # before the interface in the frame
        em.create(Later)
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        def frame(e):
            e.n = getattr(e, "n", 0) + 1
            if e.n == 3:
                sdl.SDL_PushEvent(struct.pack("<I", 0x8100) + bytes(52))
            ui.markdown("MMMM")
        ui.create(Hook, frame)
        g = ui.create(Grab, 8)
        w.run()
        # The 40 px font makes the title bar of the window at (60, 60) reach below y 100 (to 79 at 13 px).
        assert g.shot(62, 100)[2] > 100, g.shot(62, 100)
    """,
    "small default font keeps the style": """
        ui.setDefaultFont(FONT, 12.95)
        ui.create(q.Plot, "p")
        ui.create(Grab)
        w.run()
        for size in (0, 0.5, -3, float("nan"), 1e9):
            expect(ValueError, lambda: ui.setDefaultFont(FONT, size), "Font size")
    """,
    "drawing outside a frame": """
        tex = q.Texture()
        for call in (lambda: ui.markdown("x"), lambda: q.image(tex, q.Vec2(4, 4)),
                     lambda: q.image_button(texture=tex, size=q.Vec2(4, 4)),
                     lambda: q.image_button_fixed_ratio(tex, q.Vec2(4, 4), frame_padding=1)):
            expect(RuntimeError, call, "while an interface builds its frame")
        ui.create(Grab)
        w.run()
        expect(RuntimeError, lambda: ui.markdown("x"), "while an interface builds its frame")
        expect(TypeError, lambda: q.image(None, q.Vec2(4, 4)), "")
    """,
    "markdown takes a str that has UTF-8 bytes": """
        def draw(e):
            for bad in (b"bytes", 5, None):
                expect(TypeError, lambda: ui.markdown(bad), "")
            expect(UnicodeEncodeError, lambda: ui.markdown("lone \\ud800"), "surrogate")
            expect(ValueError, lambda: ui.markdown("a\\0b \\u00e9"), "embedded null character")
            w.close()
        ui.create(Hook, draw)
        w.run()
    """,
    "bad image sizes": """
        tex = q.Texture()
        def draw(e):
            for size in (q.Vec2(float("nan"), 4), q.Vec2(4, float("inf"))):
                expect(ValueError, lambda: q.image(tex, size), "finite")
                expect(ValueError, lambda: q.image_button_fixed_ratio(tex, size), "finite")
            q.image_button_fixed_ratio(tex, q.Vec2(0, 0))
            w.close()
        ui.create(Hook, draw)
        w.run()
    """,
    "plot titles and flags": """
        expect(ValueError, lambda: ui.create(q.Plot, ""), "non-empty text")
        expect(ValueError, lambda: ui.create(q.Plot, "a\\0b"), "non-empty text")
        for flags in (1 << 24, 1 << 26, 1 << 17, -1):
            expect(ValueError, lambda: ui.create(q.Plot, "t", flags), "public window flags")
        p = ui.create(q.Plot, "t", 0x1DFFFF)
        expect(ValueError, lambda: setattr(p, "title", ""), "non-empty text")
        expect(ValueError, lambda: setattr(p, "flags", 1 << 24), "public window flags")
        assert (p.title, p.flags) == ("t", 0x1DFFFF)
        p.title, p.flags = "##hidden", 0
        ui.create(Grab)
        w.run()
    """,
    "non-finite and huge plot values": """
        p = ui.create(q.Plot, "p")
        p.annotateLastValue = True
        p.xAxisTitle, p.yAxisTitle = "time", "value"
        for name, y in (("nan", float("nan")), ("inf", float("inf")), ("-inf", -float("inf")), ("huge", 1e38),
                        ("low", -1e38)):
            p.addPoints(name, 1, 0)
            p.addPoints(name, float("inf"), y)
        p.addPoints("neg", -5, -5)
        ui.create(Grab)
        w.run()
    """,
    "frame-rate display with extreme tick rates": """
        f = ui.create(q.DebugFPS)
        f.screenPosition = q.iVec2(-2**31, 2**31 - 1)
        def tick(e):
            e.n = getattr(e, "n", 0) + 1
            f.tickRate = (float("inf"), 1e30, -1e30, 0.0)[e.n % 4]
        ui.create(Hook, tick)
        ui.create(Grab, 12)
        w.run()
    """,
}


@pytest.mark.parametrize("code", FAULTS.values(), ids=FAULTS.keys())
def test_faults_end_in_python_errors(isolated, code):
    run(isolated, code)


# Real pointer input under Xvfb.
XDOTOOL = shutil.which("xdotool")

XPRELUDE = """
import subprocess, time
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
for _ in range(25):  # let the window be mapped before the pointer moves
    sdl.SDL_PumpEvents()
    time.sleep(0.02)
def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)
"""


@pytest.mark.skipif(not XDOTOOL, reason="xdotool is not installed")
def test_hover_and_click_on_an_image_button(isolated, xvfb):
    run(isolated, prelude=PRELUDE + XPRELUDE, code="""
        write_plain_png("red.png", 8, 8, (255, 0, 0))
        tex = q.Texture("red.png")
        em = w.createAt(q.EventManager_, 0)
        log = []
        class Listener(q.EventListener_):
            def handleEvent_(self, window, event):
                kind = struct.unpack_from("<I", bytes(event))[0]
                if kind in (0x401, 0x402):
                    log.append((kind, struct.unpack_from("<ii", bytes(event), 20)))
                return False
        em.create(Listener)
        script = {5: ("mousemove", 80, 100), 15: ("shot",), 16: ("mousedown", 1), 20: ("mouseup", 1),
                  30: ("mousemove", 20, 20), 35: ("mousedown", 1), 38: ("mouseup", 1), 45: ("close",)}
        state = {"frame": 0, "clicks": [], "shots": []}
        def frame(e):
            n = state["frame"] = state["frame"] + 1
            if q.image_button(tex, q.Vec2(40, 40)):
                state["clicks"].append(n)
            step = script.get(n)
            if step and step[0] == "shot" or n == 4:
                state["shots"].append(screenshot()(70, 89))  # in the frame padding
            elif step and step[0] == "close":
                w.close()
            elif step:
                xdo(*step)
                time.sleep(0.05)
        ui.create(Hook, frame)
        w.run()
        # Hovered, the button's frame takes the hovered colour.
        assert state["shots"][0] != state["shots"][1], state["shots"]
        assert len(state["clicks"]) == 1 and 16 < state["clicks"][0] < 30, state["clicks"]
        # Over the interface's window the press went to Dear ImGui; outside it, to the listeners.
        assert [k for k, _ in log] == [0x401, 0x402], log
        assert log[0][1] == (20, 20), log
    """, env={"DISPLAY": xvfb, "SDL_VIDEODRIVER": "x11"}, timeout=60)


@pytest.mark.skipif(not XDOTOOL, reason="xdotool is not installed")
def test_a_hovered_link_stays_hovered_while_the_same_str_is_drawn(isolated, xvfb):
    # The link wraps; the pointer rests on its second row. The first row, drawn before the hovered
    # piece, shows hovered only when the renderer knows the link again from the frame before, by
    # the address of its text: so with the same str object, but not with an equal new one.
    run(isolated, prelude=PRELUDE + XPRELUDE, code="""
        em = w.createAt(q.EventManager_, 0)  # feeds the pointer to Dear ImGui
        same = "[" + "word " * 40 + "end](u)"
        fresh = []
        LINK = (66, 150, 250)
        def hovered_colour_in_first_row():
            shot = screenshot()
            return sum(shot(x, y) == LINK for y in range(85, 103) for x in range(60, W))
        script = {5: ("mousemove", 100, 110), 25: ("shot", "same"), 45: ("shot", "fresh"),
                  46: ("mousemove", 10, 10), 60: ("shot", "away"), 61: ("close",)}
        state = {"frame": 0, "shots": {}}
        def frame(e):
            n = state["frame"] = state["frame"] + 1
            step = script.get(n)
            if step and step[0] == "shot":
                state["shots"][step[1]] = hovered_colour_in_first_row()
            elif step and step[0] == "close":
                w.close()
            elif step:
                xdo(*step)
                time.sleep(0.05)
            if 25 < n <= 45:
                fresh.append("".join(["[", "word " * 40, "end](u)"]))  # equal text, another buffer
                ui.markdown(fresh[-1])
            else:
                ui.markdown(same)
        ui.create(Hook, frame)
        w.run()
        shots = state["shots"]
        # The underline of the first row adds a long run of the hovered colour to its glyphs.
        assert shots["same"] > shots["away"] + 100, shots
        assert abs(shots["fresh"] - shots["away"]) < 20, shots
    """, env={"DISPLAY": xvfb, "SDL_VIDEODRIVER": "x11"}, timeout=60)


def test_elements_holding_callables_bound_to_themselves_are_collected(isolated):
    run(isolated, """
        class Looped(q.UIElement):
            def __init__(self, manager):
                q.UIElement.__init__(self, manager)
                self.again = self.buildFrame  # a cycle through the element itself
                self.ui = manager
            def buildFrame(self):
                self.window.close()
        kept = ui.create(Looped)
        dropped = ui.create(Looped)
        plot = ui.create(q.Plot, "p")
        w.run()
        dropped.delete()
        gone = weakref.ref(dropped)
        del dropped
        gc.collect()
        assert gone() is None
        refs = [weakref.ref(x) for x in (kept, plot, ui, w)]
        del kept, plot, ui, w
        gc.collect()
        assert [r() for r in refs] == [None] * 4
    """)
