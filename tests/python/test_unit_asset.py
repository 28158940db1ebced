"""UnitAsset and AnimatedUnitAsset from Python: constructors, properties, counts and errors, and
what units show of an asset after a failed load and in a later window.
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
from window_scene import raises, read_pixels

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
    # The empty path a load gives an asset without paths comes only with a load that succeeds.
    assert asset.assetPaths == []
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


PALETTES = ["Standard_Graphics", "AoE2-HD_Cliff", "AoE2-HD_2_OakTree", "AoE2-HD_3_PalmTree", "AoE2-HD_4_PineTree",
            "AoE2-HD_5_SnowPineTree", "AoE2-HD_6_FireEffects"]


@pytest.mark.parametrize("broken, text, why", [
    (2, "JASC-PAL\n0100\nmany\n", 'line 3: the colour count "many" is no number'),
    (0, "JASC-PAL\n0100\n0\n", 'line 3: the colour count "0" declares no colour'),
    (5, "JASC-PAL\n0100\n0\n", 'line 3: the colour count "0" declares no colour'),
])
def test_a_broken_palette_file_refuses_every_slp_alike(window, tmp_path, monkeypatch, broken, text, why):
    # Before, a broken third file refused the first load, the same call then went through, and
    # SLP files on that palette failed with "Couldn't read palette 131072".
    folder = tmp_path / "res" / "palettes"
    folder.mkdir(parents=True)
    for i, name in enumerate(PALETTES):
        (folder / f"{name}.pal").write_text(text if i == broken else "JASC-PAL\n0100\n2\n10 20 30\n40 50 60\n")
    monkeypatch.setenv("QUARN_SOURCE_PATH", str(tmp_path))
    on_first = slp_file(tmp_path / "first.slp")
    on_third = slp_file(tmp_path / "third.slp", properties=0x20000)
    message = f'Palette file "{folder / PALETTES[broken]}.pal" {why}'
    for path in [on_first, on_first, on_third, on_third]:
        asset = q.UnitAsset(path)
        with raises(ValueError, message, whole=True):
            asset.load()
        assert not asset.isLoaded()
    # Mended, the table is read again and whole.
    (folder / f"{PALETTES[broken]}.pal").write_text("JASC-PAL\n0100\n1\n1 2 3\n")
    for path in [on_first, on_third]:
        asset = q.UnitAsset(path)
        asset.load()
        assert asset.isLoaded()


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


# What units show: a scene drawn and read back.

W, H = 160, 120
RED = (255, 0, 0, 255)


def png(path, width, height, rgba=RED):
    write_png(path, width, height, 6, [bytes(rgba) * width] * height)
    return str(path)


def red_count(shot):
    return sum(1 for y in range(H) for x in range(W) if shot(x, y)[0] > 200 and shot(x, y)[1] < 60)


class Scene:
    """A window over a flat 40 x 40 map that is not drawn (the ground stays black), seen by the
    orbit camera; steps(n, then) runs n frames, calling then(shot) after each with its pixels."""

    def __init__(self):
        self.w = q.Window_(q.iVec2(W, H))
        self.hm = q.Heightmap(self.w, q.iVec2(40, 40))
        self.um = self.w.create(q.UnitManager, self.hm)
        self.um.baseUnitSizeFactor = 0.25  # a 4 x 6 image stands 1 x 1.5 cells
        self.tm = self.w.create(q.TimerManager)
        self.w.camera = q.HeightmapCamera(self.hm)

    def run(self, frames, then=lambda shot, frame: None):
        count = [0]

        def tick():
            count[0] += 1
            if count[0] > 2:  # the first frames are drawn with the camera still settling
                then(read_pixels(W, H), count[0] - 3)
            if count[0] == frames + 2:
                self.w.close()
        self.tm.addAbsoluteTimer(tick, 0.0, True)
        self.w.run()


def plain_asset(paths):
    return q.UnitAsset(paths)


def animated_asset(paths):
    return q.AnimatedUnitAsset(paths, [], [])


ASSET_KINDS = [pytest.param(plain_asset, id="UnitAsset"), pytest.param(animated_asset, id="AnimatedUnitAsset")]


def empty_slp(tmp_path):
    (tmp_path / "empty.slp").write_bytes(bytes(32))
    return str(tmp_path / "empty.slp")


# Each makes the paths of a load that fails, from the asset's two good paths and tmp_path.
FAILED_LOADS = [
    pytest.param(lambda good, tmp: [good[0], str(tmp / "missing.png")], RuntimeError, "", id="second image missing"),
    pytest.param(lambda good, tmp: [str(tmp / "missing.slp"), good[1]], RuntimeError, "Error loading SLP file",
                 id="first SLP missing"),
    pytest.param(lambda good, tmp: [good[0], str(tmp / "missing.png") + ":" + str(tmp / "none.txt")], RuntimeError,
                 "", id="image of a sheet missing"),
    # Everything reads; the texture can't be made.
    pytest.param(lambda good, tmp: [empty_slp(tmp)] * 2, RuntimeError,
                 "Unit asset without any pixel: no texture can be made", id="no pixel"),
]


@pytest.mark.parametrize("make", ASSET_KINDS)
@pytest.mark.parametrize("paths, error, text", FAILED_LOADS)
def test_a_failed_load_leaves_the_asset_and_its_units_as_they_were(context, tmp_path, make, paths, error, text):
    good = [png(tmp_path / "img.png", 4, 6), png(tmp_path / "other.png", 4, 6)]
    asset = make(good)
    scene = Scene()
    unit = scene.um.create(q.Unit, asset, q.Vec2(20, 21))
    if isinstance(asset, q.AnimatedUnitAsset):
        unit.startAnimation(1)
    else:
        unit.currentTexture = 1
    durations = asset.animDurations if isinstance(asset, q.AnimatedUnitAsset) else None
    seen = []

    def frame(shot, index):
        seen.append(red_count(shot))
        if index == 0:
            asset.assetPaths = paths(good, tmp_path)
            with raises(error, text):
                asset.load()
            assert asset.isLoaded() and asset.textureExists(1)
            assert (unit.currentTexture, unit.numSprites, unit.numTextures) == (1, 1, 2)
            # A unit made now is made on the old sprites, as the first was.
            later = scene.um.create(q.Unit, asset, q.Vec2(19, 21))
            later.currentTexture = 1
            assert later.numSprites == 1
            later.delete()
            if durations is not None:
                assert [asset.getNbSteps(k) for k in (0, 1)] == [1, 1] and asset.animDurations == durations
    scene.run(3, frame)
    assert seen[0] > 20 and seen == [seen[0]] * 3, seen


@pytest.mark.parametrize("make", ASSET_KINDS)
def test_units_show_what_a_load_in_their_window_gives(context, tmp_path, make):
    asset = make([png(tmp_path / "small.png", 4, 6)])
    scene = Scene()
    scene.um.create(q.Unit, asset, q.Vec2(20, 21))
    seen = []

    def frame(shot, index):
        seen.append(red_count(shot))
        if index == 0:
            asset.assetPaths = [png(tmp_path / "large.png", 8, 12)]
            asset.load()
    scene.run(3, frame)
    # Twice as wide and as high: the unit shows the whole new image, not a corner of it, from the
    # frame drawn after the load (pixels read in a step are those of the frame before).
    assert seen[0] > 20 and min(seen[2:]) > 3 * seen[0], seen


def draw_in_two_windows(asset):
    """A unit of `asset` drawn in a window, and again in a second window made after the first one's
    run: per window, its red pixels, whether the asset is loaded after the run, and what making a
    unit of it, and of a fresh asset of the same paths, gives then."""
    fresh = (lambda: q.AnimatedUnitAsset(list(asset.assetPaths), [], [])) if isinstance(asset, q.AnimatedUnitAsset) \
        else (lambda: q.UnitAsset(list(asset.assetPaths)))
    counts, after = [], []
    for _ in range(2):
        scene = Scene()
        scene.um.create(q.Unit, asset, q.Vec2(20, 21))
        assert asset.isLoaded()
        scene.run(1, lambda shot, frame: counts.append(red_count(shot)))
        errors = []
        for made in (asset, fresh()):
            try:
                scene.um.create(q.Unit, made, q.Vec2(5, 5))
                errors.append(None)
            except RuntimeError as e:
                errors.append(str(e))
        after.append((asset.isLoaded(), asset.textureExists(0), errors))
    return counts, after


@pytest.mark.parametrize("make", ASSET_KINDS)
def test_an_asset_of_an_ended_window_is_loaded_again_for_the_next(context, tmp_path, make):
    counts, after = draw_in_two_windows(make([png(tmp_path / "img.png", 4, 6)]))
    assert counts[0] > 20 and counts[1] == counts[0], counts
    # The window's context went with its run: the asset is unloaded, and a unit can't be made of
    # it, as of an asset never loaded.
    assert after == [(False, False, [NO_CONTEXT, NO_CONTEXT])] * 2


def test_a_plain_colour_asset_draws_in_every_window(context):
    counts, after = draw_in_two_windows(q.UnitAsset(q.Color(255, 0, 0), q.iVec2(4, 6)))
    assert counts[0] > 20 and counts[1] == counts[0], counts
    assert after == [(False, False, [NO_CONTEXT, NO_CONTEXT])] * 2
