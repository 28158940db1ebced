"""Heightmap and HeightmapSelector through Python: construction, lists, queries, errors, the frame rebuild."""
import contextlib
import math
import re
import shutil
import subprocess

import numpy as np
import pytest

import quarnengine as q
from png_writer import write_png

NO_CONTEXT = "^" + re.escape("Trying to access OpenGL functions without having a valid gl context. "
                             "Please create a Window.") + "$"

pytestmark = pytest.mark.forked


def rgba(colors):
    return [(k.r, k.g, k.b, k.a) for k in colors]


def test_new_map_defaults(window):
    h = window.create(q.Heightmap, q.iVec2(4, 3))
    assert isinstance(h, q.Heightmap) and isinstance(h, q.Component)
    assert h.getNbVertices() == q.iVec2(5, 4) and h.getNbCells() == q.iVec2(4, 3)
    assert h.maxCoord == q.Vec2(4.0, 3.0)
    assert h.getHeights() == [0.0] * 20
    assert rgba(h.getColors()) == [(64, 135, 45, 255)] * 20
    assert h.getTextureIDs() == [-1] * 12 and h.getNavigation() == [True] * 12
    assert (h.wireframe, h.noNormalInShader, h.smoothNormals, h.smoothColors) == (False, False, True, False)
    assert h.originOffset == q.Vec3(0, 0, 0)


def test_lists_are_x_major(window):
    # Vertex (x, y) at x * nbVertices.y + y, in both directions.
    g = q.Heightmap(window, q.iVec2(2, 1), [0, 1, 2, 3, 4, 5])
    assert g.getHeight(q.Vec2(1.0, 0.5)) == 2.5
    g.setHeight(q.iVec2(2, 1), 9.5)
    assert g.getHeights()[5] == 9.5
    t = q.Heightmap(window, q.iVec2(2, 2), [0.0] * 9, [7, 8, 9, 10])
    assert t.getTextureID(q.Vec2(1.5, 0.5)) == 9


def test_queries_and_their_outside_values(window):
    h = q.Heightmap(window, q.iVec2(1, 1), [0, 2, 4, 6])
    nan = float("nan")
    points = [(0.5, 0.5), (0.0, 0.5), (0.75, 0.0), (1.0, 0.5), (nan, 0.2)]
    assert [h.getHeight(q.Vec2(*p)) for p in points] == [3, 1, 3, 0, 0]
    assert h.getTextureID(q.Vec2(5, 5)) == 0 and h.getTextureID(q.Vec2(0.5, 0.5)) == -1
    assert h.getIsNavigable(q.Vec2(nan, 0)) is False
    assert rgba([h.getColor(q.Vec2(-1, 0))]) == [(0, 0, 0, 0)]
    assert h.getCellNormal(q.Vec2(nan, nan)) == q.Vec3(0, 0, 1)
    assert h.getVertexNormal(q.iVec2(2, 0)) == q.Vec3(0, 0, 1)
    assert h.isOutsideBounds(q.Vec2(1, 0)) and not h.isOutsideBounds(q.Vec2(0, 0))
    assert h.getTexture(0) is None and h.getTexture(q.Vec2(9, 9)) is None


def test_vector_results_are_copies(window):
    h = q.Heightmap(window, q.iVec2(1, 1))
    m = h.maxCoord
    m.x = 50
    o = h.originOffset
    o.z = 3
    assert h.maxCoord == q.Vec2(1, 1) and h.originOffset == q.Vec3(0, 0, 0)
    h.originOffset = q.Vec3(1, 2, 3)
    assert h.originOffset == q.Vec3(1, 2, 3)


