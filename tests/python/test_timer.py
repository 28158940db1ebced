"""Timer objects on their own; firing is tested through a running window."""
import pytest

import quarnengine as q


def noop():
    pass


def test_default_timer():
    t = q.Timer()
    assert (t.tickRate, t.loop, t.isActive()) == (-1, False, False)
    with pytest.raises(TypeError):
        t.callback
    t.callback = noop
    assert t.callback is noop and t.isActive()
    assert t.tickRate == -1


@pytest.mark.parametrize("seconds, ms", [
    (0.032, 32), (0.1, 100), (1, 1000), (0.0, 0), (-0.0004, 0), (2.5e-3, 2), (3600.0, 3600000),
])
def test_tick_rate_in_ms(seconds, ms):
    t = q.Timer(noop, seconds, True, False)
    assert t.tickRate == ms and t.loop and t.isActive()


@pytest.mark.parametrize("seconds, message", [
    (-0.002, "The timer tick rate cannot be negative"),
    (-1.0, "The timer tick rate cannot be negative"),
    (float("-inf"), "The timer tick rate cannot be negative"),
    (float("nan"), "The timer tick rate is out of range"),
    (1e10, "The timer tick rate is out of range"),
])
def test_refused_periods(seconds, message):
    with pytest.raises(ValueError) as e:
        q.Timer(noop, seconds, False, False)
    assert str(e.value) == message


@pytest.mark.parametrize("args", [
    (None, 1.0, False, False), (42, 1.0, False, False), (noop, "1", False, False), (noop, 1.0, False),
])
def test_refused_constructor_arguments(args):
    with pytest.raises(TypeError):
        q.Timer(*args)


def test_callback_setter_and_cancel():
    t = q.Timer(noop, 1.0, False, False)
    with pytest.raises(TypeError):
        t.callback = None          # cancel() is the way to drop the callable
    with pytest.raises(TypeError):
        t.callback = 3
    assert t.callback is noop
    t.cancel()
    assert not t.isActive()
    with pytest.raises(TypeError):
        t.callback
    t.cancel()                     # idempotent
    t.callback = print
    assert t.isActive() and t.callback is print


def test_loop_is_writable_and_tick_rate_is_not():
    t = q.Timer(noop, 1.0, False, True)
    t.loop = True
    assert t.loop
    t.loop = None                  # None reads as false
    assert not t.loop
    with pytest.raises(AttributeError):
        t.tickRate = 5


def test_timer_releases_its_callable():
    import gc
    import weakref

    class Target:
        def __call__(self):
            pass

    target = Target()
    ref = weakref.ref(target)
    t = q.Timer(target, 1.0, False, False)
    del target
    gc.collect()
    assert ref() is not None
    t.cancel()
    gc.collect()
    assert ref() is None
