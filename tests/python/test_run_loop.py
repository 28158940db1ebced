"""Window_.run: log lines, step counts, pausing, refusal of a nested run or of another window's run,
the Context deleted during a run, failures."""
import gc
import os
import signal

import pytest

import quarnengine as q
from sdl_input import QUIT, Recorder, etype, push, queued, record, sdl
from window_scene import raises, read_pixels

NESTED = "Cannot call Window::run while the window is already running. Try using a Timer instead"

pytestmark = pytest.mark.forked


def info_lines(capfd):
    return [line[len("INFO: "):] for line in capfd.readouterr().err.splitlines() if line.startswith("INFO: ")]


@pytest.mark.parametrize("steps, step_time", [(1, 16), (7, 16), (5, 3)])
def test_run_n_steps_advances_the_simulation_time_by_n_steps(capfd, steps, step_time):
    c = q.Context()
    w = q.Window_(q.iVec2(64, 64))
    w.simulationStepTime = step_time
    w.run(steps)
    assert w.simulationTime == steps * step_time
    assert w.frameTime >= 0
    del w, c
    assert info_lines(capfd) == ["Initializing Quarn Engine", "Creating window", "Running", "Closing window",
                                 "Shutting down Quarn Engine"]


def test_run_zero_and_close_before_run_run_no_frame(context, capfd):
    for close_first, lines in [(False, ["Creating window", "Running", "Closing window"]),
                               (True, ["Creating window", "Requested close", "Running", "Closing window"])]:
        w = q.Window_(q.iVec2(64, 64))
        log = []
        w.create(q.EventManager_).create(Recorder, log)
        push(record(QUIT))
        if close_first:
            w.close()
            w.run()
        else:
            w.run(0)
        assert w.simulationTime == 0
        assert log == [], "a frame ran"
        assert queued(QUIT) == 1
        assert info_lines(capfd) == lines
        sdl.SDL_FlushEvents(0, 0xFFFFFFFF)


class Closer(q.EventListener_):
    def __init__(self, manager):
        super().__init__(manager)
        self.seen = []

    def handleEvent_(self, window, event):
        if etype(event) != 0x200:  # the window event of its creation
            self.seen.append(etype(event))
        if etype(event) == QUIT:
            window.close()


def test_close_from_a_listener_ends_the_run_after_that_frame(window):
    closer = window.create(q.EventManager_).create(Closer)
    push(record(QUIT))
    window.run()
    assert closer.seen == [QUIT]
    # The request was cleared: a new window's run is not affected.
    w2 = q.Window_(q.iVec2(64, 64))
    w2.run(2)
    assert w2.simulationTime == 32


@pytest.mark.parametrize("nb_steps", [-2, -5, -2**31])
def test_any_negative_count_runs_until_close(window, nb_steps):
    timers = window.create(q.TimerManager)
    steps = []

    def step():
        steps.append(window.simulationTime)
        if len(steps) == 40:
            window.close()

    timers.addTimer(step, 0.0, True)
    window.run(nb_steps)
    assert len(steps) >= 40 and window.simulationTime >= 40 * 16


@pytest.mark.parametrize("stop", [
    pytest.param(lambda w: setattr(w, "paused", True), id="paused"),
    pytest.param(lambda w: setattr(w, "simulationSpeedFactor", 0.0), id="speed factor 0"),
])
@pytest.mark.parametrize("factor", [100.0, 1000.0])
def test_a_stop_set_from_a_step_holds_from_the_next_step_and_frames_go_on(window, stop, factor):
    window.simulationSpeedFactor = factor
    window.minFPSForAcceleratedSim = 0.0  # every step that is due runs unless something stops them
    timers = window.create(q.TimerManager)
    steps, frames_after = [], []

    def step():
        steps.append(window.simulationTime)
        if len(steps) == 5:
            stop(window)

    def frame():
        if len(steps) >= 5:
            frames_after.append(len(steps))
            if len(frames_after) == 3:
                window.close()

    timers.addTimer(step, 0.0, True)
    timers.addAbsoluteTimer(frame, 0.0, True)
    window.run()
    # At these factors a frame of 1 ms owes 6 steps or more: the 5th step's frame had more due.
    assert steps == [16 * i for i in range(1, 6)]
    assert frames_after == [5, 5, 5], "the frames were not updated and drawn on"