def test_setters_in_range_and_ignored_outside(window):
    h = q.Heightmap(window, q.iVec2(2, 2))
    h.setTextureID(q.iVec2(1, 1), 4)
    h.setTextureID(q.iVec2(2, 2), 5)
    h.setIsNavigable(q.iVec2(0, 1), False)
    h.setIsNavigable(q.iVec2(-1, 0), False)
    h.setColor(q.iVec2(2, 2), q.Color(1, 2, 3))
    h.setColor(q.iVec2(3, 0), q.Color(1, 2, 3))
    h.setHeight(q.iVec2(0, 3), 1.0)
    assert h.getTextureIDs() == [-1, -1, -1, 4]
    assert h.getNavigation() == [True, False, True, True]
    assert rgba(h.getColors())[8][:3] == (1, 2, 3)
    assert h.getHeights() == [0.0] * 9


def test_list_setters(window):
    h = q.Heightmap(window, q.iVec2(2, 2))
    h.setColors([q.Color(i, 0, 0) for i in range(9)])
    assert [k.r for k in h.getColors()] == list(range(9))
    h.setNavigation([False] * 4)
    assert h.getNavigation() == [False] * 4
    h.setTextureIDs([0, 1, 2, 3])
    assert h.getTextureIDs() == [0, 1, 2, 3]


WRONG_LENGTHS = [
    (lambda w, h, s: h.setNavigation([True] * 101), 100),
    (lambda w, h, s: h.setHeights([1.0] * 120), 121),
    (lambda w, h, s: h.setColors([q.Color()] * 122), 121),
    (lambda w, h, s: h.setTextureIDs([]), 100),
    (lambda w, h, s: q.Heightmap(w, q.iVec2(10, 10), [0.0] * 120), 121),
    (lambda w, h, s: q.Heightmap(w, q.iVec2(10, 10), [0.0] * 121, [0] * 99), 100),
    (lambda w, h, s: s.setHeights([0.0] * 3), 4),
]


def test_lists_of_the_wrong_length_are_refused(window):
    for call, expected in WRONG_LENGTHS:
        h = q.Heightmap(window, q.iVec2(10, 10))
        s = q.HeightmapSelector(window, h)

        def state():
            return h.getHeights(), [k.r for k in h.getColors()], h.getTextureIDs(), h.getNavigation(), s.getHeights()

        before = state()
        with pytest.raises(IndexError, match=f"^Wrong size of argument, expected size {expected}$"):
            call(window, h, s)
        assert state() == before


def flat_only(call, cells, got):
    nx, ny = cells
    return ("^" + re.escape(f"{call} takes the heights as one flat sequence of ({nx} + 1) x ({ny} + 1) = "
                            f"{(nx + 1) * (ny + 1)} floats, vertex (x, y) at index x * {ny + 1} + y; got {got}: "
                            "for an array indexed [x, y] pass heights.ravel()") + "$")


NESTED_HEIGHTS = [
    pytest.param(lambda w, h, s, v: h.setHeights(v), "Heightmap.setHeights", (4, 3), id="setHeights"),
    pytest.param(lambda w, h, s, v: q.Heightmap(w, q.iVec2(4, 3), v), "Heightmap()", (4, 3), id="constructor"),
    pytest.param(lambda w, h, s, v: q.Heightmap(w, q.iVec2(4, 3), v, [0] * 12), "Heightmap()", (4, 3),
                 id="constructor with ids"),
    pytest.param(lambda w, h, s, v: s.setHeights(v), "HeightmapSelector.setHeights", (2, 1), id="brush"),
]


@pytest.mark.parametrize("call, name, cells", NESTED_HEIGHTS)
def test_heights_in_rows_are_refused_with_the_layout_wanted(window, call, name, cells):
    h = window.create(q.Heightmap, q.iVec2(4, 3), [float(i) for i in range(20)])
    s = q.HeightmapSelector(window, h, q.iVec2(2, 1))
    s.autoUpdatePointedPos = False
    grid = np.arange(float((cells[0] + 1) * (cells[1] + 1))).reshape(cells[0] + 1, cells[1] + 1)
    for nested, got in [(grid, f"an array of shape {grid.shape}"), (grid.tolist(), "a sequence of sequences"),
                        (grid.astype(np.float32), f"an array of shape {grid.shape}")]:
        with pytest.raises(TypeError, match=flat_only(name, cells, got)):
            call(window, h, s, nested)
    assert h.getHeights() == [float(i) for i in range(20)]
    # What the message says to do works, in the order it names.
    call(window, h, s, grid.ravel())
    if name == "Heightmap.setHeights":
        assert h.getHeights() == grid.ravel().tolist()
        assert h.getHeight(q.Vec2(2, 1)) == grid[2, 1] == 2 * 4 + 1


