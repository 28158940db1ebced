"""Texture from Python without a window: the context error, and no keyword for the path."""
import pytest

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
