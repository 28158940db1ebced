"""Window_: construction, properties, camera, size, and what is left after its run."""
import textwrap

import pytest

from loop_snippets import PRELUDE

CLOSED = "This window is closed: its SDL window was destroyed when its run ended. Please create a new Window"


def run(isolated, code, **kw):
    return isolated(PRELUDE + textwrap.dedent(code), **kw)


@pytest.mark.parametrize("make, size", [
    ("q.Window_()", (1024, 768)),
    ("q.Window_(q.iVec2(800, 600))", (800, 600)),
    ("q.Window_(q.iVec4(0, 0, -1, 500))", (1024, 500)),
    ("q.Window_(windowFlags=0)", (1024, 768)),
    ("q.Window_(windowScreenRect=q.iVec4(10, 20, 300, -7), windowFlags=0)", (300, 768)),
])
def test_window_size_from_the_constructor(isolated, make, size):
    r = run(isolated, f"""
        c = q.Context()
        w = {make}
        assert (w.windowSize.x, w.windowSize.y) == {size}, w.windowSize
        assert w.camera.getViewportSize == q.iVec2(*{size})
    """).check()
    assert "INFO: Creating window" in r.stderr


def test_window_defaults_and_plain_properties(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_()
        assert (w.frameTime, w.simulationStepTime, w.simulationTime) == (0, 16, 0)
        assert (w.simulationSpeedFactor, w.minFPSForAcceleratedSim, w.paused, w.dpiZoom) == (1.0, 30.0, False, 1.0)
        t = w.absoluteTime
        assert isinstance(t, int) and t >= 0
        assert w.getSDLWindow() == sdl.SDL_GetWindowFromID(1)
        # Stored without checks.
        w.simulationStepTime = -3
        w.simulationSpeedFactor = float("nan")
        w.minFPSForAcceleratedSim = -1.0
        w.paused = 1
        assert w.simulationStepTime == -3 and w.simulationSpeedFactor != w.simulationSpeedFactor
        assert w.minFPSForAcceleratedSim == -1.0 and w.paused is True
        for bad in ("q.Window_(q.iVec2(10, 10), -1)", "q.Window_(2.5)"):
            try:
                eval(bad)
            except TypeError:
                pass
            else:
                raise AssertionError(bad)
    """).check()


def test_window_needs_a_context(isolated):
    run(isolated, """
        try:
            q.Window_()
        except RuntimeError as e:
            assert str(e) == ("Trying to create a window without having initialized Quarn, please create a "
                              "Context object in the same scope as the window"), str(e)
        else:
            raise AssertionError("no error")
    """).check()


def test_camera_property(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(320, 240))
        old = w.camera
        try:
            w.camera = None
        except ValueError as e:
            assert str(e) == "Invalid Camera object"
        else:
            raise AssertionError("None accepted")
        assert w.camera is old
        cam = q.Camera()
        w.camera = cam
        assert w.camera is cam
        assert cam.getViewportSize == q.iVec2(320, 240)
    """).check()


def test_window_size_setter_resizes_the_camera_framebuffer(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(320, 240))
        w.windowSize = q.iVec2(200, 100)
        assert w.windowSize == q.iVec2(200, 100)
        assert w.camera.getViewportSize == q.iVec2(200, 100)
        w.run(2)
    """).check()


def test_after_the_run_the_window_refuses_what_needs_its_sdl_window(isolated):
    run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        w.run(0)
        assert sdl.SDL_GetWindowFromID(1) is None
        for action in (lambda: w.windowSize, w.getSDLWindow, lambda: setattr(w, "camera", q.Camera()),
                       lambda: setattr(w, "windowSize", q.iVec2(10, 10)), w.run):
            try:
                action()
            except RuntimeError as e:
                assert str(e) == {CLOSED!r}, str(e)
            else:
                raise AssertionError("accepted after the run")
        # Reading the plain properties still works.
        assert w.simulationTime == 0 and w.camera is not None and w.dpiZoom == 1.0
    """).check()


def test_destroying_the_context_closes_its_windows(isolated):
    run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        del c
        for action in (lambda: w.windowSize, w.run):
            try:
                action()
            except RuntimeError as e:
                assert str(e) == {CLOSED!r}, str(e)
            else:
                raise AssertionError("accepted after the Context went")
        # A later Context and window start from a clean state.
        c = q.Context()
        w2 = q.Window_(q.iVec2(64, 64))
        w2.run(1)
        assert w2.simulationTime == 16
    """).check()


def test_failed_constructor_destroys_its_sdl_window(isolated):
    # Mesa then refuses the 3.3 core context the window asks for.
    r = run(isolated, """
        c = q.Context()
        try:
            q.Window_(q.iVec2(64, 64))
        except RuntimeError as e:
            print("refused:", e)
        assert sdl.SDL_GetWindowFromID(1) is None
    """, env={"MESA_GL_VERSION_OVERRIDE": "3.1"}).check()
    assert "refused:" in r.stdout


def test_window_shares_a_recorded_context_and_works_after_another_run(isolated):
    run(isolated, """
        sdl.SDL_GL_GetCurrentContext.restype = ctypes.c_void_p
        c = q.Context()
        a = q.Window_(q.iVec2(64, 64))
        ctx = sdl.SDL_GL_GetCurrentContext()
        b = q.Window_(q.iVec2(32, 32))
        assert sdl.SDL_GL_GetCurrentContext() == ctx, "a second window made a context of its own"
        b.run(1)
        # b's run ended the shared context: a cannot draw any more.
        try:
            a.run(1)
        except RuntimeError as e:
            assert "OpenGL context is gone" in str(e), str(e)
        else:
            raise AssertionError("ran without context")
        old_camera = a.camera
        c2 = q.Window_(q.iVec2(48, 48))
        c2.camera = old_camera  # its stale targets are made again in the new context
        assert c2.camera.getViewportSize == q.iVec2(48, 48)
        del old_camera, a
        c2.run(3)
        assert c2.simulationTime == 48
    """).check()


def test_python_subclass_of_window_is_what_components_see(isolated):
    run(isolated, """
        c = q.Context()
        class Game(q.Window_):
            def __init__(self, title):
                q.Window_.__init__(self, q.iVec2(64, 64))
                self.title = title
        g = Game("demo")
        em = g.create(q.EventManager_)
        listener = em.create(q.EventListener_)
        assert em.manager is g and em.window is g and listener.window is g
        assert g.getElements() == [em] and g.title == "demo"
        g.run(1)
        assert g.simulationTime == 16
    """).check()


@pytest.mark.parametrize("size", ["2**31 - 1, 2**31 - 1", "1, 2**30", "2**30, 1", "-1, 10", "10, -5"])
def test_sizes_past_the_gl_limits_are_refused_before_anything_changes(isolated, size):
    run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 48))
        cam = w.camera
        for set_size in (lambda: setattr(w, "windowSize", q.iVec2({size})),
                         lambda: setattr(cam, "getViewportSize", q.iVec2({size}))):
            try:
                set_size()
            except ValueError as e:
                assert "Invalid size" in str(e), e
            else:
                raise AssertionError("accepted")
            assert w.windowSize == q.iVec2(64, 48) and cam.getViewportSize == q.iVec2(64, 48)
        w.run(1)
    """).check()
