"""Timers fired by a TimerManager inside a running window."""
import gc
import time

import pytest

import quarnengine as q

pytestmark = pytest.mark.forked


@pytest.fixture
def tm(window):
    return window.create(q.TimerManager)


def test_simulation_timers_follow_simulation_time(window, tm):
    assert isinstance(tm, q.TimerManager)
    looping, once, ticks = [], [], []
    t = tm.addTimer(lambda: looping.append(window.simulationTime), 0.032, True)
    assert isinstance(t, q.Timer) and t.loop and t.tickRate == 32
    o = tm.addTimer(lambda: once.append(window.simulationTime), 0.05, False)
    tm.addTimer(lambda: ticks.append(window.simulationTime), 0.0, True)
    window.run(10)
    assert window.simulationTime == 160
    # due at 32: 32 is not past 32, so the first call is at 48
    assert looping == [48, 80, 112, 144]
    assert once == [64] and not o.isActive()
    assert ticks == list(range(16, 161, 16))
    assert t.isActive()



def test_the_simulation_clock_and_its_timers_run_on_past_2_to_the_31_ms(window, tm):
    """Steps of 2^28 ms pass 2^31 ms after 8 of them; a 60 s timer then catches up by about 4,470
    calls a step, as it did before."""
    window.simulationStepTime = 2 ** 28
    window.simulationSpeedFactor = 2.0 ** 28  # a step for every ms of the frames
    fired, seen = [0], []

    def count():
        fired[0] += 1

    tm.addTimer(count, 60.0, True)
    # A period-0 timer fires first in each pass: it sees the calls of the steps before.
    tm.addTimer(lambda: seen.append((window.simulationTime, fired[0])), 0.0, True)
    started = time.monotonic()
    window.run(16)
    assert time.monotonic() - started < 30
    assert window.simulationTime == 2 ** 32
    assert [t for t, _ in seen] == [k * 2 ** 28 for k in range(1, 17)]
    calls = [after - before for (_, before), (_, after) in zip(seen, seen[1:] + [(0, fired[0])])]
    assert all(4473 <= c <= 4474 for c in calls[1:]), calls
    assert fired[0] == (2 ** 32 - 1) // 60000

def test_added_timer_objects(window, tm):
    assert tm.addTimer(q.Timer()) is None
    calls = []
    t = q.Timer(lambda: calls.append("sim"), 0.016, False, False)
    assert tm.addTimer(t) is t
    a = q.Timer(lambda: calls.append("abs"), 0.0, False, True)
    assert tm.addTimer(a) is a
    dormant = q.Timer()
    dormant.callback = lambda: calls.append("never")
    dormant.loop = True
    assert tm.addTimer(dormant) is dormant
    window.run(4)
    assert sorted(calls) == ["abs", "sim"]
    assert dormant.isActive()


def test_refused_timers(tm):
    with pytest.raises(ValueError, match="^The timer tick rate cannot be negative$"):
        tm.addTimer(print, -0.002, False)
    with pytest.raises(TypeError):
        tm.addTimer(None, 1.0, False)


def test_absolute_timers_fire_while_paused(window, tm):
    window.paused = True
    frames, sim = [], []

    def frame():
        frames.append(window.absoluteTime)
        if len(frames) == 5:
            window.close()
    tm.addAbsoluteTimer(frame, 0.0, True)
    tm.addTimer(lambda: sim.append(1), 0.0, True)
    window.run()
    assert len(frames) == 5 and sim == [] and window.simulationTime == 0


def test_late_absolute_timers_catch_up(window, tm):
    looping, once, timers = [], [], {}
    frame = [0]

    def each_frame():
        frame[0] += 1
        if frame[0] == 3:  # past the first frames, which may be slow to draw
            timers["added"] = window.absoluteTime
            timers["loop"] = tm.addAbsoluteTimer(lambda: looping.append((frame[0], window.absoluteTime)), 0.1, True)
            timers["once"] = tm.addAbsoluteTimer(lambda: once.append(frame[0]), 0.1, False)
            time.sleep(0.45)  # one long frame: the next one finds them at least 350 ms late
        if frame[0] == 4:
            window.close()
    tm.addAbsoluteTimer(each_frame, 0.0, True)
    window.run()
    # The frame that first sees the lateness calls the looping timer once per missed period.
    assert looping and all(f == 4 for f, _ in looping), looping
    latest_possible = (looping[0][1] - timers["added"] - 100) // 100 + 1
    assert 4 <= len(looping) <= latest_possible, (looping, timers["added"])
    assert timers["loop"].isActive()
    assert once == [4] and not timers["once"].isActive()


def test_a_callback_that_schedules_itself_again_runs_once_per_step(window, tm):
    again = []

    def next_step():
        again.append(window.simulationTime)
        tm.addTimer(next_step, 0.0, False)
    tm.addTimer(next_step, 0.0, False)
    window.run(5)
    assert again == [16, 32, 48, 64, 80]


def test_a_looping_timer_that_cancels_itself_while_catching_up(window, tm):
    cancelled = []

    def cancel_me():
        cancelled.append(window.simulationTime)
        me.cancel()
    me = tm.addTimer(cancel_me, 0.001, True)
    window.run(5)
    assert cancelled == [16] and not me.isActive()


def test_a_callback_exception_ends_the_run_and_drops_its_timer(window, tm):
    def boom():
        raise KeyError("from a timer")
    bad = tm.addTimer(boom, 0.001, True)
    other = tm.addTimer(lambda: None, 0.001, True)
    with pytest.raises(KeyError, match="from a timer"):
        window.run(3)
    # dropped from the queue by the exception: it must not claim to be pending
    assert not bad.isActive()
    assert other.isActive()


class Scheduler(q.TimerManager):
    def later(self, fn):
        return self.addTimer(fn, 0.016, False)


def test_python_subclass_is_created_through_the_window(window):
    s = window.create(Scheduler)
    calls = []
    s.later(lambda: calls.append(window.simulationTime))
    window.run(3)
    assert calls == [32]
    assert window.getElements()[-1] is s


def test_simulation_timer_without_a_window_is_refused(context):
    window = q.Window_(q.iVec2(64, 64))
    tm = window.create(q.TimerManager)
    del window
    gc.collect()
    with pytest.raises(RuntimeError, match="no longer exists"):
        tm.addTimer(print, 1.0, False)
    assert tm.addAbsoluteTimer(print, 1.0, False).isActive()
