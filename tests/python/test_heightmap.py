"""Heightmap and HeightmapSelector through Python: construction, lists, queries, errors, the frame rebuild."""
import textwrap

import pytest

PRELUDE = """
import math, quarnengine as q
c = q.Context()
w = q.Window_(q.iVec2(64, 64))
"""

NO_CONTEXT = "Trying to access OpenGL functions without having a valid gl context. Please create a Window."


def run(isolated, code, **kw):
    return isolated(PRELUDE + textwrap.dedent(code), **kw).check()


def test_new_map_defaults_and_x_major_lists(isolated):
    run(isolated, """
        h = w.create(q.Heightmap, q.iVec2(4, 3))
        assert isinstance(h, q.Heightmap) and isinstance(h, q.Component)
        assert h.getNbVertices() == q.iVec2(5, 4) and h.getNbCells() == q.iVec2(4, 3)
        assert h.maxCoord == q.Vec2(4.0, 3.0)
        assert h.getHeights() == [0.0] * 20
        assert [(k.r, k.g, k.b, k.a) for k in h.getColors()] == [(64, 135, 45, 255)] * 20
        assert h.getTextureIDs() == [-1] * 12 and h.getNavigation() == [True] * 12
        assert (h.wireframe, h.noNormalInShader, h.smoothNormals, h.smoothColors) == (False, False, True, False)
        assert h.originOffset == q.Vec3(0, 0, 0)

        # Vertex (x, y) at x * nbVertices.y + y, in both directions.
        g = q.Heightmap(w, q.iVec2(2, 1), [0, 1, 2, 3, 4, 5])
        assert g.getHeight(q.Vec2(1.0, 0.5)) == 2.5
        g.setHeight(q.iVec2(2, 1), 9.5)
        assert g.getHeights()[5] == 9.5
        t = q.Heightmap(w, q.iVec2(2, 2), [0.0] * 9, [7, 8, 9, 10])
        assert t.getTextureID(q.Vec2(1.5, 0.5)) == 9
    """)


def test_queries_and_their_outside_values(isolated):
    run(isolated, """
        h = q.Heightmap(w, q.iVec2(1, 1), [0, 2, 4, 6])
        nan = float("nan")
        assert [h.getHeight(q.Vec2(*p)) for p in [(0.5, 0.5), (0.0, 0.5), (0.75, 0.0), (1.0, 0.5), (nan, 0.2)]] == [3, 1, 3, 0, 0]
        assert h.getTextureID(q.Vec2(5, 5)) == 0 and h.getTextureID(q.Vec2(0.5, 0.5)) == -1
        assert h.getIsNavigable(q.Vec2(nan, 0)) is False
        k = h.getColor(q.Vec2(-1, 0))
        assert (k.r, k.g, k.b, k.a) == (0, 0, 0, 0)
        assert h.getCellNormal(q.Vec2(nan, nan)) == q.Vec3(0, 0, 1)
        assert h.getVertexNormal(q.iVec2(2, 0)) == q.Vec3(0, 0, 1)
        assert h.isOutsideBounds(q.Vec2(1, 0)) and not h.isOutsideBounds(q.Vec2(0, 0))
        assert h.getTexture(0) is None and h.getTexture(q.Vec2(9, 9)) is None

        # Results are copies.
        m = h.maxCoord
        m.x = 50
        o = h.originOffset
        o.z = 3
        assert h.maxCoord == q.Vec2(1, 1) and h.originOffset == q.Vec3(0, 0, 0)
        h.originOffset = q.Vec3(1, 2, 3)
        assert h.originOffset == q.Vec3(1, 2, 3)
    """)


def test_setters_in_range_and_ignored_outside(isolated):
    run(isolated, """
        h = q.Heightmap(w, q.iVec2(2, 2))
        h.setTextureID(q.iVec2(1, 1), 4)
        h.setTextureID(q.iVec2(2, 2), 5)
        h.setIsNavigable(q.iVec2(0, 1), False)
        h.setIsNavigable(q.iVec2(-1, 0), False)
        h.setColor(q.iVec2(2, 2), q.Color(1, 2, 3))
        h.setColor(q.iVec2(3, 0), q.Color(1, 2, 3))
        h.setHeight(q.iVec2(0, 3), 1.0)
        assert h.getTextureIDs() == [-1, -1, -1, 4]
        assert h.getNavigation() == [True, False, True, True]
        assert [(k.r, k.g, k.b) for k in h.getColors()][8] == (1, 2, 3)
        assert h.getHeights() == [0.0] * 9

        h.setColors([q.Color(i, 0, 0) for i in range(9)])
        assert [k.r for k in h.getColors()] == list(range(9))
        h.setNavigation([False] * 4)
        assert h.getNavigation() == [False] * 4
        h.setTextureIDs([0, 1, 2, 3])
        assert h.getTextureIDs() == [0, 1, 2, 3]
    """)