def test_other_height_arguments_keep_the_generic_refusal(window):
    h = window.create(q.Heightmap, q.iVec2(1, 1))
    for wrong in ["abcd", [1.0, "x", 2.0, 3.0], np.array(["a"] * 4), None, np.full(4, 2 + 5j),
                  np.full(4, 2 + 5j, dtype=np.complex64), [1.0, 2.0, 3.0, 2j]]:
        with pytest.raises(TypeError, match="incompatible function arguments"):
            h.setHeights(wrong)


NOT_FINITE = [
    pytest.param(lambda w, h, s: h.setHeight(q.iVec2(2, 3), math.nan), "the height for vertex (2, 3) is nan",
                 id="setHeight nan"),
    pytest.param(lambda w, h, s: h.setHeight(q.iVec2(20, 0), -math.inf), "the height for vertex (20, 0) is -inf",
                 id="setHeight outside"),
    # Beyond the largest float: infinite once stored.
    pytest.param(lambda w, h, s: h.setHeight(q.iVec2(0, 0), 1e39), "the height for vertex (0, 0) is inf",
                 id="setHeight too large"),
    pytest.param(lambda w, h, s: h.setHeights([0.0] * 7 + [math.inf] + [0.0] * 113), "the height at index 7 is inf",
                 id="setHeights"),
    pytest.param(lambda w, h, s: q.Heightmap(w, q.iVec2(10, 10), [math.nan] * 121), "the height at index 0 is nan",
                 id="constructor"),
    pytest.param(lambda w, h, s: q.Heightmap(w, q.iVec2(10, 10), [0.0] * 120 + [math.nan], [0] * 100),
                 "the height at index 120 is nan", id="constructor with ids"),
    pytest.param(lambda w, h, s: s.setHeights([1.0, 2.0, math.nan, 4.0]), "the height at index 2 is nan",
                 id="selector setHeights"),
]


@pytest.mark.parametrize("call, text", NOT_FINITE)
def test_heights_that_are_not_finite_are_refused(window, call, text):
    # Before, a NaN or infinite height cut a hole in the drawn terrain, hid the units on its cells
    # and let picking see through it.
    h = window.create(q.Heightmap, q.iVec2(10, 10), [float(i) for i in range(121)])
    s = q.HeightmapSelector(window, h)
    s.pointedPos = q.Vec2(4, 4)
    before = h.getHeights()
    with pytest.raises(ValueError, match="^" + re.escape("Heights must be finite numbers: " + text) + "$"):
        call(window, h, s)
    assert h.getHeights() == before


def test_bad_sizes_are_refused(window):
    for cells in [(-1, -1), (-3, 4), (4, -1)]:
        with pytest.raises(ValueError, match="cell counts"):
            q.Heightmap(window, q.iVec2(*cells))
    h = q.Heightmap(window, q.iVec2(3, 3))
    for size in [q.iVec2(-1, 2), q.iVec4(0, 0, 2, -2)]:
        with pytest.raises(ValueError):
            h.resize(size)
    assert h.getNbCells() == q.iVec2(3, 3)
    with pytest.raises(ValueError):
        q.HeightmapSelector(window, h, q.iVec2(-1, 1))
    s = q.HeightmapSelector(window, h, q.iVec2(2, 2))
    with contextlib.suppress(ValueError):
        s.size = q.iVec2(0, -4)
    assert s.size == q.iVec2(2, 2)


