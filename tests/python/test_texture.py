"""Texture from Python without a window: the context error, and no keyword for the path."""
import pytest

from png_writer import PNG_WRITER

NO_CONTEXT = "Trying to access OpenGL functions without having a valid gl context. Please create a Window."


@pytest.mark.parametrize("args", ["", "'missing.png'"])
def test_texture_needs_a_window(isolated, args):
    isolated(f"""
        import quarnengine as q
        try:
            q.Texture({args})
        except RuntimeError as e:
            assert str(e) == {NO_CONTEXT!r}, e
        else:
            raise AssertionError("no error")
        ctx = q.Context()
        try:
            q.Texture({args})
        except RuntimeError as e:
            assert str(e) == {NO_CONTEXT!r}, e
        else:
            raise AssertionError("no error with a Context but no window")
    """).check()


def test_path_is_positional_only():
    import quarnengine as q
    with pytest.raises(TypeError):
        q.Texture(path="x.png")
    assert "filePath" in dir(q.Texture)


def test_textures_load_in_a_window(isolated, tmp_path):
    isolated(PNG_WRITER + f"""
import os
import quarnengine as q
os.chdir({str(tmp_path)!r})
ctx = q.Context()
w = q.Window_(q.iVec2(64, 48))
write_png("rgb.png", 5, 3, 2, [bytes(range(i, i + 15)) for i in range(3)])
write_png("rgba.png", 3, 2, 6, [bytes(12), bytes(range(12))])
write_png("paletted.png", 2, 1, 3, [bytes([0, 1])], palette=bytes([255, 0, 0, 0, 255, 0]))
for path in ("rgb.png", "./rgba.png", {str(tmp_path / "rgb.png")!r}):
    assert q.Texture(path).filePath == path
assert q.Texture().filePath == ""
try:
    q.Texture("paletted.png")
except ValueError as e:
    assert str(e) == "Error in Texture::loadFromFile: format is not true color", e
else:
    raise AssertionError("paletted image accepted")
for missing in ("", "absent.png"):
    try:
        q.Texture(missing)
    except RuntimeError as e:
        assert str(e), "SDL's error text"
    else:
        raise AssertionError("no error for " + repr(missing))
""").check()


def test_texture_kept_past_its_window(isolated, tmp_path):
    """A texture of a finished window is released harmlessly, also after a new window made a new context."""
    isolated(PNG_WRITER + f"""
import quarnengine as q
path = {str(tmp_path / "t.png")!r}
write_png(path, 2, 2, 2, [bytes(6), bytes(6)])
ctx = q.Context()
w1 = q.Window_(q.iVec2(32, 32))
old = [q.Texture(path) for _ in range(3)]
cam = w1.camera
w1.run(0)
try:
    q.Texture(path)
except RuntimeError as e:
    assert "valid gl context" in str(e), e
else:
    raise AssertionError("texture made without a context")
try:
    cam.screenToWorldPos(q.iVec2(1, 1))
except RuntimeError as e:
    assert "valid gl context" in str(e), e
else:
    raise AssertionError("picked without a context")
del old[0]
w2 = q.Window_(q.iVec2(32, 32))
new = [q.Texture(path) for _ in range(3)]
del old[:]
w2.camera = cam  # targets of the first context are made again
assert cam.getViewportSize.x == 32
w2.run(2)
assert all(t.filePath == path for t in new)
del new
""").check()


def test_window_camera_has_the_window_size(isolated):
    isolated("""
import quarnengine as q
ctx = q.Context()
w = q.Window_(q.iVec2(80, 60))
size = w.camera.getViewportSize
assert (size.x, size.y) == (80, 60)
c = q.Camera()
c.getViewportSize = q.iVec2(40, 30)
assert (c.getViewportSize.x, c.getViewportSize.y) == (40, 30)
""").check()