@pytest.mark.parametrize("call, expected", [
    ("h.setNavigation([True] * 101)", 100),
    ("h.setHeights([1.0] * 120)", 121),
    ("h.setColors([q.Color()] * 122)", 121),
    ("h.setTextureIDs([])", 100),
    ("q.Heightmap(w, q.iVec2(10, 10), [0.0] * 120)", 121),
    ("q.Heightmap(w, q.iVec2(10, 10), [0.0] * 121, [0] * 99)", 100),
    ("s.setHeights([0.0] * 3)", 4),
])
def test_lists_of_the_wrong_length_are_refused(isolated, call, expected):
    run(isolated, f"""
        h = q.Heightmap(w, q.iVec2(10, 10))
        s = q.HeightmapSelector(w, h)
        before = (h.getHeights(), [k.r for k in h.getColors()], h.getTextureIDs(), h.getNavigation(), s.getHeights())
        try:
            {call}
        except IndexError as e:
            assert str(e) == "Wrong size of argument, expected size {expected}", str(e)
        else:
            raise AssertionError("accepted")
        assert before == (h.getHeights(), [k.r for k in h.getColors()], h.getTextureIDs(), h.getNavigation(), s.getHeights())
    """)


def test_bad_sizes_windows_and_terrains(isolated):
    run(isolated, """
        for n in [(-1, -1), (-3, 4), (4, -1)]:
            try:
                q.Heightmap(w, q.iVec2(*n))
            except ValueError as e:
                assert "cell counts" in str(e), str(e)
            else:
                raise AssertionError(n)
        h = q.Heightmap(w, q.iVec2(3, 3))
        for r in [q.iVec2(-1, 2), q.iVec4(0, 0, 2, -2)]:
            try:
                h.resize(r)
            except ValueError:
                pass
            else:
                raise AssertionError(r)
        assert h.getNbCells() == q.iVec2(3, 3)
        empty = q.Heightmap(w, q.iVec2(0, 0))
        assert empty.getHeights() == [0.0] and empty.getTextureIDs() == []

        for make in [lambda: q.Heightmap(None, q.iVec2(2, 2)), lambda: q.HeightmapSelector(w, None)]:
            try:
                make()
            except ValueError as e:
                assert "None" in str(e)
            else:
                raise AssertionError("accepted None")
        try:
            q.HeightmapSelector(w, h, q.iVec2(-1, 1))
        except ValueError:
            pass
        else:
            raise AssertionError("negative brush")
        s = q.HeightmapSelector(w, h, q.iVec2(2, 2))
        try:
            s.size = q.iVec2(0, -4)
        except ValueError:
            pass
        assert s.size == q.iVec2(2, 2)
    """)


def test_resize_overloads(isolated):
    run(isolated, """
        h = q.Heightmap(w, q.iVec2(10, 10), [float(i) for i in range(121)])
        h.resize(q.iVec4(2, 1, 3, 3))
        assert h.getNbCells() == q.iVec2(3, 3)
        assert h.getHeights()[0] == 2 * 11 + 1
        h.resize(q.iVec2(5, 5))
        assert h.getNbVertices() == q.iVec2(6, 6) and h.getHeights()[1] == 24 and h.getHeights()[-1] == 0
    """)


def test_edits_are_rebuilt_at_the_next_frame(isolated):
    run(isolated, """
        h = w.create(q.Heightmap, q.iVec2(4, 4))
        h.smoothNormals = True
        h.setHeight(q.iVec2(2, 2), 3.0)
        assert h.getVertexNormal(q.iVec2(2, 2)) == q.Vec3(0, 0, 1)  # nothing rebuilt yet
        assert h.getCellNormal(q.Vec2(1.5, 1.5)) == q.Vec3(0, 0, 1)
        w.run(1)
        assert h.getVertexNormal(q.iVec2(1, 2)) != q.Vec3(0, 0, 1)
        n = h.getCellNormal(q.Vec2(1.5, 1.5))
        assert abs(n.x - (-3 / math.sqrt(11) / math.sqrt(2))) < 1e-6, n
    """)