@pytest.mark.parametrize("size, text", [
    ((-3, 2), "HeightmapSelector size must be between 0 and 2147483646 cells on each side, got (-3, 2)"),
    ((2, -1), "HeightmapSelector size must be between 0 and 2147483646 cells on each side, got (2, -1)"),
    ((2**31 - 1, 1), "HeightmapSelector size must be between 0 and 2147483646 cells on each side, got "
                     "(2147483647, 1)"),
    ((100000, 100000), "A HeightmapSelector size of (100000, 100000) cells has more than 268435456 vertices"),
])
def test_a_bad_brush_size_names_the_brush(window, size, text):
    h = window.create(q.Heightmap, q.iVec2(4, 4))
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        window.create(q.HeightmapSelector, h, q.iVec2(*size))
    s = window.create(q.HeightmapSelector, h, q.iVec2(2, 2))
    s.pointedPos = q.Vec2(2, 2)
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        s.size = q.iVec2(*size)
    assert s.size == q.iVec2(2, 2) and s.pointedPos == q.Vec2(2, 2) and len(s.getHeights()) == 9


def test_none_for_a_window_or_terrain_is_refused(window):
    for make in [lambda: q.Heightmap(None, q.iVec2(2, 2)), lambda: q.HeightmapSelector(window, None)]:
        with pytest.raises(ValueError, match="None"):
            make()


def test_an_empty_map_has_one_vertex(window):
    empty = q.Heightmap(window, q.iVec2(0, 0))
    assert empty.getHeights() == [0.0] and empty.getTextureIDs() == []


def test_resize_overloads(window):
    h = q.Heightmap(window, q.iVec2(10, 10), [float(i) for i in range(121)])
    h.resize(q.iVec4(2, 1, 3, 3))
    assert h.getNbCells() == q.iVec2(3, 3)
    assert h.getHeights()[0] == 2 * 11 + 1
    h.resize(q.iVec2(5, 5))
    assert h.getNbVertices() == q.iVec2(6, 6) and h.getHeights()[1] == 24 and h.getHeights()[-1] == 0


def test_edits_are_rebuilt_at_the_next_frame(window):
    h = window.create(q.Heightmap, q.iVec2(4, 4))
    h.smoothNormals = True
    h.setHeight(q.iVec2(2, 2), 3.0)
    assert h.getVertexNormal(q.iVec2(2, 2)) == q.Vec3(0, 0, 1)  # nothing rebuilt yet
    assert h.getCellNormal(q.Vec2(1.5, 1.5)) == q.Vec3(0, 0, 1)
    window.run(1)
    assert h.getVertexNormal(q.iVec2(1, 2)) != q.Vec3(0, 0, 1)
    n = h.getCellNormal(q.Vec2(1.5, 1.5))
    assert n.x == pytest.approx(-3 / math.sqrt(11) / math.sqrt(2), abs=1e-6)


def test_textures_are_loaded_once_per_path(window, tmp_path, monkeypatch):
    write_png(tmp_path / "grass.png", 2, 2, 2, [bytes([10, 200, 30] * 2)] * 2)
    monkeypatch.chdir(tmp_path)
    h = q.Heightmap(window, q.iVec2(2, 2))
    assert h.loadTexture("grass.png") == 0
    assert h.loadTexture("grass.png") == 0
    assert h.loadTexture("./grass.png") == 1
    t = h.getTexture(0)
    assert isinstance(t, q.Texture) and t.filePath == "grass.png"
    assert h.getTexture(q.Vec2(-4, 0)).filePath == "grass.png"  # outside counts as id 0
    assert h.getTexture(2) is None and h.getTexture(-1) is None
    with pytest.raises(RuntimeError):
        h.loadTexture("missing.png")
    assert h.getTexture(2) is None
    h.setTextureID(q.iVec2(1, 0), 1)
    assert h.getTexture(q.Vec2(1.5, 0.5)).filePath == "./grass.png"
    del h
    assert t.filePath == "grass.png"  # Python's texture lives on


def test_no_context_after_the_run(window):
    window.run(0)
    with pytest.raises(RuntimeError, match=NO_CONTEXT):
        q.Heightmap(window, q.iVec2(2, 2))


