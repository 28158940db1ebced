"""What tests of running windows share: a Context made in the test's own process, the frame shown
last read back as pixels, and the check of an error's text. Import the `context` fixture into a test
module to use it; its tests carry `@pytest.mark.forked`, so the Context lives and dies in a fork."""
import ctypes
import os
import re

import pytest

import quarnengine as q

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

_gl = ctypes.CDLL("libGL.so.1")
_gl.glGetIntegerv.argtypes = [ctypes.c_uint, ctypes.POINTER(ctypes.c_int)]
READ_FRAMEBUFFER, READ_FRAMEBUFFER_BINDING = 0x8CA8, 0x8CAA


def headless(monkeypatch):
    """SDL reads its driver at init: without a display of the caller's, the offscreen one."""
    monkeypatch.setenv("QUARN_SOURCE_PATH", os.environ.get("QUARN_SOURCE_PATH", ROOT))
    monkeypatch.setenv("SDL_VIDEODRIVER", os.environ.get("SDL_VIDEODRIVER", "offscreen"))


def on_display(monkeypatch, display):
    """For a Context made afterwards: SDL's X11 driver on `display` (the `xvfb` fixture's)."""
    monkeypatch.setenv("QUARN_SOURCE_PATH", os.environ.get("QUARN_SOURCE_PATH", ROOT))
    monkeypatch.setenv("SDL_VIDEODRIVER", "x11")
    monkeypatch.setenv("DISPLAY", display)


@pytest.fixture
def context(monkeypatch):
    """A Context for the test, ended with the test: the windows it closes outlive it, as in a game
    whose Context goes first."""
    headless(monkeypatch)
    made = q.Context()
    yield
    del made


def read_pixels(width, height):
    """The window's frame shown last (framebuffer 0, which under the offscreen driver still holds it
    while the next frame updates), as a function of (x, y) from the top left giving (r, g, b)."""
    bound = ctypes.c_int()
    _gl.glGetIntegerv(READ_FRAMEBUFFER_BINDING, bound)
    _gl.glBindFramebuffer(READ_FRAMEBUFFER, 0)
    buf = (ctypes.c_ubyte * (width * height * 4))()
    _gl.glReadPixels(0, 0, width, height, 0x1908, 0x1401, buf)  # GL_RGBA, GL_UNSIGNED_BYTE
    _gl.glBindFramebuffer(READ_FRAMEBUFFER, bound.value)
    data = bytes(buf)

    def pixel(x, y):
        i = ((height - 1 - y) * width + x) * 4
        return tuple(data[i:i + 3])
    return pixel


def raises(error, text="", whole=False):
    """pytest.raises for `error` whose message holds `text`, or is exactly `text` when `whole`."""
    pattern = re.escape(text)
    return pytest.raises(error, match="^" + pattern + "$" if whole else pattern)
