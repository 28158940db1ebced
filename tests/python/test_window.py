"""Window_: construction, properties, camera, size, and what is left after its run."""
import ctypes
import os
import signal
import time

import pytest

import quarnengine as q
from window_scene import context, headless, raises, read_pixels  # noqa: F401
from sdl_input import sdl

pytestmark = pytest.mark.forked
CLOSED = "This window is closed: its SDL window was destroyed when its run ended. Please create a new Window"


@pytest.mark.parametrize("make, size", [
    pytest.param(lambda: q.Window_(), (1024, 768), id="default"),
    pytest.param(lambda: q.Window_(q.iVec2(800, 600)), (800, 600), id="size"),
    pytest.param(lambda: q.Window_(q.iVec4(0, 0, -1, 500)), (1024, 500), id="rect keeping the width"),
    pytest.param(lambda: q.Window_(windowFlags=0), (1024, 768), id="flags"),
    pytest.param(lambda: q.Window_(windowScreenRect=q.iVec4(10, 20, 300, -7), windowFlags=0), (300, 768),
                 id="rect keeping the height"),
    pytest.param(lambda: q.Window_(q.iVec2(0, 48)), (1, 48), id="a side of 0, which SDL makes 1"),
])
def test_window_size_from_the_constructor(context, capfd, make, size):
    w = make()
    assert (w.windowSize.x, w.windowSize.y) == size, w.windowSize
    assert w.camera.getViewportSize == q.iVec2(*size)
    assert "INFO: Creating window" in capfd.readouterr().err


@pytest.mark.parametrize("size", [(-5, 48), (48, -1), (-1, -1), (-2**31, 10)])
def test_a_negative_side_of_the_size_is_refused_before_a_window_is_made(context, capfd, size):
    # Only the rectangle form reads a negative side as the default one.
    with raises(ValueError, "Invalid windowSize (%d, %d): a side can't be negative" % size):
        q.Window_(q.iVec2(*size))
    with raises(ValueError, "a side can't be negative"):
        q.Window_(windowSize=q.iVec2(*size), windowFlags=0)
    assert sdl.SDL_GetWindowFromID(1) is None
    assert "Creating window" not in capfd.readouterr().err


def test_window_defaults(context):
    w = q.Window_()
    assert (w.frameTime, w.simulationStepTime, w.simulationTime) == (0, 16, 0)
    assert (w.simulationSpeedFactor, w.minFPSForAcceleratedSim, w.paused, w.dpiZoom) == (1.0, 30.0, False, 1.0)
    t = w.absoluteTime
    assert isinstance(t, int) and t >= 0
    assert w.getSDLWindow() == sdl.SDL_GetWindowFromID(1)


def test_plain_properties_are_stored_without_checks(context):
    w = q.Window_()
    w.simulationStepTime = -3
    w.simulationSpeedFactor = float("nan")
    w.minFPSForAcceleratedSim = -1.0
    w.paused = 1
    assert w.simulationStepTime == -3 and w.simulationSpeedFactor != w.simulationSpeedFactor
    assert w.minFPSForAcceleratedSim == -1.0 and w.paused is True


@pytest.mark.parametrize("make", [lambda: q.Window_(q.iVec2(10, 10), -1), lambda: q.Window_(2.5)],
                         ids=["negative flags", "float as size"])
def test_bad_constructor_arguments(context, make):
    with pytest.raises(TypeError):
        make()


def test_window_needs_a_context(monkeypatch):
    headless(monkeypatch)
    with raises(RuntimeError, "Trying to create a window without having initialized Quarn, please create a "
                              "Context object in the same scope as the window", whole=True):
        q.Window_()


def test_camera_property(context):
    w = q.Window_(q.iVec2(320, 240))
    old = w.camera
    with raises(ValueError, "Invalid Camera object", whole=True):
        w.camera = None
    assert w.camera is old
    cam = q.Camera()
    w.camera = cam
    assert w.camera is cam
    assert cam.getViewportSize == q.iVec2(320, 240)


def test_window_size_setter_resizes_the_camera_framebuffer(context):
    w = q.Window_(q.iVec2(320, 240))
    w.windowSize = q.iVec2(200, 100)
    assert w.windowSize == q.iVec2(200, 100)
    assert w.camera.getViewportSize == q.iVec2(200, 100)
    w.run(2)


def test_after_the_run_the_window_refuses_what_needs_its_sdl_window(context):
    w = q.Window_(q.iVec2(64, 64))
    w.run(0)
    assert sdl.SDL_GetWindowFromID(1) is None
    for action in (lambda: w.windowSize, w.getSDLWindow, lambda: setattr(w, "camera", q.Camera()),
                   lambda: setattr(w, "windowSize", q.iVec2(10, 10)), w.run):
        with raises(RuntimeError, CLOSED, whole=True):
            action()
    # Reading the plain properties still works.
    assert w.simulationTime == 0 and w.camera is not None and w.dpiZoom == 1.0