@pytest.fixture
def brush(window):
    """A 3 x 3 brush over a 10 x 10 terrain whose heights count its vertices, held at (3, 2)."""
    h = window.create(q.Heightmap, q.iVec2(10, 10), [float(i) for i in range(121)])
    s = window.create(q.HeightmapSelector, h, q.iVec2(3, 3))
    assert s.autoUpdatePointedPos is True and s.size == q.iVec2(3, 3)
    s.autoUpdatePointedPos = False
    s.pointedPos = q.Vec2(3.7, 2.2)
    return h, s


def test_selector_defaults_and_pointed_vertex(brush):
    h, s = brush
    assert rgba([s.color]) == [(0, 0, 0, 0x50)]
    assert s.pointedPos == q.Vec2(3, 2)
    p = s.pointedPos
    p.x = 9
    assert s.pointedPos == q.Vec2(3, 2)


def test_selector_heights_and_painting(brush):
    h, s = brush
    heights = s.getHeights()
    assert len(heights) == 16
    assert heights[0] == 2 * 11 + 1  # patch vertex (0, 0) over terrain vertex (2, 1)
    s.setHeights([v + 100 for v in heights])
    assert h.getHeights()[2 * 11 + 1] == 123
    s.setPointedColor(q.Color(1, 2, 3))
    painted = [i for i, k in enumerate(h.getColors()) if (k.r, k.g, k.b) == (1, 2, 3)]
    assert painted == [x * 11 + y for x in range(2, 5) for y in range(1, 4)]


@pytest.mark.parametrize("size", [0, 1, 2, 3, 4, 5])
def test_a_brush_covers_the_cells_from_p_minus_half_its_size(window, size):
    # On each axis the cells p - s // 2 to p - s // 2 + s - 1; the heights reach one vertex further.
    h = window.create(q.Heightmap, q.iVec2(12, 12))
    s = q.HeightmapSelector(window, h, q.iVec2(size, size))
    s.autoUpdatePointedPos = False
    s.pointedPos = q.Vec2(6.5, 6.5)
    s.setPointedColor(q.Color(1, 2, 3))
    s.setHeights([1.0] * (size + 1) ** 2)
    first = 6 - size // 2
    painted = [i for i, k in enumerate(h.getColors()) if (k.r, k.g, k.b) == (1, 2, 3)]
    assert painted == [x * 13 + y for x in range(first, first + size) for y in range(first, first + size)]
    raised = [i for i, v in enumerate(h.getHeights()) if v == 1.0]
    assert raised == [x * 13 + y for x in range(first, first + size + 1) for y in range(first, first + size + 1)]


def test_selector_colour_resets_with_a_new_size(window, brush):
    h, s = brush
    s.color = q.Color(9, 9, 9, 9)
    s.size = q.iVec2(3, 3)
    assert s.color.r == 9
    s.size = q.iVec2(1, 1)
    assert (s.color.r, s.color.a) == (0, 0x50) and s.pointedPos == q.Vec2(3, 2)
    window.run(1)
    assert s.pointedPos == q.Vec2(3, 2)  # not following the mouse


@pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is not installed")
def test_selector_follows_the_real_mouse(x11, context):
    # No window manager under Xvfb: the window sits at (0, 0) and the pointer is moved over it.
    # The camera looks straight down at (5, 5) from 10 above; pixel (160, 60) of a 200 x 200
    # window then shows the ground at about (7.5, 6.7).
    w = q.Window_(q.iVec4(0, 0, 200, 200))
    w.create(q.EventManager_)
    h = w.create(q.Heightmap, q.iVec2(10, 10))
    s = w.create(q.HeightmapSelector, h)
    cam = w.camera
    cam.targetPosition = q.Vec3(5, 5, 10)
    cam.targetDirection = q.Vec3(0, 0, -1)
    cam.targetUpVector = q.Vec3(0, 1, 0)
    subprocess.run(["xdotool", "mousemove", "160", "60"], check=True)
    w.run(12)
    assert s.pointedPos == q.Vec2(7, 6)
