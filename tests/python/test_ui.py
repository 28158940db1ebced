"""Interface manager, elements, plots and the frame-rate display, in running windows.
Drawing is checked on pixels read back from the shown frame; every test runs in a fresh temporary
folder, where Dear ImGui keeps its imgui.ini."""
import gc
import os
import resource
import shutil
import struct
import subprocess
import time
import weakref

import pytest

import quarnengine as q
from png_writer import write_png
from window_scene import context, on_display, raises, read_pixels  # noqa: F401
from sdl_input import DOWN, UP, push, record, sdl

pytestmark = pytest.mark.forked
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
W, H = 320, 240
USER_EVENT = 0x8100  # an SDL user event of the tests' own


def write_plain_png(path, width, height, rgb):
    write_png(path, width, height, 2, [bytes(rgb) * width] * height)
    return str(path)


def red(p):
    return p == (255, 0, 0)


def open_window():
    return q.Window_(q.iVec4(0, 0, W, H))


class Grab(q.UIElement):
    """Takes a screenshot in its `frames`-th frame and closes the window."""
    def __init__(self, manager, frames=4):
        q.UIElement.__init__(self, manager)
        self.frames, self.shot = frames, None

    def buildFrame(self):
        self.frames -= 1
        if self.frames == 0:
            self.shot = read_pixels(W, H)
            self.window.close()


class Hook(q.UIElement):
    """Calls `body(self)` in every frame."""
    def __init__(self, manager, body):
        q.UIElement.__init__(self, manager)
        self.body = body

    def buildFrame(self):
        self.body(self)


