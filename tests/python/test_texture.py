"""Texture from Python: the context error, loading in a window, and no keyword for the path."""
import re

import pytest

import quarnengine as q
from png_writer import write_png

NO_CONTEXT = "^" + re.escape("Trying to access OpenGL functions without having a valid gl context. "
                             "Please create a Window.") + "$"

NO_PATH_AND_MISSING = [(), ("missing.png",)]


def test_texture_needs_a_window():
    for args in NO_PATH_AND_MISSING:
        with pytest.raises(RuntimeError, match=NO_CONTEXT):
            q.Texture(*args)


@pytest.mark.forked
def test_texture_needs_a_window_also_with_a_context(context):
    for args in NO_PATH_AND_MISSING:
        with pytest.raises(RuntimeError, match=NO_CONTEXT):
            q.Texture(*args)


def test_path_is_positional_only():
    with pytest.raises(TypeError):
        q.Texture(path="x.png")
    assert "filePath" in dir(q.Texture)


@pytest.fixture
def images(window, tmp_path, monkeypatch):
    """True colour and paletted PNG files in the working directory, with a window to load them in."""
    monkeypatch.chdir(tmp_path)
    write_png("rgb.png", 5, 3, 2, [bytes(range(i, i + 15)) for i in range(3)])
    write_png("rgba.png", 3, 2, 6, [bytes(12), bytes(range(12))])
    write_png("paletted.png", 2, 1, 3, [bytes([0, 1])], palette=bytes([255, 0, 0, 0, 255, 0]))
    return tmp_path


@pytest.mark.forked
def test_textures_load_in_a_window_and_keep_their_path(images):
    for path in ("rgb.png", "./rgba.png", str(images / "rgb.png")):
        assert q.Texture(path).filePath == path
    assert q.Texture().filePath == ""


@pytest.mark.forked
def test_a_paletted_image_is_refused(images):
    with pytest.raises(ValueError, match="^Error in Texture::loadFromFile: format is not true color$"):
        q.Texture("paletted.png")


@pytest.mark.forked
def test_a_missing_file_is_refused_with_sdls_text(images):
    for missing in ("", "absent.png"):
        with pytest.raises(RuntimeError, match="."):  # SDL's error text
            q.Texture(missing)


@pytest.fixture
def finished(context, tmp_path):
    """Textures and the camera of a window whose run is over, so that no GL context is current."""
    path = str(tmp_path / "t.png")
    write_png(path, 2, 2, 2, [bytes(6), bytes(6)])
    w1 = q.Window_(q.iVec2(32, 32))
    old = [q.Texture(path) for _ in range(3)]
    cam = w1.camera
    w1.run(0)
    return path, old, cam


@pytest.mark.forked
def test_nothing_is_made_without_a_context_after_the_run(finished):
    path, old, cam = finished
    with pytest.raises(RuntimeError, match="valid gl context"):
        q.Texture(path)
    with pytest.raises(RuntimeError, match="valid gl context"):
        cam.screenToWorldPos(q.iVec2(1, 1))


@pytest.mark.forked
def test_texture_kept_past_its_window(finished):
    """A texture of a finished window is released harmlessly, also after a new window made a new context."""
    path, old, cam = finished
    del old[0]
    w2 = q.Window_(q.iVec2(32, 32))
    new = [q.Texture(path) for _ in range(3)]
    del old[:]
    w2.camera = cam  # targets of the first context are made again
    assert cam.getViewportSize.x == 32
    w2.run(2)
    assert all(t.filePath == path for t in new)
    del new


class Show(q.UIElement):
    def __init__(self, manager, texture):
        q.UIElement.__init__(self, manager)
        self.texture = texture

    def buildFrame(self):
        q.image(self.texture, q.Vec2(8, 8))


@pytest.mark.forked
def test_a_texture_of_an_ended_window_is_refused_in_the_next_rather_than_drawn_blank(finished):
    """Its name belonged to the context that went with the run, and may name another texture now."""
    path, old, cam = finished
    w2 = q.Window_(q.iVec2(32, 32))
    ui = w2.create(q.UIManager_)
    ui.create(Show, old[0])
    with pytest.raises(RuntimeError, match="^Trying to use an OpenGL object made with a gl context that is no "
                                           "longer in use"):
        w2.run(1)


@pytest.mark.forked
def test_window_camera_has_the_window_size(context):
    w = q.Window_(q.iVec2(80, 60))
    size = w.camera.getViewportSize
    assert (size.x, size.y) == (80, 60)
    c = q.Camera()
    c.getViewportSize = q.iVec2(40, 30)
    assert (c.getViewportSize.x, c.getViewportSize.y) == (40, 30)