def test_textures_are_loaded_once_per_path(isolated, tmp_path):
    # A 2 x 2 RGB PNG written by hand: signature, IHDR, one stored-deflate IDAT, IEND.
    import struct
    import zlib
    raw = b"".join(b"\x00" + bytes([10, 200, 30] * 2) for _ in range(2))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    (tmp_path / "grass.png").write_bytes(png)
    run(isolated, f"""
        import os
        os.chdir({str(tmp_path)!r})
        h = q.Heightmap(w, q.iVec2(2, 2))
        assert h.loadTexture("grass.png") == 0
        assert h.loadTexture("grass.png") == 0
        assert h.loadTexture("./grass.png") == 1
        t = h.getTexture(0)
        assert isinstance(t, q.Texture) and t.filePath == "grass.png"
        assert h.getTexture(q.Vec2(-4, 0)).filePath == "grass.png"  # outside counts as id 0
        assert h.getTexture(2) is None and h.getTexture(-1) is None
        try:
            h.loadTexture("missing.png")
        except RuntimeError:
            pass
        else:
            raise AssertionError("loaded a missing file")
        assert h.getTexture(2) is None
        h.setTextureID(q.iVec2(1, 0), 1)
        assert h.getTexture(q.Vec2(1.5, 0.5)).filePath == "./grass.png"
        del h
        assert t.filePath == "grass.png"  # Python's texture lives on
    """)


def test_no_context_after_the_run(isolated):
    run(isolated, """
        w.run(0)
        try:
            q.Heightmap(w, q.iVec2(2, 2))
        except RuntimeError as e:
            assert str(e) == %r, str(e)
        else:
            raise AssertionError("made without a context")
    """ % NO_CONTEXT)


def test_selector_brush(isolated):
    run(isolated, """
        h = w.create(q.Heightmap, q.iVec2(10, 10), [float(i) for i in range(121)])
        s = w.create(q.HeightmapSelector, h, q.iVec2(3, 3))
        assert s.autoUpdatePointedPos is True and s.size == q.iVec2(3, 3)
        k = s.color
        assert (k.r, k.g, k.b, k.a) == (0, 0, 0, 0x50)
        s.autoUpdatePointedPos = False
        s.pointedPos = q.Vec2(3.7, 2.2)
        assert s.pointedPos == q.Vec2(3, 2)
        p = s.pointedPos
        p.x = 9
        assert s.pointedPos == q.Vec2(3, 2)

        heights = s.getHeights()
        assert len(heights) == 16
        assert heights[0] == 2 * 11 + 1  # patch vertex (0, 0) over terrain vertex (2, 1)
        s.setHeights([v + 100 for v in heights])
        assert h.getHeights()[2 * 11 + 1] == 123
        s.setPointedColor(q.Color(1, 2, 3))
        painted = [i for i, k in enumerate(h.getColors()) if (k.r, k.g, k.b) == (1, 2, 3)]
        assert painted == [x * 11 + y for x in range(2, 5) for y in range(1, 4)], painted

        s.color = q.Color(9, 9, 9, 9)
        s.size = q.iVec2(3, 3)
        assert s.color.r == 9
        s.size = q.iVec2(1, 1)
        assert (s.color.r, s.color.a) == (0, 0x50) and s.pointedPos == q.Vec2(3, 2)
        w.run(1)
        assert s.pointedPos == q.Vec2(3, 2)  # not following the mouse
    """)


def test_selector_follows_the_real_mouse(isolated, xvfb):
    # No window manager under Xvfb: the window sits at (0, 0) and the pointer is moved over it.
    # The camera looks straight down at (5, 5) from 10 above; pixel (160, 60) of a 200 x 200
    # window then shows the ground at about (7.5, 6.7).
    isolated("""
        import subprocess, quarnengine as q
        c = q.Context()
        w2 = q.Window_(q.iVec4(0, 0, 200, 200))
        w2.create(q.EventManager_)
        h = w2.create(q.Heightmap, q.iVec2(10, 10))
        s = w2.create(q.HeightmapSelector, h)
        cam = w2.camera
        cam.targetPosition = q.Vec3(5, 5, 10)
        cam.targetDirection = q.Vec3(0, 0, -1)
        cam.targetUpVector = q.Vec3(0, 1, 0)
        subprocess.run(["xdotool", "mousemove", "160", "60"], check=True)
        w2.run(12)
        assert s.pointedPos == q.Vec2(7, 6), s.pointedPos
    """, env={"DISPLAY": xvfb, "SDL_VIDEODRIVER": "x11"}).check()
