"""What a game hands over from outside its own code: instances that were never initialised, texts
and paths with NUL bytes, paths that are no UTF-8, sprite sheets and images that are missing. Each
is refused with a clear exception, or taken with a log line naming the file, never read as garbage
or dropped unseen."""
import os
import pathlib
import shutil

import pytest
import quarnengine as q

from path_objects import Fspath, PathRefused, Refusing
from png_writer import write_png
from slp_writer import slp_file
from window_scene import raises

NEVER = "never initialised"


def bare(cls):
    return cls.__new__(cls)


def scene():
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(4, 4), [0.0] * 25)
    return context, window, terrain


# Each case hands one uninitialised instance to the engine in another way.
UNINITIALISED_CASES = {
    "property value": lambda w, t: setattr(w.create(q.HeightmapSelector, t), "size", bare(q.iVec2)),
    "property value held by the engine": lambda w, t: setattr(w, "camera", bare(q.HeightmapCamera)),
    "method argument": lambda w, t: w.create(q.HeightmapSelector, t).setPointedColor(bare(q.Color)),
    "keyword argument": lambda w, t: w.create(q.UIManager_).setDefaultFont(fontPath="x", sizePx=bare(q.Vec2)),
    "module function": lambda w, t: q.dot(q.Vec2(1, 2), bare(q.Vec2)),
    "operator": lambda w, t: q.iVec2(1, 2) + bare(q.iVec2),
    "unbound method given it as self": lambda w, t: q.iVec2.__add__(bare(q.iVec2), q.iVec2(1, 2)),
    "inside a list": lambda w, t: t.setColors([q.Color(1, 2, 3)] * 24 + [bare(q.Color)]),
    "manager's create": lambda w, t: w.create(q.UnitManager, t).create(q.Unit, bare(q.UnitAsset), q.Vec2(1, 1)),
    "constructor": lambda w, t: q.HeightmapCamera(bare(q.Heightmap)),
    # The list type of units, by each way in.
    "unit list made from a list": lambda w, t: q.UnitVector([bare(q.Unit)]),
    "unit list made from a tuple": lambda w, t: q.UnitVector((bare(q.Unit),)),
    "unit list extended": lambda w, t: q.UnitVector().extend([bare(q.Unit)]),
    "unit list slice assigned": lambda w, t: q.UnitVector().__setitem__(slice(0, 0), [bare(q.Unit)]),
    "unit list item assigned": lambda w, t: q.UnitVector([None]).__setitem__(0, bare(q.Unit)),
    "unit list appended to": lambda w, t: q.UnitVector().append(bare(q.Unit)),
    "unit list inserted into": lambda w, t: q.UnitVector().insert(0, bare(q.Unit)),
    "unit list searched": lambda w, t: bare(q.Unit) in q.UnitVector(),
    "unit list counted": lambda w, t: q.UnitVector().count(bare(q.Unit)),
    "unit list removed from": lambda w, t: q.UnitVector().remove(bare(q.Unit)),
}


@pytest.mark.forked
def test_uninitialised_instances_are_refused_wherever_they_are_handed_over():
    context, window, terrain = scene()
    outcomes = {}
    for name, hand_over in UNINITIALISED_CASES.items():
        try:
            hand_over(window, terrain)
            outcomes[name] = "accepted"
        except TypeError as error:
            outcomes[name] = "refused" if NEVER in str(error) else f"TypeError: {error}"
        except Exception as error:  # noqa: BLE001 - the kind is what is checked
            outcomes[name] = f"{type(error).__name__}: {error}"
    assert outcomes == {name: "refused" for name in UNINITIALISED_CASES}
    # Nothing was changed by a refused call, and the engine still takes real values.
    selector = window.create(q.HeightmapSelector, terrain)
    size = selector.size
    with pytest.raises(TypeError, match=NEVER):
        selector.size = bare(q.iVec2)
    assert selector.size == size
    selector.size = q.iVec2(2, 3)
    assert selector.size == q.iVec2(2, 3)


@pytest.mark.forked
def test_an_uninitialised_event_refuses_its_buffer():
    with pytest.raises(TypeError, match=NEVER):
        memoryview(bare(q.SDL_Event))


@pytest.mark.forked
@pytest.mark.parametrize("text", ["\x00", "a\x00b", "# Title\n\x00\nmore", "ends with a NUL\x00"],
                         ids=["alone", "inside", "between lines", "at the end"])
def test_markdown_refuses_a_text_with_a_nul(text):
    context = q.Context()
    window = q.Window_(q.iVec2(160, 120))
    ui = window.create(q.UIManager_)
    outcomes = []

    class Page(q.UIElement):
        def buildFrame(self):
            if outcomes:
                return
            for shown in (text, "plain text"):
                try:
                    self.manager.markdown(shown)
                    outcomes.append("drawn")
                except ValueError as error:
                    outcomes.append(str(error))

    ui.create(Page)
    window.run(1)
    assert outcomes == ["embedded null character", "drawn"]


