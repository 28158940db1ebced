"""UnitAsset and AnimatedUnitAsset from Python: constructors, properties, counts and errors.
Loads that read SLP files touch the process-wide palette table: every test runs in a fork of its
own (a module whose forked tests follow tests run in pytest's own process leaves that module set
up there, and a forked test of the next module then fails its setup)."""
import re
import struct

import pytest

import quarnengine as q
from png_writer import write_png
from slp_writer import slp_file
from unit_scene import context, window  # noqa: F401
from window_scene import raises

pytestmark = pytest.mark.forked
NO_CONTEXT = "Trying to access OpenGL functions without having a valid gl context. Please create a Window."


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
    with raises(RuntimeError, NO_CONTEXT, whole=True):
        asset.load()
    assert asset.assetPaths == [""]
    assert not asset.isLoaded()


def test_missing_image_fails_with_the_image_library_text(tmp_path):
    asset = q.UnitAsset(str(tmp_path / "none.png"))
    with pytest.raises(RuntimeError) as err:
        asset.load()
    assert str(err.value) and NO_CONTEXT not in str(err.value)


@pytest.mark.parametrize("name, properties, count, error, pattern", [
    pytest.param("none.slp", None, None, RuntimeError, "^Error loading SLP file {path}$", id="missing"),
    # The file decodes; only the missing window stops the load.
    pytest.param("good.slp", 0, None, RuntimeError, "^Trying to access OpenGL functions", id="good"),
    pytest.param("p8.slp", 8, None, RuntimeError, "^Error when processing SLP: {path} \nCouldn't read palette 8$",
                 id="unknown palette"),
    pytest.param("p7.slp", 7, None, RuntimeError,
                 "^Error when processing SLP palette: raw 32-bits values not supported yet$", id="raw values"),
    pytest.param("huge.slp", 0, 0x7FFFFFFF, RuntimeError,
                 "^Error when processing SLP: {path} \nframe count 2147483647 does not fit in the file$",
                 id="huge frame count"),
])
def test_slp_errors(tmp_path, name, properties, count, error, pattern):
    path = tmp_path / name
    if properties is not None:
        slp_file(path, properties=properties, count=count)
    with pytest.raises(error, match=pattern.format(path=re.escape(str(path)))):
        q.UnitAsset(str(path)).load()


def test_a_png_named_as_an_slp_file_is_a_damaged_slp_file(tmp_path):
    # Its signature's second word is read as the frame count, which the file can't hold: no
    # allocation is tried for it.
    path = tmp_path / "image.slp"
    write_png(str(path), 2, 2, 6, [bytes(8)] * 2)
    count = struct.unpack("<i", path.read_bytes()[4:8])[0]
    with raises(RuntimeError, f"Error when processing SLP: {path} \nframe count {count} does not fit in the file",
                whole=True):
        q.UnitAsset(str(path)).load()


def test_slp_needs_its_palettes(tmp_path, monkeypatch):
    good = slp_file(tmp_path / "good.slp")
    (tmp_path / "res" / "palettes").mkdir(parents=True)
    monkeypatch.setenv("QUARN_SOURCE_PATH", str(tmp_path))
    palette = tmp_path / "res" / "palettes" / "Standard_Graphics.pal"
    with raises(ValueError, f'Palette file "{palette}" can\'t be read: No such file or directory', whole=True):
        q.UnitAsset(good).load()


@pytest.fixture
def walk(tmp_path):
    return slp_file(tmp_path / "walk.slp", frames=40)


def test_a_plain_asset_loads_without_texture(window):
    plain = q.UnitAsset()
    plain.load()
    assert plain.isLoaded() and plain.assetPaths == [""]
    assert not plain.textureExists(0)


def test_an_slp_animation_loads_eight_orientations(window, walk):
    anim = q.AnimatedUnitAsset([walk], [], [0.5])
    anim.load()
    assert anim.isLoaded() and anim.textureExists(0)
    assert anim.getNbSteps(0) == 8
    assert anim.getFrameDurationMs(0) == 40
    assert anim.getReplayDelay(0) == 500 and anim.replayDelays == [500]
    assert anim.getAnimDuration(0) == pytest.approx(0.32, abs=1e-6)
    # Loaded again with another layer: the durations are kept from the first load.
    anim.assetPaths = [walk, ""]
    assert not anim.isLoaded()
    anim.load()
    assert anim.isLoaded() and not anim.textureExists(1)
    assert anim.animDurations == [anim.getAnimDuration(0)]


def test_colour_paths_take_one_rect_and_read_no_sheet(window, tmp_path):
    sheet = tmp_path / "sheet.txt"
    sheet.write_text("# one sprite\n0,0,1,1,0,1\n")
    # Paths starting with ":" are plain colours: one rect each, the sheet is not read.
    mixed = q.AnimatedUnitAsset([":" + str(sheet), "", ":" + str(tmp_path / "none.txt")], [], [])
    mixed.load()
    assert [mixed.getNbSteps(k) for k in range(3)] == [1, 1, 1]
