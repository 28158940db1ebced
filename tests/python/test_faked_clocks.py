"""The absolute clocks with SDL's counter moved on by libfaketime past 2**31 and 2**32 ms (24.8 and
49.7 days). Each stage runs in a process of its own, loaded with libfaketime, whose monotonic clock
(the one SDL counts on) jumps forward when the process writes an offset into its time file. Nothing
here imports the engine at the top."""
import ctypes
import glob
import os

import pytest

from conftest import run_fresh

LIBFAKETIME = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
LAST_INT = 2**31 - 1


def sdl_ticks():
    sdl = ctypes.CDLL("libSDL2-2.0.so.0")
    sdl.SDL_GetTicks64.restype = ctypes.c_uint64
    return sdl.SDL_GetTicks64()


def move_clock_to(ms):
    """Moves SDL's counter on so that it reads about `ms` now: the file holds the whole offset, in s."""
    path = os.environ["QUARN_TEST_TIME_FILE"]
    with open(path) as f:
        offset = float(f.read()) + (ms + 1 - sdl_ticks()) / 1000.0  # 1 ms over the rounding
    with open(path, "w") as f:
        f.write(f"+{offset:.3f}\n")
    assert sdl_ticks() >= ms, "SDL's counter does not follow libfaketime's monotonic clock"


def clocks_across_a_boundary():
    import quarnengine as q

    boundary = int(os.environ["QUARN_TEST_BOUNDARY_MS"])
    context = q.Context()
    window = q.Window_(q.iVec2(32, 32))
    timers = window.create(q.TimerManager)
    started_long_ago = q.Chrono(1000)
    move_clock_to(boundary - 300)

    before = (window.absoluteTime, q.Clock.getAbsoluteTime())
    chrono = q.Chrono(500)
    frames, fired = [], []

    def frame():
        frames.append((window.absoluteTime, q.Clock.getAbsoluteTime()))

    def due():
        fired.append((window.absoluteTime, q.Clock.getAbsoluteTime(), chrono.getElapsedTime()))
        window.close()

    timers.addAbsoluteTimer(frame, 0.0, True)
    timers.addAbsoluteTimer(due, 0.5, False)
    window.run()
    print("before", before, "first frame", frames[0], "fired", fired)

    # Both readings are SDL's 64-bit count, read one after the other.
    for absolute, clock in [before, *frames, fired[0][:2]]:
        assert 0 <= clock - absolute <= 50, (absolute, clock)
    assert before[0] >= boundary - 300
    # Never back: every frame's reading, and the one when the timer fired, at least the one before.
    readings = [before[0]] + [absolute for absolute, _ in frames] + [fired[0][0]]
    assert readings == sorted(readings), readings
    # The timer fired on the same clock: half a second after it was added, past the boundary.
    assert before[0] + 500 <= fired[0][0] < before[0] + 60000
    assert fired[0][0] >= boundary
    elapsed = fired[0][2]
    assert 500 <= elapsed < 60000 and not chrono.isStillRunning()
    # 2**31 ms on, a chrono has ended for good, its elapsed time at the largest int.
    move_clock_to(fired[0][1] + 2**31)
    assert q.Clock.getAbsoluteTime() >= fired[0][1] + 2**31
    for c in (started_long_ago, chrono):
        assert (c.getElapsedTime(), c.getRemainingTime(), c.isStillRunning(), c.getPercentageElapsed()) == \
            (LAST_INT, 0, False, 1.0)
    del window, timers, context


# Under AddressSanitizer the child waited for ever once libfaketime's clock was moved: left to the plain build.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""), reason="libfaketime hangs under AddressSanitizer")
@pytest.mark.parametrize("boundary", [
    pytest.param(2**31, id="2**31 ms, where a signed 32-bit count turns negative"),
    pytest.param(2**32, id="2**32 ms, where SDL_GetTicks wraps"),
    pytest.param(2**32 + 2**31, id="2**32 + 2**31 ms"),
    pytest.param(2**40, id="2**40 ms"),
])
def test_absolute_clocks_agree_and_never_go_back_across(tmp_path, boundary):
    assert LIBFAKETIME, "libfaketime is missing: scripts/setup.sh installs it (Debian package faketime)"
    time_file = tmp_path / "faketime"
    time_file.write_text("+0\n")
    env = {
        # After what is preloaded already: a sanitizer's runtime must come first.
        "LD_PRELOAD": ":".join(filter(None, [os.environ.get("LD_PRELOAD"), LIBFAKETIME[0]])),
        "FAKETIME_TIMESTAMP_FILE": str(time_file),
        "FAKETIME_NO_CACHE": "1",
        "FAKETIME_DONT_FAKE_MONOTONIC": "0",
        "FAKETIME": None,
        "QUARN_TEST_TIME_FILE": str(time_file),
        "QUARN_TEST_BOUNDARY_MS": str(boundary),
    }
    run_fresh(clocks_across_a_boundary, env=env, timeout=120).check()
