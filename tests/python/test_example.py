"""The example game end to end, under Xvfb with real pointer input: a drag selects units, a right
click sends them, they walk towards the clicked point, the picture shows terrain, units and the
interface windows, and Escape closes the game."""
import json
import math
import os
import subprocess
import sys

import pytest
import quarnengine

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import headless_example  # noqa: E402
import screenshot  # noqa: E402

DRAG = (520, 260, 760, 460)  # left, top, right, bottom: clear of the interface windows
HELP_AREA = (80, 100, 440, 440)  # inside the help window at Dear ImGui's default place
SCENE_AREA = (480, 120, 920, 500)


def overlaps(rect, unit):
    """Strict overlap of the drag rectangle and a unit's screen rectangle, as selection tests it."""
    left, top, right, bottom = rect
    x, y, w, h = unit[3:7]
    return w > 0 and h > 0 and left < x + w and x < right and top < y + h and y < bottom


def xdotool(display, *args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30,
                   env={"DISPLAY": display, "PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def share(pixels, width, area, test):
    left, top, right, bottom = area
    hits = total = 0
    for y in range(top, bottom, 4):
        for x in range(left, right, 4):
            o = (y * width + x) * 3
            hits += bool(test(*pixels[o:o + 3]))
            total += 1
    return hits / total


@pytest.fixture
def game(xvfb):
    missing = [n for n in ("HeightmapCamera", "UnitSelector", "UIManager_") if not hasattr(quarnengine, n)]
    if missing:
        pytest.skip(f"the example needs {', '.join(missing)}")
    g = headless_example.Example(xvfb, ["--units", "120", "--seed", "7"], timeout=60)
    yield g
    g.close()


def aim_candidates(units, squad):
    """Unselected units a few cells from the squad's centre and well inside the scene, nearest first."""
    members = [u for u in units if u[0] in squad]
    if not members:
        return []
    cx = sum(u[1] for u in members) / len(members)
    cy = sum(u[2] for u in members) / len(members)
    near = [u for u in units if u[0] not in squad and u[5] > 0 and 3 < math.hypot(u[1] - cx, u[2] - cy) < 9
            and 480 < u[3] < 900 and 100 < u[4] < 600]
    return sorted(near, key=lambda u: math.hypot(u[1] - cx, u[2] - cy))


def test_drag_select_and_send_then_picture(game, xvfb):
    # Where the wandering units stand after the first frames depends on how long those frames
    # took: let the scene go on, a few frames at a time, until it holds a squad in the drag
    # rectangle and an unselected unit near it to aim at.
    game.ask("wait 15")
    for _ in range(40):
        assert game.ask("pause") == "pause"
        game.ask("wait 2")
        units = json.loads(game.ask("units"))
        expected = {u[0] for u in units if overlaps(DRAG, u)}
        if len(expected) >= 2 and aim_candidates(units, expected):
            break
        assert game.ask("resume") == "resume"
        game.ask("wait 3")
    assert len(expected) >= 2, "the start squad should stand in the drag rectangle"
    wid = game.window()

    left, top, right, bottom = DRAG
    # Pauses between the steps: the drag is recognised only while the button reads as held.
    xdotool(xvfb, "mousemove", "--window", wid, left, top, "sleep", 0.2, "mousedown", 1, "sleep", 0.2,
            "mousemove", "--window", wid, (left + right) // 2, (top + bottom) // 2, "sleep", 0.2,
            "mousemove", "--window", wid, right, bottom, "sleep", 0.2, "mouseup", 1)
    game.ask("wait 4")
    selected = json.loads(game.ask("selection"))
    assert {u[0] for u in selected} == expected

    # Send them to the feet of an unselected unit a few cells away: ground that is surely land.
    candidates = aim_candidates(units, expected)
    assert candidates, "no unit to aim at near the squad"
    aim = candidates[0]
    xdotool(xvfb, "mousemove", "--window", wid, aim[3] + aim[5] // 2, aim[4] + aim[6] + 1, "sleep", 0.2, "click", 3)
    game.ask("wait 3")
    sent = json.loads(game.ask("selection"))
    tx, ty = sent[0][3], sent[0][4]
    assert tx is not None and all((u[3], u[4]) == (tx, ty) for u in sent), "every unit gets the same target"
    assert math.hypot(tx - aim[1], ty - aim[2]) < 2.5, "the target is the ground under the pointer"
    before = {u[0]: math.hypot(u[1] - tx, u[2] - ty) for u in sent}

    assert game.ask("resume") == "resume"
    game.ask("wait 45")
    assert game.ask("pause") == "pause"
    after = {u[0]: math.hypot(u[1] - tx, u[2] - ty) for u in json.loads(game.ask("selection"))}
    assert set(after) == set(before)
    assert all(after[n] < before[n] for n in before), (before, after)

    width, height, pixels = screenshot.grab(xvfb, wid)
    assert (width, height) == (1280, 720)
    dark = lambda r, g, b: max(r, g, b) < 45  # noqa: E731  Dear ImGui's window background
    grass = lambda r, g, b: g > r and g > b  # noqa: E731
    goblin = lambda r, g, b: r > 140 and r > g + 80 and r > b + 80  # noqa: E731
    assert share(pixels, width, HELP_AREA, dark) > 0.5
    assert share(pixels, width, SCENE_AREA, dark) < 0.1
    assert share(pixels, width, (0, 0, 1280, 720), grass) > 0.25
    assert share(pixels, width, (0, 0, 1280, 720), goblin) > 0.0005

    xdotool(xvfb, "mousemove", "--window", wid, 640, 360, "key", "Escape")
    assert game.proc.wait(20) == 0, "".join(game.errors[-20:])
