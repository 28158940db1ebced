"""The README's first game, run exactly as the README shows it (the code block is read from
README.md), headless: units walk on a visible terrain, and the close button ends the run."""
import ctypes
import os
import re

import pytest
import quarnengine as q

import sdl_input

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
W, H = 960, 540  # the snippet's window


def readme_game():
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text.split("## A game in a few lines", 1)[1]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def red(r, g, b):
    return r > 150 and g < 90 and b < 90


def ground(r, g, b):
    return g > 90 and g > r + 20 and g > b + 20


def shares(rgba):
    """(share of red-unit pixels, share of ground pixels, mean row of the red pixels from the top)."""
    reds = grounds = rows = 0
    for y in range(0, H, 2):
        for x in range(0, W, 2):
            o = ((H - 1 - y) * W + x) * 4
            px = rgba[o:o + 3]
            if red(*px):
                reds += 1
                rows += y
            grounds += ground(*px)
    total = (H // 2) * (W // 2)
    return reds / total, grounds / total, rows / reds if reds else None


@pytest.mark.forked
def test_readme_game_shows_units_walking_and_closes_with_the_close_button(capfd):
    gl = ctypes.CDLL("libGL.so.1")
    shots, watch = [], {}
    run = q.Window_.run

    def watched_run(window, *args):
        # Looks at what the window shows once the units have walked for a while, twice, then
        # presses the close button. Framebuffer 0 still holds the frame presented last.
        def look():
            due = (300, 1500)[len(shots)] if len(shots) < 2 else None
            if due is not None and window.simulationTime >= due:
                buf = (ctypes.c_ubyte * (W * H * 4))()
                gl.glBindFramebuffer(0x8CA8, 0)
                gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, buf)
                shots.append(bytes(buf))
            elif len(shots) == 2 and "closed at" not in watch:
                watch["closed at"] = window.simulationTime
                sdl_input.push(sdl_input.record(sdl_input.QUIT))

        watch["timers"] = window.create(q.TimerManager)
        watch["timers"].addAbsoluteTimer(look, 0, True)
        run(window, *args)
        watch["ended at"] = window.simulationTime

    q.Window_.run = watched_run
    try:
        exec(compile(readme_game(), "README.md", "exec"), {"__name__": "__main__"})
    finally:
        q.Window_.run = run

    assert len(shots) == 2, "the run ended before the units had walked"
    # The close button ended the run long before its 600 steps of 16 ms.
    assert watch["ended at"] < 600 * 16 - 1000, watch
    early, late = shares(shots[0]), shares(shots[1])
    for reds, grounds, _ in (early, late):
        assert 0.002 < reds < 0.2, "the units are visible and are no wall"
        assert grounds > 0.4, "the terrain is visible"
    # Walking away from the camera: the units rise on the screen.
    assert late[2] < early[2] - 5, (early, late)
    assert "a unit arrived" not in capfd.readouterr().out
