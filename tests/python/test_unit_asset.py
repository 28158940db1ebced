"""UnitAsset and AnimatedUnitAsset from Python: constructors, properties, counts and errors.
Loads that read SLP files touch the process-wide palette table and run in a fresh process."""
import struct

import pytest

import quarnengine as q

NO_CONTEXT = "Trying to access OpenGL functions without having a valid gl context. Please create a Window."


def slp_file(path, frames=1, width=4, height=1, properties=0, count=None):
    """One colour block row per frame."""
    header = b"2.0N" + struct.pack("<i", frames if count is None else count) + b"\0" * 24
    body = bytearray(header + b"\0" * (32 * frames))
    for i in range(frames):
        outline = len(body)
        body += struct.pack("<HH", 0, 0) * height
        offsets = len(body)
        body += b"\0" * (4 * height)
        for r in range(height):
            struct.pack_into("<I", body, offsets + 4 * r, len(body))
            body += bytes([0x04, 1, 0x0F])
        struct.pack_into("<IIIIiiii", body, 32 + 32 * i, offsets, outline, 0, properties, width, height, 1, height)
    path.write_bytes(bytes(body))
    return str(path)


@pytest.mark.parametrize("args, paths", [
    ((), []),
    ((q.Color(255, 0, 0), q.iVec2(7, 9)), []),
    (("unit.png",), ["unit.png"]),
    ((["a.png", "b.png:b.txt", ""],), ["a.png", "b.png:b.txt", ""]),
])
def test_constructors(args, paths):
    asset = q.UnitAsset(*args)
    assert asset.assetPaths == paths
    assert not asset.isLoaded()
    assert not asset.textureExists(0)
    assert asset.unitID == -1


def test_properties_copy_and_replace():
    asset = q.UnitAsset(["a.png"])
    paths = asset.assetPaths
    paths.append("b.png")
    assert asset.assetPaths == ["a.png"]
    asset.assetPaths = ["x.slp", "é.png"]
    assert asset.assetPaths == ["x.slp", "é.png"]
    asset.unitID = 12
    assert asset.unitID == 12
    with pytest.raises(TypeError):
        q.UnitAsset(3)


def test_animated_delays_and_durations():
    asset = q.AnimatedUnitAsset(["a.png", "b.png"], [0.32], [0.5])
    assert isinstance(asset, q.UnitAsset)
    assert asset.replayDelays == [500, 0]
    assert asset.getReplayDelay(0) == 500
    assert asset.animDurations == [pytest.approx(0.32)]
    assert asset.getAnimDuration(0) == pytest.approx(0.32)
    assert q.AnimatedUnitAsset(["a"], [], [0.0015]).replayDelays == [1]
    asset.replayDelays = [40, 41]  # milliseconds here, unlike the constructor
    assert asset.getReplayDelay(1) == 41
    asset.animDurations = [1.5, 2.5]
    assert asset.getAnimDuration(1) == 2.5
    # Nothing loaded yet: no animation to ask about.
    with pytest.raises(IndexError):
        asset.getNbSteps(0)
    with pytest.raises(IndexError):
        asset.getReplayDelay(2)
    with pytest.raises(IndexError):
        q.AnimatedUnitAsset(["a"], [], [float("nan")])


def test_load_without_window_fails_after_reading():
    asset = q.UnitAsset()
    with pytest.raises(RuntimeError, match="^" + NO_CONTEXT.replace(".", r"\.") + "$"):
        asset.load()
    assert asset.assetPaths == [""]
    assert not asset.isLoaded()


def test_missing_image_fails_with_the_image_library_text(tmp_path):
    asset = q.UnitAsset(str(tmp_path / "none.png"))
    with pytest.raises(RuntimeError) as err:
        asset.load()
    assert str(err.value) and NO_CONTEXT not in str(err.value)


def test_slp_errors(isolated, tmp_path):
    missing = str(tmp_path / "none.slp")
    good = slp_file(tmp_path / "good.slp")
    bad_palette = slp_file(tmp_path / "p8.slp", properties=8)
    raw = slp_file(tmp_path / "p7.slp", properties=7)
    huge = slp_file(tmp_path / "huge.slp", count=0x7FFFFFFF)
    isolated(f"""
        import quarnengine as q
        def error(path, kind):
            try:
                q.UnitAsset(path).load()
            except kind as e:
                return str(e)
            raise AssertionError("no error for " + path)
        assert error({missing!r}, RuntimeError) == "Error loading SLP file " + {missing!r}
        # The file decodes; only the missing window stops the load.
        assert error({good!r}, RuntimeError).startswith("Trying to access OpenGL functions")
        assert error({bad_palette!r}, RuntimeError) == "Error when processing SLP: " + {bad_palette!r} + " \\nCouldn't read palette 8"
        assert error({raw!r}, RuntimeError) == "Error when processing SLP palette: raw 32-bits values not supported yet"
        assert "frame count 2147483647 does not fit in the file" in error({huge!r}, MemoryError)
    """).check()


def test_slp_needs_its_palettes(isolated, tmp_path):
    good = slp_file(tmp_path / "good.slp")
    (tmp_path / "res" / "palettes").mkdir(parents=True)
    isolated(f"""
        import quarnengine as q
        try:
            q.UnitAsset({good!r}).load()
        except ValueError as e:
            assert str(e) == "stoi", e
        else:
            raise AssertionError("no error")
    """, env={"QUARN_SOURCE_PATH": str(tmp_path)}).check()


def test_loads_in_a_window(isolated, tmp_path):
    walk = slp_file(tmp_path / "walk.slp", frames=40)
    sheet = tmp_path / "sheet.txt"
    sheet.write_text("# one sprite\n0,0,1,1,0,1\n")
    isolated(f"""
        import quarnengine as q
        ctx = q.Context()
        window = q.Window_(q.iVec2(64, 64))

        plain = q.UnitAsset()
        plain.load()
        assert plain.isLoaded() and plain.assetPaths == [""]
        assert not plain.textureExists(0)

        anim = q.AnimatedUnitAsset([{walk!r}], [], [0.5])
        anim.load()
        assert anim.isLoaded() and anim.textureExists(0)
        assert anim.getNbSteps(0) == 8
        assert anim.getFrameDurationMs(0) == 40
        assert anim.getReplayDelay(0) == 500 and anim.replayDelays == [500]
        assert abs(anim.getAnimDuration(0) - 0.32) < 1e-6

        # Paths starting with ":" are plain colours: one rect each, the sheet is not read.
        mixed = q.AnimatedUnitAsset([":" + {str(sheet)!r}, "", ":" + {str(tmp_path / "none.txt")!r}], [], [])
        mixed.load()
        assert [mixed.getNbSteps(k) for k in range(3)] == [1, 1, 1]
        anim.assetPaths = [{walk!r}, ""]
        assert not anim.isLoaded()
        anim.load()
        assert anim.isLoaded() and not anim.textureExists(1)
        assert anim.animDurations == [anim.getAnimDuration(0)]  # kept from the first load
    """).check()