def test_huge_speed_factor_gives_bounded_frames(window):
    window.simulationSpeedFactor = 1e30
    window.minFPSForAcceleratedSim = 0.0
    window.simulationStepTime = 1
    window.run(25000)
    assert window.simulationTime == 25000


class Nester(q.EventListener_):
    def __init__(self, manager):
        super().__init__(manager)
        self.errors = []

    def handleEvent_(self, window, event):
        if etype(event) != QUIT:
            return
        with pytest.raises(RuntimeError) as e:
            window.run(1)
        self.errors.append(str(e.value))


def test_nested_run_is_refused_and_the_loop_goes_on(window):
    nester = window.create(q.EventManager_).create(Nester)
    push(record(QUIT))
    window.run(3)
    assert nester.errors == [NESTED]
    assert window.simulationTime == 48


class Boom(Exception):
    pass


class Thrower(q.EventListener_):
    def handleEvent_(self, window, event):
        raise self.error


def test_listener_exception_reaches_the_caller_unchanged(window, capfd):
    thrower = window.create(q.EventManager_).create(Thrower)
    thrower.error = Boom("from the listener")
    push(record(QUIT))
    with pytest.raises(Boom) as e:
        window.run()
    assert e.value is thrower.error
    assert sdl.SDL_GetWindowFromID(1) is None
    assert "Closing window" in info_lines(capfd)
    with pytest.raises(RuntimeError, match="window is closed"):
        window.run()
    # A new window runs normally afterwards.
    w2 = q.Window_(q.iVec2(64, 64))
    w2.run(2)
    assert w2.simulationTime == 32


NEVER_STEP = [("simulationStepTime", 0), ("simulationStepTime", -16),
              ("simulationSpeedFactor", float("nan")), ("simulationSpeedFactor", float("inf")),
              ("simulationSpeedFactor", -1.0)]


def close_after(window, seconds):
    """Ends a run that would otherwise wait for good, so that a fault fails the test instead."""
    window.create(q.TimerManager).addAbsoluteTimer(window.close, seconds, False)


def test_a_counted_run_refuses_settings_that_never_step(window, capfd):
    close_after(window, 5.0)
    for setting, value in NEVER_STEP:
        setattr(window, setting, value)
        with pytest.raises(ValueError, match="simulationStepTime"):
            window.run(3)
        assert window.simulationTime == 0
        window.simulationStepTime, window.simulationSpeedFactor = 16, 1.0
    assert "Closing window" not in info_lines(capfd)


@pytest.mark.parametrize("setting, value", NEVER_STEP)
def test_such_a_setting_made_while_running_ends_the_run_after_its_end_actions(window, capfd, setting, value):
    close_after(window, 5.0)
    tm = window.create(q.TimerManager)
    tm.addTimer(lambda: setattr(window, setting, value), 0.032, False)
    with pytest.raises(ValueError, match="simulationStepTime"):
        window.run(1000)
    assert window.simulationTime < 200 and sdl.SDL_GetWindowFromID(1) is None
    assert info_lines(capfd).count("Closing window") == 1


class Stop(Exception):
    pass


def stop(*args):
    raise Stop()


@pytest.mark.parametrize("sig, handler, error", [
    (signal.SIGINT, signal.default_int_handler, KeyboardInterrupt),
    (signal.SIGTERM, stop, Stop),
], ids=["SIGINT", "SIGTERM_with_a_handler"])
def test_signals_end_a_running_loop(window, capfd, sig, handler, error):
    signal.signal(sig, handler)  # this process ends with the test
    tm = window.create(q.TimerManager)
    tm.addTimer(lambda: os.kill(os.getpid(), sig), 0.05, False)
    with pytest.raises(error):
        window.run()
    assert sdl.SDL_GetWindowFromID(1) is None
    assert "Closing window" in info_lines(capfd)


def test_sigterm_without_a_handler_ends_the_process(isolated):
    r = isolated("""
        import os, signal, quarnengine as q
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        tm = w.create(q.TimerManager)
        tm.addTimer(lambda: os.kill(os.getpid(), signal.SIGTERM), 0.05, False)
        w.run()
    """, timeout=60)
    assert r.returncode == -signal.SIGTERM, (r.returncode, r.stderr)


ANOTHER_RUNNING = ("Cannot call Window::run while another window is running: one window runs at a time, and the "
                   "end of a run ends the OpenGL context that the windows share. Make the next window after this "
                   "run has returned")
