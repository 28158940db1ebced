"""Context: SDL start and stop, log lines, the DPI hint."""
import pytest


def test_context_starts_and_stops_sdl_with_its_log_lines(isolated):
    r = isolated("""
        import ctypes, quarnengine as q
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        sdl.SDL_GetHint.restype = ctypes.c_char_p
        c = q.Context()
        assert sdl.SDL_WasInit(0x20) != 0  # video
        assert sdl.SDL_GetHint(b"SDL_WINDOWS_DPI_AWARENESS") == b"permonitorv2"
        del c
        assert sdl.SDL_WasInit(0) == 0
    """).check()
    lines = [l for l in r.stderr.splitlines() if "Quarn Engine" in l]
    assert lines == ["INFO: Initializing Quarn Engine", "INFO: Shutting down Quarn Engine"], r.stderr


def test_context_keeps_a_dpi_hint_already_set(isolated):
    isolated("""
        import ctypes, quarnengine as q
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        sdl.SDL_GetHint.restype = ctypes.c_char_p
        sdl.SDL_SetHint(b"SDL_WINDOWS_DPI_AWARENESS", b"unaware")
        c = q.Context()
        assert sdl.SDL_GetHint(b"SDL_WINDOWS_DPI_AWARENESS") == b"unaware"
    """).check()


def test_context_reports_a_failed_video_start(isolated):
    isolated("""
        import quarnengine as q
        try:
            q.Context()
        except RuntimeError as e:
            assert str(e).startswith("SDL could not initialize! "), str(e)
        else:
            raise AssertionError("no error")
    """, env={"SDL_VIDEODRIVER": "no-such-driver"}).check()


def test_display_rect_refuses_a_negative_index(isolated):
    isolated("""
        import quarnengine as q
        c = q.Context()
        try:
            q.Context.getDisplayRect(-1)
        except TypeError:
            pass
        else:
            raise AssertionError("negative index accepted")
    """).check()