@pytest.fixture
def in_tmp(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def window(context, in_tmp):  # noqa: F811
    return open_window()


@pytest.fixture
def ui(window):
    return window.create(q.UIManager_)


def test_ids_follow_construction_across_kinds_and_managers(window, ui):
    other = window.create(q.UIManager_)
    made = [ui.create(q.UIElement), other.create(q.InGameText), q.UIElement(ui), ui.create(q.Plot, "p"),
            ui.create(q.DebugFPS), other.create(Grab)]
    assert [e.id for e in made] == ["0", "1", "2", "3", "4", "5"]
    made[0].delete()
    assert ui.create(q.Plot, "p", 1).id == "6"
    # Only elements made through the manager are listed.
    assert [e.id for e in ui.getElements()] == ["3", "4", "6"]


def test_element_position_and_pivot(ui):
    e = ui.create(q.UIElement)
    assert (e.enabled, e.position, e.pivot) == (True, q.Vec2(-3.4028234663852886e38, -3.4028234663852886e38),
                                               q.Vec2(0, 0))
    e.position.x = 100
    assert e.position.x < -1e38  # a copy
    e.position, e.pivot = q.Vec2(100, 50), q.Vec2(0.5, 1)
    assert (e.position, e.pivot) == (q.Vec2(100, 50), q.Vec2(0.5, 1))


@pytest.mark.parametrize("placed, plot, corner_lit", [
    pytest.param(True, True, [True, True, True], id="a Plot made later takes it"),
    pytest.param(True, False, [False, True, True], id="alone: the Debug window from the next frame"),
    pytest.param(False, True, [False, False, False], id="unplaced"),
])
def test_a_python_element_places_the_next_window_begun(window, ui, placed, plot, corner_lit):
    """Its markdown goes into the "Debug" window, begun before any element; windows open at (60, 60)
    unless placed, so the corner above and left of it is lit only by a window placed at (10, 10)."""
    shots = []

    def text(e):
        ui.markdown("hello")
        shots.append(read_pixels(W, H))
        if len(shots) == 4:
            window.close()
    element = ui.create(Hook, text)
    if placed:
        element.position = q.Vec2(10, 10)
    if plot:
        ui.create(q.Plot, "plot").size = q.Vec2(100, 80)
    window.run()
    # Each shot shows the frame before it.
    lit = [any(px(x, y) != (0, 0, 0) for x in range(10, 50) for y in range(10, 50)) for px in shots[1:]]
    assert lit == corner_lit


def test_elements_belong_to_an_interface_manager(window, ui):
    with raises(TypeError, "incompatible"):
        q.UIElement(window)
    with raises(TypeError, "incompatible"):
        window.create(q.Plot, "p")
    assert isinstance(ui, q.Component) and isinstance(ui, q.Manager)
    assert issubclass(q.DebugFPS, q.InGameText) and issubclass(q.Plot, q.UIElement)


def test_python_elements_through_the_frames(window, ui):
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
            window.close()
    first_ = ui.create(Hook, first)
    first_.frame = 0
    late = ui.create(Hook, lambda x: log.append(("late", first_.frame)))
    ui.create(Quiet)
    ui.create(Never)
    window.run()
    # Disabled in the first frame before its turn, enabled again in the third; the element made
    # in the first frame builds from the second on.
    assert log == [("first", 0), ("first", 1), ("made", 2), ("first", 2), ("late", 3), ("made", 3), ("first", 3),
                   ("late", 4), ("made", 4)], log


def boom(e):
    raise KeyError("from buildFrame")


def test_an_exception_in_build_frame_ends_the_run_and_the_frame(window, ui):
    log = []
    ui.create(Hook, boom)
    ui.create(Hook, lambda e: log.append("after"))
    with raises(KeyError, "from buildFrame"):
        window.run()
    assert log == []
    # The context was left outside a frame: another window's interface runs.
    w2 = open_window()
    ui2 = w2.create(q.UIManager_)
    ui2.create(Hook, lambda e: w2.close())
    w2.run()


def test_images_and_the_fixed_ratio_button_by_pixels(window, ui, in_tmp):
    tex, empty = q.Texture(write_plain_png(in_tmp / "red.png", 40, 20, (255, 0, 0))), q.Texture()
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
    window.run()
    px = g.shot
    # Dear ImGui's implicit window at (60, 60) with its title bar: content from (68, 87), items 4 px apart.
    assert red(px(68, 87)) and red(px(107, 106)) and not red(px(108, 87)) and not red(px(68, 107))
    top = 111
    above, inside, below = px(80, top + 5), px(80, top + 15), px(80, top + 35)
    assert above[2] > above[0] and below[2] > below[0], (above, below)  # the button frame
    assert red(inside) and red(px(68, top + 10)) and red(px(107, top + 29))
    assert not red(px(68, top + 9)) and not red(px(68, top + 30))
    assert results[:3] == [False, False, False]


def test_plot_layout_by_pixels(window, ui):
    p = ui.create(q.Plot, "plot")
    p.position = q.Vec2(10, 10)
    p.size.x, p.size.y = 300, 200  # through the view
    p.annotateLastValue = True
    for x in range(11):
        p.addPoints("flat", x, 5)
        p.addPoints("top", x, 10)
    g = ui.create(Grab)
    window.run()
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


def test_plot_lines_at_the_ends_of_the_range_lie_inside_the_frame(window, ui):
    p = ui.create(q.Plot, "plot")
    p.position, p.size = q.Vec2(10, 10), q.Vec2(300, 200)
    colours = {"top": (76, 114, 176), "middle": (221, 132, 82), "bottom": (85, 168, 104)}
    for x in range(11):
        for name, y in (("top", 12), ("middle", 6), ("bottom", 0)):
            p.addPoints(name, x, y)
    g = ui.create(Grab)
    window.run()
    # Right of the legend, from under the title bar to the window's bottom edge.
    column = {y: g.shot(250, y) for y in range(30, 209)}

    def towards(pixel, colour):
        """A line's tint: the pixel's colour leans the way the line's does, off the grey."""
        lean = [c - min(colour) for c in colour]
        off = [c - min(pixel) for c in pixel]
        return max(off) > 20 and sorted(range(3), key=lean.__getitem__) == sorted(range(3), key=off.__getitem__)
    frame = [y for y, c in column.items() if c[0] == c[1] == c[2] and c[0] > 120]
    assert len(frame) == 2, frame  # the plot area's top and bottom edges
    rows = {name: [y for y, c in column.items() if towards(c, colour)] for name, colour in colours.items()}
    # Each line is two rows, as one in the middle of the range is, with a clear row between it
    # and the frame.
    for name, ys in rows.items():
        assert len(ys) == 2 and ys[1] == ys[0] + 1, (name, rows, frame)
        assert frame[0] + 1 < ys[0] and ys[1] < frame[1] - 1, (name, rows, frame)


def test_a_plot_of_a_long_series_draws(window, ui):
    p = ui.create(q.Plot, "plot")
    p.position, p.size = q.Vec2(10, 10), q.Vec2(300, 200)
    for i in range(400000):  # two hours of one sample a frame
        p.addPoints("long", i, (i * 7919) % 100)
    g = ui.create(Grab)
    window.run()
    blue = sum(g.shot(x, y)[2] > g.shot(x, y)[0] + 40 for x in range(60, 300) for y in range(40, 200))
    assert blue > 20000, blue  # a band from 0 to 99 over the whole width


def test_an_interface_made_before_the_terrain_is_covered_by_it(context, in_tmp):
    """Components draw in list order: the ground drawn after the interface paints over it wherever
    the ground lies; made after the ground, the interface lies over it."""
    green = (40, 160, 40)

    def frame(order):
        w = open_window()
        for kind in order:
            if kind == "ui":
                ui = w.create(q.UIManager_)
                ui.create(Hook, lambda e: ui.markdown("hello, the interface"))
            else:
                ground = w.create(q.Heightmap, q.iVec2(32, 24))
                ground.setColors([q.Color(*green)] * (33 * 25))
                camera = q.HeightmapCamera(ground)
                camera.phi, camera.theta, camera.radius = 1.0, -90.0, 40.0  # from above, the ground in the middle
                w.camera = camera
        shots = []

        def grab():
            shots.append(read_pixels(W, H))
            if len(shots) == 4:
                w.close()
        w.create(q.TimerManager).addAbsoluteTimer(grab, 0, True)
        w.run()
        return {(x, y): shots[-1](x, y) for x in range(W) for y in range(H)}

    alone, first, last = frame(["ground"]), frame(["ui", "ground"]), frame(["ground", "ui"])
    ground = {p for p, c in alone.items() if c == green}
    sky = alone.keys() - ground
    assert ground and sky
    assert {first[p] for p in ground} == {green}
    assert all(first[p] == last[p] for p in sky) and any(first[p] != alone[p] for p in sky), "no interface"
    assert sum(last[p] != green for p in ground) > 1000


def test_frame_rate_display_draws_its_texts(window, ui):
    f = ui.create(q.DebugFPS)
    assert f.screenPosition == q.iVec2(280, 80) and f.tickRate == pytest.approx(0.2, abs=1e-7)
    f.tickRate = 0
    f.screenPosition.y = 120  # through the view
    g = ui.create(Grab, 6)
    window.run()
    px = g.shot

    def text(xs, ys):
        return any(min(px(x, y)) > 200 for x in xs for y in ys)
    assert text(range(240, 290), range(120, 190)), "values"
    assert text(range(60, 180), range(120, 190)), "labels"
    assert not text(range(0, 320), range(0, 118)), "above the display"
    with raises(ValueError, "NaN"):
        f.tickRate = float("nan")


def test_two_managers_in_one_window_and_in_another(window, ui):
    second = window.create(q.UIManager_)
    a, b = ui.create(q.Plot, "a"), second.create(q.Plot, "b")
    a.position, b.position = q.Vec2(0, 0), q.Vec2(200, 120)
    a.size = b.size = q.Vec2(100, 100)
    g = second.create(Grab)
    window.run()
    assert g.shot(50, 50) != (0, 0, 0) and g.shot(250, 170) != (0, 0, 0) and g.shot(150, 110) == (0, 0, 0)
    # Another window while the first one's managers are still held.
    w2 = open_window()
    ui2 = w2.create(q.UIManager_)
    ui2.setDefaultFont(FONT, 20)
    ui2.create(Hook, lambda e: ui2.markdown("# Title\n*italic* and **bold** text"))
    g2 = ui2.create(Grab)
    w2.run()
    assert g2.shot(70, 70) != (0, 0, 0)


def test_a_manager_going_leaves_another_contexts_textures_alone(context, in_tmp):
    w = open_window()
    ui = w.create(q.UIManager_)
    ui.setDefaultFont(FONT, 20)
    ui.create(Grab)
    w.run()  # the first frame made the renderer's program, buffers and font texture
    w2 = open_window()
    tex = q.Texture(write_plain_png(in_tmp / "red.png", 8, 8, (255, 0, 0)))  # the new context's first names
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


# Faults: each must leave the process alive, since Dear ImGui aborts on its failed assertions.

def test_missing_font_files_fall_back_to_the_default_font(window, ui, in_tmp):
    ui.setDefaultFont("absent.ttf", 20, "absent-i.ttf", "")
    ui.setH1Font("absent-h.ttf", 30)
    (in_tmp / "text.ttf").write_text("no font here")
    ui.setH2Font("text.ttf", 25, False)
    ui.setH3Font(".", 25)
    ui.create(Hook, lambda e: ui.markdown("# big\n## medium\n### small\n*it* **bold**"))
    g = ui.create(Grab)
    window.run()
    assert g.shot(70, 70) != (0, 0, 0)


def test_fonts_inside_a_frame_are_refused(window, ui):
    def add(e):
        with raises(RuntimeError, "while the interface builds its frame"):
            ui.setDefaultFont(FONT, 20)
        with raises(RuntimeError, "while the interface builds its frame"):
            ui.setH1Font(FONT, 20)
        window.close()
    ui.create(Hook, add)
    window.run()


class SetsFontOnUserEvent(q.EventListener_):
    def __init__(self, manager, ui):
        q.EventListener_.__init__(self, manager)
        self.ui = ui

    def handleEvent_(self, window, event):
        if bytes(event)[:4] == struct.pack("<I", USER_EVENT):
            self.ui.setDefaultFont(FONT, 40)
        return False


def test_fonts_after_the_first_frame_rebuild_the_font_texture(window, ui):
    em = window.createAt(q.EventManager_, 0)  # before the interface in the frame
    em.create(SetsFontOnUserEvent, ui)

    def frame(e):
        e.n = getattr(e, "n", 0) + 1
        if e.n == 3:
            push(record(USER_EVENT))
        ui.markdown("MMMM")
    ui.create(Hook, frame)
    g = ui.create(Grab, 8)
    window.run()
    # The 40 px font makes the title bar of the window at (60, 60) reach below y 100 (to 79 at 13 px).
    assert g.shot(62, 100)[2] > 100, g.shot(62, 100)


def test_font_sizes_are_checked_and_a_small_default_font_keeps_the_style(window, ui):
    ui.setDefaultFont(FONT, 12.95)
    ui.create(q.Plot, "p")
    ui.create(Grab)
    window.run()
    for size in (0, 0.5, -3, float("nan"), 1e9):
        with raises(ValueError, "Font size"):
            ui.setDefaultFont(FONT, size)


def test_drawing_outside_a_frame_is_refused(window, ui):
    tex = q.Texture()
    for call in (lambda: ui.markdown("x"), lambda: q.image(tex, q.Vec2(4, 4)),
                 lambda: q.image_button(texture=tex, size=q.Vec2(4, 4)),
                 lambda: q.image_button_fixed_ratio(tex, q.Vec2(4, 4), frame_padding=1)):
        with raises(RuntimeError, "while an interface builds its frame"):
            call()
    ui.create(Grab)
    window.run()
    with raises(RuntimeError, "while an interface builds its frame"):
        ui.markdown("x")
    with pytest.raises(TypeError):
        q.image(None, q.Vec2(4, 4))


def test_the_base_build_frame_draws_nothing_whoever_calls_it(window, ui):
    frames = []

    class Deferring(q.UIElement):
        def buildFrame(self):
            super().buildFrame()
            frames.append(self)

    element = ui.create(Deferring)
    drawing = [ui.create(q.Plot, "p"), ui.create(q.DebugFPS), ui.create(q.InGameText)]
    # Outside a frame, where a drawing element's own would need one: the base is reached.
    for each in drawing:
        each.buildFrame()
    ui.create(Hook, lambda e: window.close() if frames else None)
    window.run()
    assert frames and frames[0] is element


def test_markdown_takes_a_str_that_has_utf8_bytes(window, ui):
    def draw(e):
        for bad in (b"bytes", 5, None):
            with pytest.raises(TypeError):
                ui.markdown(bad)
        with raises(UnicodeEncodeError, "surrogate"):
            ui.markdown("lone \ud800")
        with raises(ValueError, "embedded null character"):
            ui.markdown("a\0b \u00e9")
        window.close()
    ui.create(Hook, draw)
    window.run()


def test_image_sizes_must_be_finite(window, ui):
    tex = q.Texture()

    def draw(e):
        for size in (q.Vec2(float("nan"), 4), q.Vec2(4, float("inf"))):
            with raises(ValueError, "finite"):
                q.image(tex, size)
            with raises(ValueError, "finite"):
                q.image_button_fixed_ratio(tex, size)
        q.image_button_fixed_ratio(tex, q.Vec2(0, 0))
        window.close()
    ui.create(Hook, draw)
    window.run()


def test_plot_titles_and_flags_are_checked(window, ui):
    for title in ("", "a\0b"):
        with raises(ValueError, "non-empty text"):
            ui.create(q.Plot, title)
    for flags in (1 << 24, 1 << 26, 1 << 17, -1):
        with raises(ValueError, "public window flags"):
            ui.create(q.Plot, "t", flags)
    p = ui.create(q.Plot, "t", 0x1DFFFF)
    with raises(ValueError, "non-empty text"):
        p.title = ""
    with raises(ValueError, "public window flags"):
        p.flags = 1 << 24
    assert (p.title, p.flags) == ("t", 0x1DFFFF)
    p.title, p.flags = "##hidden", 0
    ui.create(Grab)
    window.run()


def test_non_finite_and_huge_plot_values_are_drawn(window, ui):
    p = ui.create(q.Plot, "p")
    p.annotateLastValue = True
    p.xAxisTitle, p.yAxisTitle = "time", "value"
    for name, y in (("nan", float("nan")), ("inf", float("inf")), ("-inf", -float("inf")), ("huge", 1e38),
                    ("low", -1e38)):
        p.addPoints(name, 1, 0)
        p.addPoints(name, float("inf"), y)
    p.addPoints("neg", -5, -5)
    ui.create(Grab)
    window.run()


def ink_extent(shot, columns, rows, along):
    """The first and last column (along "x") or row (along "y") of white text among `columns` x
    `rows` of a screenshot; None without any."""
    hits = [(x, y) for x in columns for y in rows if min(shot(x, y)) > 200]
    if not hits:
        return None
    coordinate = [p[0 if along == "x" else 1] for p in hits]
    return min(coordinate), max(coordinate)


def runs(values):
    """The runs of consecutive values of a sorted list."""
    out = []
    for v in values:
        if out and v == out[-1][-1] + 1:
            out[-1].append(v)
        else:
            out.append([v])
    return out


@pytest.mark.parametrize("font_size", [None, 14, 16])
def test_a_plots_y_axis_title_is_drawn_whole(window, ui, font_size):
    """The y title is the x title turned: its height is the x title's width. Laid out flat near the
    window's left edge and clipped there before it was turned, it lost its first letters: "ertices"
    or "rtices" is 7 to 14 pixels shorter."""
    if font_size:
        ui.setDefaultFont(FONT, font_size)
    plot = ui.create(q.Plot, "p")
    plot.position, plot.size = q.Vec2(0, 0), q.Vec2(W, H)
    plot.xAxisTitle = plot.yAxisTitle = "vertices"
    g = ui.create(Grab)
    window.run()
    body = range(30, H)  # below the title bar
    # The y title: the leftmost columns of text, before the gap to the tick labels.
    columns = runs([x for x in range(W // 4) if ink_extent(g.shot, [x], body, "y")])
    assert columns and 8 <= len(columns[0]) <= 16, columns
    low, high = ink_extent(g.shot, columns[0], body, "y")
    # The x title: the lowest rows of text in the middle of the plot, clear of the tick labels.
    middle = range(W // 4, W)
    rows = runs([y for y in body if ink_extent(g.shot, middle, [y], "x")])
    assert rows and 8 <= len(rows[-1]) <= 16, rows
    left, right = ink_extent(g.shot, middle, rows[-1], "x")
    assert right - left > 30
    assert abs((high - low) - (right - left)) <= 2, ((low, high), (left, right))


def test_frame_rate_display_with_extreme_tick_rates_and_position(window, ui):
    f = ui.create(q.DebugFPS)
    f.screenPosition = q.iVec2(-2**31, 2**31 - 1)

    def tick(e):
        e.n = getattr(e, "n", 0) + 1
        f.tickRate = (float("inf"), 1e30, -1e30, 0.0)[e.n % 4]
    ui.create(Hook, tick)
    ui.create(Grab, 12)
    window.run()


class Looped(q.UIElement):
    def __init__(self, manager):
        q.UIElement.__init__(self, manager)
        self.again = self.buildFrame  # a cycle through the element itself
        self.ui = manager

    def buildFrame(self):
        self.window.close()


def test_elements_holding_callables_bound_to_themselves_are_collected(context, in_tmp):
    w = open_window()
    ui = w.create(q.UIManager_)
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


# Real pointer input under Xvfb.

def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


@pytest.fixture
def x_window(xvfb, monkeypatch, in_tmp):
    """A window and its interface on the private X display, mapped before the pointer moves."""
    on_display(monkeypatch, xvfb)
    ctx = q.Context()
    w = open_window()
    ui = w.create(q.UIManager_)
    for _ in range(25):
        sdl.SDL_PumpEvents()
        time.sleep(0.02)
    yield w, ui
    del ctx


def scripted(window, script, then=None):
    """A frame body that does script[n] in frame n: ("shot", name) calls then(name), ("close",)
    closes the window, anything else goes to xdotool."""
    def step(n):
        action = script.get(n)
        if not action:
            return
        if action[0] == "shot":
            then(action[1])
        elif action[0] == "close":
            window.close()
        else:
            xdo(*action)
            time.sleep(0.05)
    return step


class PressLog(q.EventListener_):
    """Records the button presses and releases that reach the listeners, with their positions."""
    def __init__(self, manager, log):
        q.EventListener_.__init__(self, manager)
        self.log = log

    def handleEvent_(self, window, event):
        kind = struct.unpack_from("<I", bytes(event))[0]
        if kind in (DOWN, UP):
            self.log.append((kind, struct.unpack_from("<ii", bytes(event), 20)))
        return False


XDOTOOL = pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is not installed")


@XDOTOOL
def test_hover_and_click_on_an_image_button(x_window, in_tmp):
    w, ui = x_window
    tex = q.Texture(write_plain_png(in_tmp / "red.png", 8, 8, (255, 0, 0)))
    log, clicks, shots = [], [], []
    w.createAt(q.EventManager_, 0).create(PressLog, log)
    step = scripted(w, {4: ("shot", 4), 5: ("mousemove", 80, 100), 15: ("shot", 15), 16: ("mousedown", 1),
                        20: ("mouseup", 1), 30: ("mousemove", 20, 20), 35: ("mousedown", 1), 38: ("mouseup", 1),
                        45: ("close",)},
                    then=lambda name: shots.append(read_pixels(W, H)(70, 89)))  # in the frame padding

    def frame(e):
        e.n = getattr(e, "n", 0) + 1
        if q.image_button(tex, q.Vec2(40, 40)):
            clicks.append(e.n)
        step(e.n)
    ui.create(Hook, frame)
    w.run()
    # Hovered, the button's frame takes the hovered colour.
    assert shots[0] != shots[1], shots
    assert len(clicks) == 1 and 16 < clicks[0] < 30, clicks
    # Over the interface's window the press went to Dear ImGui; outside it, to the listeners.
    assert [k for k, _ in log] == [DOWN, UP], log
    assert log[0][1] == (20, 20), log


@XDOTOOL
def test_image_buttons_of_one_texture_each_answer_their_own_clicks(x_window, in_tmp):
    # Dear ImGui named every button of a texture alike: the second one, here of the texture's
    # other half, never reported a click, and a press on it went to the first.
    w, ui = x_window
    w.createAt(q.EventManager_, 0)  # feeds the pointer to Dear ImGui
    tex = q.Texture(write_plain_png(in_tmp / "red.png", 8, 8, (255, 0, 0)))
    clicks = []
    # The buttons, one under the other, span y 87 to 123, 127 to 163 and 167 to 203.
    step = scripted(w, {5: ("mousemove", 85, 145), 10: ("click", 1), 20: ("mousemove", 85, 105),
                        25: ("click", 1), 35: ("mousemove", 85, 185), 40: ("click", 1), 50: ("close",)})

    def frame(e):
        e.n = getattr(e, "n", 0) + 1
        for name, pressed in (("first", q.image_button(tex, q.Vec2(30, 30), uv1=q.Vec2(0.5, 1))),
                              ("second", q.image_button(tex, q.Vec2(30, 30), uv0=q.Vec2(0.5, 0))),
                              ("fitted", q.image_button_fixed_ratio(tex, q.Vec2(30, 30)))):
            if pressed:
                clicks.append(name)
        step(e.n)
    ui.create(Hook, frame)
    w.run()
    assert clicks == ["second", "first", "fitted"], clicks


@XDOTOOL
def test_a_hovered_link_stays_hovered_while_the_same_str_is_drawn(x_window):
    # The link wraps; the pointer rests on its second row. The first row, drawn before the hovered
    # piece, shows hovered only when the renderer knows the link again from the frame before, by
    # the address of its text: so with the same str object, but not with an equal new one.
    w, ui = x_window
    w.createAt(q.EventManager_, 0)  # feeds the pointer to Dear ImGui
    same = "[" + "word " * 40 + "end](u)"
    fresh = []
    link = (66, 150, 250)
    shots = {}

    def hovered_colour_in_first_row(name):
        shot = read_pixels(W, H)
        shots[name] = sum(shot(x, y) == link for y in range(85, 103) for x in range(60, W))
    step = scripted(w, {5: ("mousemove", 100, 110), 25: ("shot", "same"), 45: ("shot", "fresh"),
                        46: ("mousemove", 10, 10), 60: ("shot", "away"), 61: ("close",)},
                    then=hovered_colour_in_first_row)

    def frame(e):
        e.n = getattr(e, "n", 0) + 1
        step(e.n)
        if 25 < e.n <= 45:
            fresh.append("".join(["[", "word " * 40, "end](u)"]))  # equal text, another buffer
            ui.markdown(fresh[-1])
        else:
            ui.markdown(same)
    ui.create(Hook, frame)
    w.run()
    # The underline of the first row adds a long run of the hovered colour to its glyphs.
    assert shots["same"] > shots["away"] + 100, shots
    assert abs(shots["fresh"] - shots["away"]) < 20, shots


class MouseLog(q.EventListener_):
    """Records the presses, releases and gestures that reach the listeners, with the frame and
    the position of each."""
    KINDS = {DOWN: "DOWN", UP: "UP", q.EVENT_CLICK: "CLICK", q.EVENT_DRAG_BEGIN: "DRAG_BEGIN",
             q.EVENT_DRAG_END: "DRAG_END"}

    def __init__(self, manager, frames):
        q.EventListener_.__init__(self, manager)
        self.frames, self.log = frames, []

    def handleEvent_(self, window, event):
        kind = self.KINDS.get(struct.unpack_from("<I", bytes(event))[0])
        if kind:
            self.log.append((self.frames[0], kind, struct.unpack_from("<ii", bytes(event), 20)))
        return False


@XDOTOOL
def test_the_mouse_is_the_interfaces_where_its_windows_were_at_the_event(x_window):
    """Moving off a window and pressing, in one go: the press reaches the game, though the
    interface's last frame still saw the mouse on its window. Moving onto it and pressing, in one
    go, it does not. A press on the window keeps the drag that follows, wherever it goes."""
    w, ui = x_window
    plot = ui.create(q.Plot, "panel")
    plot.position, plot.size = q.Vec2(20, 20), q.Vec2(120, 100)  # the window is 20..140 x 20..120
    frames = [0]
    log = w.createAt(q.EventManager_, 0).create(MouseLog, frames).log
    on, off, further = (80, 70), (250, 180), (290, 200)
    step = scripted(w, {
        5: ("mousemove", *on),
        15: ("mousemove", *off, "click", 1),                 # off, and a click, in one go
        25: ("mousemove", *on),
        35: ("mousemove", *off, "mousedown", 1),             # off, and a press, in one go
        40: ("mousemove", *further), 45: ("mouseup", 1),     # its drag
        55: ("mousemove", *on, "click", 1),                  # onto it, and a click, in one go
        65: ("mousedown", 1), 70: ("mousemove", *off), 75: ("mouseup", 1),  # a drag from the window
        80: ("mousemove", *off, "mousemove", *on, "mousemove", *off, "click", 1),  # across it and off
        90: ("close",)})

    def frame(e):
        frames[0] += 1
        step(frames[0])
    ui.create(Hook, frame)
    w.run()
    # Each action's events reach the listeners before the frame counter moves on.
    assert [(kind, pos) for n, kind, pos in log if 15 <= n < 25] == [
        ("DOWN", off), ("UP", off), ("CLICK", off)], log
    assert [(kind, pos) for n, kind, pos in log if 35 <= n < 50] == [
        ("DOWN", off), ("DRAG_BEGIN", further), ("UP", further), ("DRAG_END", further)], log
    assert [entry for entry in log if 55 <= entry[0] < 80] == [], log
    assert [(kind, pos) for n, kind, pos in log if 80 <= n] == [("DOWN", off), ("UP", off), ("CLICK", off)], log


def test_a_very_long_plot_title_draws_cut(window, ui):
    # The address-space limit under which such a title overran the title bar's vertex buffer.
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        resource.setrlimit(resource.RLIMIT_AS, (4_000_000_000, 4_000_000_000))
    title = "x" * 50_000_000 + "\u00e9"
    plots = [ui.create(q.Plot, title) for _ in range(2)]
    for plot, y in zip(plots, (10, 120)):
        plot.position, plot.size = q.Vec2(10, y), q.Vec2(300, 100)
    g = ui.create(Grab)
    window.run()
    assert plots[0].title == title
    # Each of the two, one title and two windows, shows its title bar's text.
    for y in (10, 120):
        assert any(min(g.shot(x, y + r)) > 200 for x in range(15, 300) for r in range(3, 17)), y