NO_GL_CONTEXT = "Trying to access OpenGL functions without having a valid gl context. Please create a Window."


@pytest.mark.parametrize("make, error", [
    pytest.param(lambda w, ground, units: w.create(q.UnitManager, ground), NO_GL_CONTEXT, id="unit manager"),
    pytest.param(lambda w, ground, units: w.create(q.HeightmapSelector, ground), NO_GL_CONTEXT, id="brush"),
    pytest.param(lambda w, ground, units: units.create(q.Unit, q.UnitAsset(q.Color(9, 9, 9), q.iVec2(2, 2)),
                                                       q.Vec2(1, 1)), NO_GL_CONTEXT, id="unit"),
    pytest.param(lambda w, ground, units: w.create(q.UIManager_), CLOSED, id="interface"),
])
def test_after_the_run_components_that_draw_are_refused(context, make, error):
    """A window runs once: what needs its GL context or SDL window can't be made for it afterwards."""
    w = q.Window_(q.iVec2(64, 64))
    ground = w.create(q.Heightmap, q.iVec2(4, 4))
    units = w.create(q.UnitManager, ground)
    w.run(1)
    with raises(RuntimeError, error, whole=True):
        make(w, ground, units)
    assert w.getElements() == [ground, units] and units.getElements() == []


def test_destroying_the_context_closes_its_windows(monkeypatch):
    headless(monkeypatch)
    c = q.Context()
    w = q.Window_(q.iVec2(64, 64))
    del c
    for action in (lambda: w.windowSize, w.run):
        with raises(RuntimeError, CLOSED, whole=True):
            action()
    # A later Context and window start from a clean state.
    c = q.Context()
    w2 = q.Window_(q.iVec2(64, 64))
    w2.run(1)
    assert w2.simulationTime == 16


def test_failed_constructor_destroys_its_sdl_window(monkeypatch):
    # Mesa then refuses the 3.3 core context the window asks for.
    headless(monkeypatch)
    monkeypatch.setenv("MESA_GL_VERSION_OVERRIDE", "3.1")
    c = q.Context()
    with pytest.raises(RuntimeError):
        q.Window_(q.iVec2(64, 64))
    assert sdl.SDL_GetWindowFromID(1) is None
    del c


def test_window_shares_a_recorded_context_and_works_after_another_run(context):
    sdl.SDL_GL_GetCurrentContext.restype = ctypes.c_void_p
    a = q.Window_(q.iVec2(64, 64))
    ctx = sdl.SDL_GL_GetCurrentContext()
    b = q.Window_(q.iVec2(32, 32))
    assert sdl.SDL_GL_GetCurrentContext() == ctx, "a second window made a context of its own"
    b.run(1)
    # b's run ended the shared context: a cannot draw any more.
    with raises(RuntimeError, "OpenGL context is gone"):
        a.run(1)
    old_camera = a.camera
    c2 = q.Window_(q.iVec2(48, 48))
    c2.camera = old_camera  # its stale targets are made again in the new context
    assert c2.camera.getViewportSize == q.iVec2(48, 48)
    del old_camera, a
    c2.run(3)
    assert c2.simulationTime == 48


class Game(q.Window_):
    def __init__(self, title):
        q.Window_.__init__(self, q.iVec2(64, 64))
        self.title = title


def test_python_subclass_of_window_is_what_components_see(context):
    g = Game("demo")
    em = g.create(q.EventManager_)
    listener = em.create(q.EventListener_)
    assert em.manager is g and em.window is g and listener.window is g
    assert g.getElements() == [em] and g.title == "demo"
    g.run(1)
    assert g.simulationTime == 16


@pytest.mark.parametrize("size", [(2**31 - 1, 2**31 - 1), (1, 2**30), (2**30, 1), (-1, 10), (10, -5)])
def test_sizes_past_the_gl_limits_are_refused_before_anything_changes(context, size):
    w = q.Window_(q.iVec2(64, 48))
    cam = w.camera
    for set_size in (lambda: setattr(w, "windowSize", q.iVec2(*size)),
                     lambda: setattr(cam, "getViewportSize", q.iVec2(*size))):
        with raises(ValueError, "Invalid size"):
            set_size()
        assert w.windowSize == q.iVec2(64, 48) and cam.getViewportSize == q.iVec2(64, 48)
    w.run(1)


