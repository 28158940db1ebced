"""Import, load-time globals and the module's shape."""
import sys


def test_import_creates_nothing_and_has_no_docstring(isolated):
    isolated("""
        import ctypes, quarnengine as q
        assert q.__doc__ is None
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        assert sdl.SDL_WasInit(0) == 0, "SDL must not be started by the import"
    """).check()


def test_event_type_registration_failure_fails_the_import(isolated):
    # Exhaust SDL's user event range (32768..65535) but one, so the second type fails.
    r = isolated("""
        import ctypes
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        assert sdl.SDL_RegisterEvents(65535 - 32768) == 32768
        try:
            import quarnengine
        except ImportError as e:
            print("ImportError", e)
        else:
            print("imported")
    """)
    r.check()
    assert r.stdout.startswith("ImportError"), r.stdout
