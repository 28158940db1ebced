"""Chrono and Clock on SDL's millisecond counter."""
import math
import time

import pytest

import quarnengine as q


def test_clock_has_no_constructor_and_is_monotonic():
    with pytest.raises(TypeError, match="No constructor defined"):
        q.Clock()
    a = q.Clock.getAbsoluteTime()
    time.sleep(0.01)
    b = q.Clock.getAbsoluteTime()
    assert isinstance(a, int) and b >= a + 5


def test_fresh_chrono():
    c = q.Chrono(100000)
    assert c.getTotalTime() == 100000
    assert 0 <= c.getElapsedTime() < 1000
    assert 99000 < c.getRemainingTime() <= 100000
    assert c.isStillRunning()
    assert 0.0 <= c.getPercentageElapsed() < 0.01


def test_finished_chrono_and_reset():
    c = q.Chrono(20)
    time.sleep(0.05)
    assert c.getRemainingTime() == 0
    assert not c.isStillRunning()
    assert c.getPercentageElapsed() == 1.0
    assert c.getElapsedTime() >= 40
    c.reset(100000)
    assert c.getTotalTime() == 100000
    assert c.isStillRunning()
    assert c.getElapsedTime() < 1000


def test_zero_and_negative_durations():
    z = q.Chrono(0)
    assert not z.isStillRunning() and z.getRemainingTime() == 0
    p = z.getPercentageElapsed()
    assert math.isnan(p) or p == 1.0
    n = q.Chrono(-100)
    assert n.getTotalTime() == -100
    assert n.getRemainingTime() == 0 and not n.isStillRunning()
    assert n.getPercentageElapsed() <= 0.0
    time.sleep(0.02)
    assert n.getPercentageElapsed() < -0.1


@pytest.mark.parametrize("arg", [1.5, 2.0, 2147483648, -2147483649, "1", None])
def test_refused_durations(arg):
    with pytest.raises(TypeError):
        q.Chrono(arg)
    c = q.Chrono(5000)
    with pytest.raises(TypeError):
        c.reset(arg)
    assert c.getTotalTime() == 5000


def test_accepted_int_forms():
    assert q.Chrono(True).getTotalTime() == 1
    assert q.Chrono(2147483647).getTotalTime() == 2147483647
    assert q.Chrono(-2147483648).getTotalTime() == -2147483648
