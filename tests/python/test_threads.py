"""Calls from another Python thread: the OpenGL context is current on the thread that made the
window alone, so every call that needs it is refused elsewhere, and the owner's windows go on."""
import threading

import pytest

import quarnengine as q
from png_writer import write_png
from window_scene import raises

pytestmark = pytest.mark.forked

OTHER_THREAD_GL = ("Trying to access OpenGL functions from a thread other than the one that made the window: the gl "
                   "context is current on that thread alone. Make this call from the thread that made the Context "
                   "and the Window.")
OTHER_THREAD_WINDOW = ("Cannot create a Window on this thread: SDL's windows and the OpenGL context they share belong "
                       "to the thread that made the Context. Make windows, and the calls that draw, on that thread")


def on_another_thread(call):
    """What `call` raised on a thread of its own (None if it returned)."""
    outcome = []

    def body():
        try:
            call()
        except BaseException as e:  # noqa: B902 - handed to the test
            outcome.append(e)
        else:
            outcome.append(None)

    worker = threading.Thread(target=body)
    worker.start()
    worker.join(60)
    assert outcome, "the thread did not finish"
    return outcome[0]


@pytest.fixture
def scene(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_png("red.png", 4, 8, 6, [b"\xff\x00\x00\xff" * 4] * 8)
    context = q.Context()
    window = q.Window_(q.iVec2(48, 32))
    terrain = window.create(q.Heightmap, q.iVec2(4, 4))
    units = window.create(q.UnitManager, terrain)
    yield window, terrain, units
    del window, terrain, units
    del context


GL_CALLS = [
    pytest.param(lambda w, t, u: q.Texture("red.png"), OTHER_THREAD_GL, id="Texture"),
    pytest.param(lambda w, t, u: u.create(q.Unit, q.UnitAsset(["red.png"]), q.Vec2(1, 1)), OTHER_THREAD_GL,
                 id="a unit of a new image asset"),
    pytest.param(lambda w, t, u: w.create(q.Heightmap, q.iVec2(2, 2)), OTHER_THREAD_GL, id="create Heightmap"),
    pytest.param(lambda w, t, u: w.create(q.UIManager_), OTHER_THREAD_GL, id="create UIManager_"),
    pytest.param(lambda w, t, u: setattr(w, "camera", q.Camera()), OTHER_THREAD_GL, id="set camera"),
    pytest.param(lambda w, t, u: setattr(w, "windowSize", q.iVec2(40, 40)), OTHER_THREAD_GL, id="set windowSize"),
    pytest.param(lambda w, t, u: setattr(w.camera, "getViewportSize", q.iVec2(8, 8)), OTHER_THREAD_GL,
                 id="set the camera's viewport size"),
    pytest.param(lambda w, t, u: w.camera.screenToWorldPos(q.iVec2(1, 1)), OTHER_THREAD_GL, id="screenToWorldPos"),
    pytest.param(lambda w, t, u: w.run(1), OTHER_THREAD_GL, id="run"),
    pytest.param(lambda w, t, u: q.Window_(q.iVec2(32, 32)), OTHER_THREAD_WINDOW, id="Window_"),
]


@pytest.mark.parametrize("call, message", GL_CALLS)
def test_gl_calls_from_another_thread_raise_and_change_nothing(scene, call, message):
    window, terrain, units = scene
    camera, elements = window.camera, window.getElements()
    error = on_another_thread(lambda: call(window, terrain, units))
    assert isinstance(error, RuntimeError) and str(error) == message, repr(error)
    assert window.camera is camera and window.getElements() == elements
    assert window.windowSize == q.iVec2(48, 32) and camera.getViewportSize == q.iVec2(48, 32)
    assert units.getElements() == []
    # The owner's window still draws, and new GL objects on its thread work.
    texture = q.Texture("red.png")
    unit = units.create(q.Unit, q.UnitAsset(["red.png"]), q.Vec2(1, 1))
    assert texture.filePath == "red.png" and units.getElements() == [unit]
    second = q.Window_(q.iVec2(16, 16))
    assert second.camera.getViewportSize == q.iVec2(16, 16)
    window.run(2)
    assert window.simulationTime == 32


@pytest.mark.parametrize("loaded_before", [True, False], ids=["a path the terrain loaded", "a new path"])
def test_terrain_textures_are_refused_on_another_thread_whatever_the_path(scene, loaded_before):
    window, terrain, units = scene
    if loaded_before:
        assert terrain.loadTexture("red.png") == 0
    error = on_another_thread(lambda: terrain.loadTexture("red.png"))
    assert isinstance(error, RuntimeError) and str(error) == OTHER_THREAD_GL, repr(error)
    # On the owner's thread the path loads once, as before.
    assert terrain.loadTexture("red.png") == 0
    assert terrain.loadTexture("red.png") == 0


def test_calls_that_need_no_gl_work_from_another_thread(scene):
    window, terrain, units = scene
    timers = window.create(q.TimerManager)
    fired = []

    def elsewhere():
        assert window.windowSize == q.iVec2(48, 32)
        assert q.Vec2(1, 2) + q.Vec2(3, 4) == q.Vec2(4, 6)
        timers.addTimer(lambda: fired.append(window.simulationTime), 0.016, False)

    assert on_another_thread(elsewhere) is None
    window.run(2)
    assert fired == [32]


def test_a_window_asked_for_by_another_thread_during_a_run_leaves_the_run_alone(scene):
    window, terrain, units = scene
    seen = []

    def step():
        if not seen:
            seen.append(on_another_thread(lambda: q.Window_(q.iVec2(32, 32))))

    window.create(q.TimerManager).addTimer(step, 0.0, True)
    window.run(3)
    assert isinstance(seen[0], RuntimeError) and str(seen[0]) == OTHER_THREAD_WINDOW
    assert window.simulationTime == 48
    # Its context went with the run; the next window of this thread makes a new one and draws.
    after = q.Window_(q.iVec2(16, 16))
    after.run(1)
    assert after.simulationTime == 16


def test_the_thread_that_makes_the_context_owns_the_windows():
    made = {}

    def game():
        made["context"] = q.Context()
        made["window"] = q.Window_(q.iVec2(24, 24))
        made["window"].run(2)
        made["time"] = made["window"].simulationTime
        made["next"] = q.Window_(q.iVec2(24, 24))

    assert on_another_thread(game) is None
    assert made["time"] == 32
    with raises(RuntimeError, OTHER_THREAD_WINDOW, whole=True):
        q.Window_(q.iVec2(24, 24))
    with raises(RuntimeError, OTHER_THREAD_GL, whole=True):
        made["next"].run(1)
    del made["next"], made["window"]
    del made["context"]