CONTEXT_DELETED = ("The Context was deleted while a window was running: the run ended after that frame, and SDL "
                   "stopped once it had ended. Keep the Context alive while a window runs")
WHITE = (255, 255, 255)


def white_view(window):
    """A white ground seen from above, filling the window's picture."""
    ground = window.create(q.Heightmap, q.iVec2(32, 24))
    ground.setColors([q.Color(*WHITE)] * (33 * 25))
    camera = q.HeightmapCamera(ground)
    camera.phi, camera.theta, camera.radius = 1.0, -90.0, 10.0
    window.camera = camera
    return ground


def corners(width, height):
    shown = read_pixels(width, height)
    return {shown(x, y) for x in (0, width - 1) for y in (0, height - 1)}


@pytest.mark.parametrize("made", ["before the run", "in the callback"])
def test_another_windows_run_from_a_callback_is_refused_and_this_run_goes_on(context, made):
    w = q.Window_(q.iVec2(64, 48))
    others = [q.Window_(q.iVec2(64, 48))] if made == "before the run" else []
    white_view(w)
    errors = []

    def step():
        if w.simulationTime == 48:
            if not others:
                others.append(q.Window_(q.iVec2(64, 48)))
            with pytest.raises(RuntimeError) as e:
                others[0].run(5)
            errors.append(str(e.value))

    shots = []
    tm = w.create(q.TimerManager)
    tm.addTimer(step, 0.0, True)
    tm.addAbsoluteTimer(lambda: shots.append(corners(64, 48)), 0, True)
    w.run(20)
    assert errors == [ANOTHER_RUNNING]
    assert w.simulationTime == 320 and others[0].simulationTime == 0
    assert shots[-1] == {WHITE}, "the run did not draw on after the refused call"
    # As the text says: the other window shared the context that this run ended.
    with raises(RuntimeError, "OpenGL context is gone"):
        others[0].run(1)


@pytest.mark.parametrize("made", ["before the run", "during the run"])
def test_a_window_made_beside_the_running_one_leaves_its_picture_whole(context, made):
    """Windows share the one GL context: a smaller window made beside this one must not leave
    its size to the frames this one draws."""
    w = q.Window_(q.iVec2(64, 48))
    white_view(w)
    others = [q.Window_(q.iVec2(20, 10))] if made == "before the run" else []
    shots = []

    def frame():
        if len(shots) == 2 and not others:
            others.append(q.Window_(q.iVec2(20, 10)))
        shots.append(corners(64, 48))
        if len(shots) == 6:
            w.close()

    w.create(q.TimerManager).addAbsoluteTimer(frame, 0, True)
    w.run()
    assert shots[-1] == {WHITE}


@pytest.mark.parametrize("then_new", [False, True], ids=["deleted", "deleted and made again"])
def test_deleting_the_context_during_a_run_ends_it_after_that_frame(capfd, then_new):
    held = {"context": q.Context()}
    w = q.Window_(q.iVec2(64, 48))
    white_view(w)
    frames = []
    made = []

    def step():
        if w.simulationTime == 48 and "context" in held:
            del held["context"]
            gc.collect()
            if then_new:
                held["new context"] = q.Context()
            # SDL and the GL context are kept until the run ends.
            made.append(q.Heightmap(w, q.iVec2(2, 2)))
            frames.append("deleted")

    tm = w.create(q.TimerManager)
    tm.addTimer(step, 0.0, True)
    tm.addAbsoluteTimer(lambda: frames.append("frame"), 0, True)
    with raises(RuntimeError, CONTEXT_DELETED, whole=True):
        w.run(1000)
    assert frames[frames.index("deleted"):] == ["deleted", "frame"], "the run went on past that frame"
    assert sdl.SDL_GetWindowFromID(1) is None
    lines = info_lines(capfd)
    assert lines[lines.index("Running"):] == ["Running", "Shutting down Quarn Engine"] + \
        ["Initializing Quarn Engine"] * then_new + ["Closing window"]
    del made, tm, w
    gc.collect()
    if then_new:
        # The new Context keeps SDL: a window runs with it.
        w2 = q.Window_(q.iVec2(32, 32))
        w2.run(2)
        assert w2.simulationTime == 32
    else:
        assert sdl.SDL_WasInit(0) == 0
