"""Window_.run: log lines, step counts, pausing, refusal of a nested run, failures."""
import os
import signal

import pytest

import quarnengine as q
from sdl_input import QUIT, Recorder, etype, push, queued, record, sdl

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
              ("simulationSpeedFactor", float("nan")), ("simulationSpeedFactor", float("inf"))]


def test_a_counted_run_refuses_settings_that_never_step(window, capfd):
    for setting, value in NEVER_STEP:
        setattr(window, setting, value)
        with pytest.raises(ValueError, match="simulationStepTime"):
            window.run(3)
        assert window.simulationTime == 0
        window.simulationStepTime, window.simulationSpeedFactor = 16, 1.0
    assert "Closing window" not in info_lines(capfd)


@pytest.mark.parametrize("setting, value", NEVER_STEP)
def test_such_a_setting_made_while_running_ends_the_run_after_its_end_actions(window, capfd, setting, value):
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