@pytest.mark.parametrize("size", [(0, 0), (0, 10), (10, 0)])
def test_an_empty_window_side_is_refused_before_anything_changes(context, size):
    # SDL keeps the window as it is, and no framebuffer has an empty side.
    w = q.Window_(q.iVec2(64, 48))
    cam = w.camera
    for set_size in (lambda: setattr(w, "windowSize", q.iVec2(*size)),
                     lambda: setattr(cam, "getViewportSize", q.iVec2(*size)),
                     lambda: setattr(q.Camera(), "getViewportSize", q.iVec2(*size))):
        with raises(ValueError, "Invalid size (%d, %d): each side must lie between 1 and " % size):
            set_size()
        assert w.windowSize == q.iVec2(64, 48) and cam.getViewportSize == q.iVec2(64, 48)
    w.run(1)


def test_a_picture_smaller_than_the_window_leaves_the_rest_cleared(context):
    """The picture is copied into the bottom left corner; the rest of the window shows the clear
    colour, not what an earlier, larger picture left there."""
    w = q.Window_(q.iVec2(64, 48))
    ground = w.create(q.Heightmap, q.iVec2(32, 24))
    ground.setColors([q.Color(255, 255, 255)] * (33 * 25))
    camera = q.HeightmapCamera(ground)
    camera.phi, camera.theta, camera.radius = 1.0, -90.0, 10.0  # from above, the ground fills the view
    w.camera = camera
    timers = w.create(q.TimerManager)
    shots = []

    def frame():
        shots.append(read_pixels(64, 48))
        if len(shots) == 2:
            camera.getViewportSize = q.iVec2(40, 30)  # from the next frame on
        elif len(shots) == 4:
            w.close()

    timers.addAbsoluteTimer(frame, 0, True)
    w.run()
    big, small = shots[1], shots[3]
    assert {big(x, y) for x in (0, 63) for y in (0, 47)} == {(255, 255, 255)}
    # Rows are counted from the top: the picture's corner is the window's bottom left.
    assert {small(x, y) for x in (0, 39) for y in (18, 47)} == {(255, 255, 255)}
    assert {small(x, y) for x, y in [(40, 47), (63, 47), (0, 17), (63, 0)]} == {(0, 0, 0)}



FORKED = "This process was forked from the one that started SDL: a forked child can't use the parent's video"


def watch(pid, read_end, timeout=20.0):
    """What the child `pid` wrote to the pipe before it ended; a child that hangs is killed and
    fails the test."""
    deadline = time.monotonic() + timeout
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            pytest.fail(f"the forked child hung for {timeout} s")
        time.sleep(0.02)
    with os.fdopen(read_end, "rb") as f:
        return f.read().decode()


def in_child(body):
    """Runs body() in a child forked from this process: the text of the RuntimeError it raised, or
    "returned"."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            try:
                body()
                report = "returned"
            except RuntimeError as e:
                report = str(e)
            os.write(write_end, report.encode())
        finally:
            os._exit(0)
    os.close(write_end)
    return watch(pid, read_end)


@pytest.mark.parametrize("use", [
    pytest.param(lambda w: q.Window_(q.iVec2(64, 64)), id="a new window"),
    pytest.param(lambda w: w.run(2), id="the parent's window run"),
    pytest.param(lambda w: w.windowSize, id="the parent's window size"),
    pytest.param(lambda w: w.create(q.Heightmap, q.iVec2(4, 4)), id="a terrain"),
])
def test_a_forked_child_is_told_it_cannot_use_the_parents_video(context, use):
    window = q.Window_(q.iVec2(64, 64))
    window.create(q.UIManager_).create(q.Plot, "p")
    assert in_child(lambda: use(window)).startswith(FORKED)
    # The child's end, and its deleting what it held, took nothing from the parent.
    window.run(2)
    assert window.simulationTime == 32


def test_a_child_forked_by_a_callback_ends_its_run_with_the_error(context):
    window = q.Window_(q.iVec2(64, 64))
    window.create(q.UIManager_).create(q.Plot, "p")
    parent, children = os.getpid(), []
    read_end, write_end = os.pipe()
    # The child returns from the callback into the parent's loop, whose next frame would draw.
    window.create(q.TimerManager).addTimer(lambda: children or children.append(os.fork()), 0.032, False)
    try:
        report = "returned"
        try:
            window.run(10)
        except RuntimeError as e:
            report = str(e)
        if os.getpid() != parent:
            os.write(write_end, report.encode())
    finally:
        if os.getpid() != parent:
            os._exit(0)
    os.close(write_end)
    assert watch(children[0], read_end).startswith(FORKED)
    assert window.simulationTime == 160