@pytest.fixture
def image(tmp_path):
    path = tmp_path / "sheet.png"
    write_png(str(path), 8, 4, 6, [bytes([200, 30, 40, 255]) * 8] * 4)
    return str(path)


def oversized(path):
    path.touch()
    os.truncate(path, (16 << 20) + 1)


NO_SPRITE = 'the layer of "{image}" holds no sprite, so units on that layer show nothing'
CUT = 'Animation 0 ("{path}"): '

# Sheet kinds: (how the sheet is made in the folder, the warning expected, frames of the animation).
SHEET_WARNINGS = {
    "missing": (lambda p: None, 'Sprite sheet "{sheet}" cannot be opened: No such file or directory; ' + NO_SPRITE, 0),
    "a folder": (lambda p: p.mkdir(), 'Sprite sheet "{sheet}" cannot be opened: it is a folder; ' + NO_SPRITE, 0),
    "too large": (oversized,
                  'Sprite sheet "{sheet}" cannot be opened: it is 16777217 bytes, larger than any sprite sheet file '
                  "(the limit is 16 MiB); " + NO_SPRITE, 0),
    "no regular file": (lambda p: os.mkfifo(p),
                        'Sprite sheet "{sheet}" cannot be opened: it is no regular file; ' + NO_SPRITE, 0),
    "empty": (lambda p: p.write_text("# x, y, w, h, ax, ay\n"), 'Sprite sheet "{sheet}" holds no rect: ' + NO_SPRITE, 0),
    "39 lines for 5 orientations of 8": (
        lambda p: p.write_text("0,0,4,4,2,4\n" * 39),
        CUT + "39 sprite lines don't fill 5 orientations evenly: each gets 7 frames, and the last 4 are left out", 7),
    "3 lines": (lambda p: p.write_text("0,0,4,4,2,4\n" * 3),
                CUT + "3 sprite lines are too few for 5 orientations: all 3 are left out, so units show nothing in "
                "this animation", 0),
}


@pytest.mark.forked
@pytest.mark.parametrize("kind", SHEET_WARNINGS)
def test_a_sheet_without_sprites_or_with_lines_left_out_says_so(image, kind, tmp_path, capfd):
    make, warning, frames = SHEET_WARNINGS[kind]
    sheet = tmp_path / "unit.rects"
    make(sheet)
    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    path = image + ":" + str(sheet)
    asset = q.AnimatedUnitAsset([path], [], [0.0])
    asset.load()
    assert asset.isLoaded()
    assert asset.getNbSteps(0) == frames
    log = capfd.readouterr().err
    assert log.count("Sprite sheet") + log.count("Animation 0") == 1, log
    assert warning.format(sheet=sheet, image=image, path=path) in log, log


@pytest.mark.forked
def test_a_readable_sheet_loads_without_a_warning(image, tmp_path, capfd):
    sheet = tmp_path / "rects.txt"
    sheet.write_text("# x, y, w, h, ax, ay\n" + "0,0,4,4,2,4\n" * 10)
    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    asset = q.AnimatedUnitAsset([image + ":" + str(sheet)], [], [0.0])
    asset.load()
    assert asset.getNbSteps(0) == 2
    assert "Sprite sheet" not in capfd.readouterr().err


@pytest.mark.forked
def test_a_missing_image_names_the_file(tmp_path):
    missing = str(tmp_path / "none.png")
    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    for path in (missing, missing + ":" + str(tmp_path / "rects.txt")):
        with pytest.raises(RuntimeError, match=missing):
            q.UnitAsset(path).load()


@pytest.mark.forked
def test_a_nul_in_a_path_is_refused_before_anything_changes(image):
    context, window, terrain = scene()
    asset = q.UnitAsset(["a.png"])
    cut = image + "\0.slp"  # read as the PNG before the NUL, and by the SLP reader
    cases = {
        "Texture": (lambda: q.Texture(cut), "path"),
        "Heightmap.loadTexture": (lambda: terrain.loadTexture(cut), "path"),
        "UnitAsset": (lambda: q.UnitAsset(cut), "path"),
        "UnitAsset of paths": (lambda: q.UnitAsset(["b.png", cut]), "paths[1]"),
        "sheet path": (lambda: q.UnitAsset(image + ":sheet\0.txt"), "path"),
        "assetPaths": (lambda: setattr(asset, "assetPaths", ["b.png", cut.encode()]), "assetPaths[1]"),
        "AnimatedUnitAsset": (lambda: q.AnimatedUnitAsset([cut], [], []), "paths[0]"),
    }
    outcomes = {}
    for name, (call, parameter) in cases.items():
        with pytest.raises(ValueError) as error:
            call()
        outcomes[name] = str(error.value)
    assert outcomes == {name: f"{parameter}: embedded null character" for name, (_, parameter) in cases.items()}
    assert asset.assetPaths == ["a.png"]
    assert terrain.getTexture(0) is None
    assert terrain.loadTexture(image) == 0


