"""The example game end to end, under Xvfb with real pointer input: a drag selects units, a right
click sends them, spread around the clicked point, they walk there, the picture shows terrain,
units, their selection outlines and the interface windows with the help whole, and Escape closes
the game."""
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
HELP_WINDOW = (60, 60, 460, 460)
SCENE_AREA = (480, 120, 920, 500)
SPACING = 1.1  # the example's distance between the places of a group order


def overlaps(rect, unit):
    """Strict overlap of the drag rectangle and a unit's screen rectangle, as selection tests it."""
    left, top, right, bottom = rect
    x, y, w, h = unit[3:7]
    return w > 0 and h > 0 and left < x + w and x < right and top < y + h and y < bottom


def xdotool(display, *args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30,
                   env={"DISPLAY": display, "PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def box(rect):
    """(left, top, right, bottom) of an (x, y, width, height) screen rectangle."""
    x, y, w, h = rect
    return (min(x, x + w), min(y, y + h), max(x, x + w), max(y, y + h))


def boxes_overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inside(area, point):
    return area[0] <= point[0] < area[2] and area[1] <= point[1] < area[3]


def count(pixels, width, area, test):
    """Pixels of `area` (left, top, right, bottom; clipped to the 1280 x 720 window) that pass `test`."""
    left, top, right, bottom = (int(v) for v in area)
    hits = 0
    for y in range(max(0, top), min(720, bottom)):
        for x in range(max(0, left), min(width, right)):
            o = (y * width + x) * 3
            hits += bool(test(*pixels[o:o + 3]))
    return hits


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
    # Frames between the steps, however long a frame takes on this CPU: a motion counts only while
    # the button reads as held, so a release read in the frame of the last motion would end the
    # drag short. The press moves at once, since one held still for 500 ms is a long click.
    for step in (["mousemove", "--window", wid, left, top],
                 ["mousedown", 1, "mousemove", "--window", wid, (left + right) // 2, (top + bottom) // 2],
                 ["mousemove", "--window", wid, right, bottom], ["mouseup", 1]):
        xdotool(xvfb, *step)
        game.ask("wait 2")
    game.ask("wait 2")
    selected = json.loads(game.ask("selection"))
    assert {u[0] for u in selected} == expected

    # Send them to the feet of an unselected unit a few cells away: ground that is surely land.
    candidates = aim_candidates(units, expected)
    assert candidates, "no unit to aim at near the squad"
    aim = candidates[0]
    xdotool(xvfb, "mousemove", "--window", wid, aim[3] + aim[5] // 2, aim[4] + aim[6] + 1)
    game.ask("wait 2")
    xdotool(xvfb, "click", 3)
    game.ask("wait 3")
    sent = json.loads(game.ask("selection"))
    targets = {u[0]: (u[3], u[4]) for u in sent}
    assert all(t[0] is not None for t in targets.values())
    # Spread around the ground under the pointer: one place each, the nearest on that ground.
    assert len(set(targets.values())) == len(sent), "every unit gets a place of its own"
    gaps = sorted(math.hypot(tx - aim[1], ty - aim[2]) for tx, ty in targets.values())
    assert gaps[0] < 2.5, "the first place is the ground under the pointer"
    assert gaps[-1] < SPACING * math.sqrt(4 * len(sent)) + 2.5, gaps
    places = list(targets.values())
    assert min(math.dist(a, b) for i, a in enumerate(places) for b in places[i + 1:]) > 0.5 * SPACING
    before = {u[0]: math.dist(u[1:3], targets[u[0]]) for u in sent}

    assert game.ask("resume") == "resume"
    game.ask("wait 45")
    assert game.ask("pause") == "pause"
    walked = json.loads(game.ask("selection"))
    after = {u[0]: math.dist(u[1:3], targets[u[0]]) for u in walked}
    assert set(after) == set(before)
    assert all(after[n] < before[n] for n in before), (before, after)

    # Names: shown only where they cover no interface window and no other name.
    shown = [u for u in walked if u[5]]
    assert shown, "no selected unit shows its name"
    assert all(u[5] == u[0] for u in shown)
    feet = [(u[6] + u[8] / 2, u[7] + u[9]) for u in shown]
    assert not [p for p in feet if inside(HELP_WINDOW, p)]
    assert all(abs(a[0] - b[0]) > 40 or abs(a[1] - b[1]) > 20 for i, a in enumerate(feet) for b in feet[i + 1:]), feet

    width, height, pixels = screenshot.grab(xvfb, wid)
    assert (width, height) == (1280, 720)
    dark = lambda r, g, b: max(r, g, b) < 45  # noqa: E731  Dear ImGui's window background
    grass = lambda r, g, b: g > r and g > b  # noqa: E731
    goblin = lambda r, g, b: r > 140 and r > g + 80 and r > b + 80  # noqa: E731
    assert share(pixels, width, HELP_AREA, dark) > 0.5
    assert share(pixels, width, SCENE_AREA, dark) < 0.1
    assert share(pixels, width, (0, 0, 1280, 720), grass) > 0.25
    assert share(pixels, width, (0, 0, 1280, 720), goblin) > 0.0005
    # The selected figures carry a yellow outline, on knights and goblins alike; others don't.
    outline = lambda r, g, b: r > 200 and g > 170 and b < 100  # noqa: E731
    chosen = [box(u[6:10]) for u in walked]
    others = [box(u[3:7]) for u in json.loads(game.ask("units")) if u[0] not in after]
    others = [o for o in others if not any(boxes_overlap(o, c) for c in chosen)]
    assert sum(count(pixels, width, c, outline) for c in chosen) > 20 * len(chosen)
    assert sum(count(pixels, width, o, outline) for o in others) < 2 * len(others) + 10
    # The help fits its window: no scroll bar, and its Keys section (the last lines) shows.
    grab = lambda r, g, b: abs(r - 79) < 12 and abs(g - 79) < 12 and abs(b - 79) < 12  # noqa: E731
    assert count(pixels, width, (445, 85, 459, 455), grab) < 20
    white = lambda r, g, b: min(r, g, b) > 200  # noqa: E731
    assert count(pixels, width, (70, 360, 450, 450), white) > 200

    xdotool(xvfb, "mousemove", "--window", wid, 640, 360, "key", "Escape")
    assert game.proc.wait(20) == 0, "".join(game.errors[-20:])


def test_the_example_leaves_its_layout_in_the_working_folder(game, tmp_path):
    """scripts/run.sh runs the example in build/ so that its layout file lands there."""
    game.ask("wait 5")
    assert game.close() == 0, "".join(game.errors[-20:])
    text = (tmp_path / "imgui.ini").read_text()
    for window in ("[Window][Debug##Default]", "[Window][Moving units]", "[Window][Frames per second]"):
        assert window + "\n" in text, text
