"""Window_.run: log lines, step counts, pausing, refusal of a nested run, failures."""
import textwrap

import pytest

from loop_snippets import PRELUDE

NESTED = "Cannot call Window::run while the window is already running. Try using a Timer instead"


def run(isolated, code, **kw):
    return isolated(PRELUDE + textwrap.dedent(code), **kw)


def info_lines(result):
    return [l[len("INFO: "):] for l in result.stderr.splitlines() if l.startswith("INFO: ")]


@pytest.mark.parametrize("steps, step_time", [(1, 16), (7, 16), (5, 3)])
def test_run_n_steps_advances_the_simulation_time_by_n_steps(isolated, steps, step_time):
    r = run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        w.simulationStepTime = {step_time}
        w.run({steps})
        assert w.simulationTime == {steps} * {step_time}, w.simulationTime
        assert w.frameTime >= 0
    """).check()
    assert info_lines(r) == ["Initializing Quarn Engine", "Creating window", "Running", "Closing window",
                             "Shutting down Quarn Engine"]


def test_run_zero_and_close_before_run_run_no_frame(isolated):
    r = run(isolated, """
        c = q.Context()
        log = []
        for close_first in (False, True):
            w = q.Window_(q.iVec2(64, 64))
            em = w.create(q.EventManager_)
            em.create(Recorder, log)
            push(record(QUIT))
            if close_first:
                w.close()
                w.run()
            else:
                w.run(0)
            assert w.simulationTime == 0
            assert log == [], "a frame ran"
            assert queued(QUIT) == 1
            sdl.SDL_FlushEvents(0, 0xFFFFFFFF)
    """).check()
    assert info_lines(r)[2:8] == ["Running", "Closing window", "Creating window", "Requested close", "Running",
                                  "Closing window"]


def test_close_from_a_listener_ends_the_run_after_that_frame(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        em = w.create(q.EventManager_)
        seen = []
        class Closer(q.EventListener_):
            def handleEvent_(self, window, event):
                if etype(event) != 0x200:  # the window event of its creation
                    seen.append(etype(event))
                if etype(event) == QUIT:
                    window.close()
        em.create(Closer)
        push(record(QUIT))
        w.run()
        assert seen == [QUIT]
        # The request was cleared: a new window's run is not affected.
    """).check()


def test_huge_speed_factor_gives_bounded_frames(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        w.simulationSpeedFactor = 1e30
        w.minFPSForAcceleratedSim = 0.0
        w.simulationStepTime = 1
        w.run(25000)
        assert w.simulationTime == 25000
    """, timeout=60).check()


def test_nested_run_is_refused_and_the_loop_goes_on(isolated):
    run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        em = w.create(q.EventManager_)
        errors = []
        class Nester(q.EventListener_):
            def handleEvent_(self, window, event):
                if etype(event) != QUIT:
                    return
                try:
                    window.run(1)
                except RuntimeError as e:
                    errors.append(str(e))
        em.create(Nester)
        push(record(QUIT))
        w.run(3)
        assert errors == [{NESTED!r}], errors
        assert w.simulationTime == 48
    """).check()


def test_listener_exception_reaches_the_caller_unchanged(isolated):
    r = run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        em = w.create(q.EventManager_)
        class Boom(Exception):
            pass
        raised = Boom("from the listener")
        class Thrower(q.EventListener_):
            def handleEvent_(self, window, event):
                raise raised
        em.create(Thrower)
        push(record(QUIT))
        try:
            w.run()
        except Boom as e:
            assert e is raised
        else:
            raise AssertionError("no exception")
        assert sdl.SDL_GetWindowFromID(1) is None
        try:
            w.run()
        except RuntimeError as e:
            assert "window is closed" in str(e)
        # A new window runs normally afterwards.
        w2 = q.Window_(q.iVec2(64, 64))
        w2.run(2)
        assert w2.simulationTime == 32
    """).check()
    assert "Closing window" in info_lines(r)


@pytest.mark.parametrize("setting", [
    "w.simulationStepTime = 0", "w.simulationStepTime = -16",
    "w.simulationSpeedFactor = float('nan')", "w.simulationSpeedFactor = float('inf')",
])
def test_a_counted_run_refuses_settings_that_never_step(isolated, setting):
    r = run(isolated, f"""
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        {setting}
        try:
            w.run(3)
        except ValueError as e:
            assert "simulationStepTime" in str(e), e
        else:
            raise AssertionError("ran")
        assert w.simulationTime == 0
        # a change during the run ends it with the same error, after the end actions
        w.simulationStepTime, w.simulationSpeedFactor = 16, 1.0
        tm = w.create(q.TimerManager)
        def spoil():
            {setting}
        tm.addTimer(spoil, 0.032, False)
        try:
            w.run(1000)
        except ValueError:
            pass
        else:
            raise AssertionError("ran on")
        assert w.simulationTime < 200 and sdl.SDL_GetWindowFromID(1) is None
    """, timeout=60).check()
    assert info_lines(r).count("Closing window") == 1


@pytest.mark.parametrize("sig, outcome", [("SIGINT", "KeyboardInterrupt"), ("SIGTERM", "handler")])
def test_signals_end_a_running_loop(isolated, sig, outcome):
    r = run(isolated, f"""
        import os, signal
        class Stop(Exception):
            pass
        def handler(*a):
            raise Stop()
        if {outcome!r} == "handler":
            signal.signal(signal.{sig}, handler)
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        tm = w.create(q.TimerManager)
        tm.addTimer(lambda: os.kill(os.getpid(), signal.{sig}), 0.05, False)
        try:
            w.run()
        except (KeyboardInterrupt, Stop) as e:
            print(type(e).__name__)
        assert sdl.SDL_GetWindowFromID(1) is None
    """, timeout=60).check()
    assert r.stdout.split() == ["KeyboardInterrupt" if outcome == "KeyboardInterrupt" else "Stop"]
    assert "Closing window" in info_lines(r)


def test_sigterm_without_a_handler_ends_the_process(isolated):
    r = run(isolated, """
        import os, signal
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        tm = w.create(q.TimerManager)
        tm.addTimer(lambda: os.kill(os.getpid(), signal.SIGTERM), 0.05, False)
        w.run()
    """, timeout=60)
    assert r.returncode == -15, (r.returncode, r.stderr)