@pytest.mark.forked
def test_paths_that_are_no_utf8_read_back_as_python_names_them(image, tmp_path):
    context, window, terrain = scene()
    raw = os.path.join(os.fsencode(tmp_path), b"\xff\xfe.png")
    shutil.copy(image, raw)
    name = os.fsdecode(raw)  # "\udcff\udcfe.png" at the end
    texture = q.Texture(raw)
    assert texture.filePath == name
    assert q.Texture(texture.filePath).filePath == name  # handed in again as read back
    assert terrain.loadTexture(raw) == terrain.loadTexture(name) == 0  # one file, by either name
    sheet = tmp_path / "rects.txt"
    sheet.write_text("0,0,4,4,2,4\n")
    asset = q.AnimatedUnitAsset([raw, name + ":" + str(sheet)], [], [])
    assert asset.assetPaths == [name, name + ":" + str(sheet)]
    asset.assetPaths = asset.assetPaths
    asset.load()
    assert asset.isLoaded() and asset.textureExists(1)
    # A str that names no file name, as open() refuses it.
    with pytest.raises(UnicodeEncodeError):
        q.Texture("\ud800.png")
    # A missing one is named in the error, its bytes that are no UTF-8 as \xNN.
    with raises(RuntimeError, "Couldn't open " + str(tmp_path) + "/\\xff\\xfe-missing.png", whole=True):
        q.UnitAsset(os.path.join(os.fsencode(tmp_path), b"\xff\xfe-missing.png")).load()


# Each kind of path open() takes, made from a str.
PATH_KINDS = {
    "str": str,
    "bytes": os.fsencode,
    "pathlib.Path": pathlib.Path,
    "os.PathLike of str": Fspath,
    "os.PathLike of bytes": lambda path: Fspath(os.fsencode(path)),
}


@pytest.mark.forked
def test_every_call_that_takes_a_path_takes_each_kind_and_gives_back_a_str(image, tmp_path, capfd):
    context, window, terrain = scene()
    ui = window.create(q.UIManager_)
    sheet = tmp_path / "rects.txt"
    sheet.write_text("0,0,4,4,2,4\n")
    slp = slp_file(tmp_path / "unit.slp")
    fonts = "/usr/share/fonts/truetype/dejavu/"
    font, italic, bold = fonts + "DejaVuSans.ttf", fonts + "DejaVuSans-Oblique.ttf", fonts + "DejaVuSans-Bold.ttf"
    asset = q.UnitAsset()

    def loaded(made):
        made.load()
        assert made.isLoaded()
        return made.assetPaths

    def set_paths(kind):
        asset.assetPaths = (kind(image), kind(slp))
        return loaded(asset)

    calls = {
        "Texture": (lambda kind: q.Texture(kind(image)).filePath, image),
        "Heightmap.loadTexture": (lambda kind: (terrain.loadTexture(kind(image)), terrain.getTexture(0).filePath),
                                  (0, image)),
        "UnitAsset with a sheet": (lambda kind: loaded(q.UnitAsset(kind(image + ":" + str(sheet)))),
                                   [image + ":" + str(sheet)]),
        "UnitAsset of paths": (lambda kind: loaded(q.UnitAsset([kind(image), kind(slp)])), [image, slp]),
        "assetPaths": (set_paths, [image, slp]),
        "AnimatedUnitAsset": (lambda kind: loaded(q.AnimatedUnitAsset([kind(slp)], [], [])), [slp]),
        "setDefaultFont": (lambda kind: ui.setDefaultFont(kind(font), 15, kind(italic), kind(bold)), None),
        "setH1Font": (lambda kind: ui.setH1Font(kind(bold), 20), None),
        "setH2Font": (lambda kind: ui.setH2Font(kind(bold), 18, False), None),
        "setH3Font": (lambda kind: ui.setH3Font(kind(bold), 16), None),
    }
    outcomes = {(kind, name): call(make) for kind, make in PATH_KINDS.items() for name, (call, _) in calls.items()}
    assert outcomes == {(kind, name): result for kind in PATH_KINDS for name, (_, result) in calls.items()}
    assert "Unable to load" not in capfd.readouterr().err
    # What __fspath__ raises propagates, an answer that is no path is refused as open() refuses it,
    # and either leaves the object as it was.
    for bad, error in ((Refusing(), PathRefused), (Fspath(3), TypeError), (Fspath(None), TypeError)):
        with pytest.raises(error) as raised:
            asset.assetPaths = [image, bad]
        if error is TypeError:
            assert "__fspath__() to return str or bytes" in str(raised.value)
        with pytest.raises(error):
            ui.setDefaultFont(font, 15, bad)
        with pytest.raises(error):
            q.Texture(bad)
    assert asset.assetPaths == [image, slp]
