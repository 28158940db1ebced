#!/usr/bin/env python3
"""A small strategy scene: knights and goblins wander over hills around a lake, turn towards the
enemies they see, and follow the player's orders.

    python3 examples/game.py [--units N] [--seed S] [--frames F] [--control]

--frames F closes the window after F frames. --control reads commands from standard input, one a
line, between frames, and answers each with one line on standard output ("control: ..."):
    wait N       answer after N more frames
    pause        stop the simulation (drawing and input go on); resume starts it again
    units        JSON list of every unit: [id, x, y, screen x, screen y, width, height]
    selection    JSON list of the selected units: [id, x, y, target x or null, target y or null,
                 text shown, screen x, screen y, width, height]
    quit         close the window
"""
import argparse
import gc
import json
import math
import os
import random
import select
import struct
import sys
import tempfile
import time
from typing import List, Optional, Tuple, cast

import quarnengine as q

import sprites
import terrain

KNIGHT, GOBLIN = 0, 1
NAMES = {KNIGHT: "Knight", GOBLIN: "Goblin"}
GAUGE_COLORS = {KNIGHT: q.Vec4(0.25, 0.55, 1.0, 1.0), GOBLIN: q.Vec4(1.0, 0.35, 0.2, 1.0)}
LINE_OF_SIGHT = 5.0
MAX_UNITS = 800
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SELECTED_OUTLINE = (255, 225, 40, 255)  # drawn around selected figures: clear on blue, red and grass
WALKING, SELECTED = 0, 1  # the animations of each asset: plain figures, outlined figures
SPACING = 1.1  # cells between the places a group order gives its units
HELP_RECT = (60, 60, 460, 460)  # Dear ImGui's default window, where the help stands: 400 x 400 at (60, 60)

# SDL event types and key codes (SDL2's public values).
SDL_QUIT = 0x100
SDL_KEYDOWN, SDL_KEYUP = 0x300, 0x301
SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL = 0x400, 0x401, 0x402, 0x403
BUTTON_LEFT, BUTTON_MIDDLE, BUTTON_RIGHT = 1, 2, 3
RIGHT_MASK = 1 << (BUTTON_RIGHT - 1)
MIDDLE_MASK = 1 << (BUTTON_MIDDLE - 1)
K_ESCAPE, K_SPACE = 27, 32
K_RIGHT, K_LEFT, K_DOWN, K_UP = 0x4000004F, 0x40000050, 0x40000051, 0x40000052
K_PAGEUP, K_PAGEDOWN = 0x4000004B, 0x4000004E
K_LSHIFT, K_RSHIFT = 0x400000E1, 0x400000E5

# Fits Dear ImGui's default 400 x 400 window, the one Python's markdown text lands in.
HELP = """# Knights and goblins
## Mouse
  * **Left drag**: select, **Shift** adds
  * **Left click**: select one unit
  * **Right click**: send the selection there
  * **Right drag**: rotate, **middle drag**: pan
  * **Wheel**: zoom
## Keys
  * **W A S D**, **arrows**: pan, **Q / E**: rotate
  * **R / F**: tilt, **Page up / down**, **+ / -**: zoom
  * **Space**: back to the selection, **L**: follow it
  * **H**: hide this help, **Escape**: quit
"""


def event_type(event):
    """The type of an SDL event record: its first four bytes, little-endian."""
    return struct.unpack_from("<I", event, 0)[0]


def event_fields(event, fmt, offset):
    """Fields of an SDL event record read with `struct`: `fmt` without the byte order, from byte
    `offset`. Keys: repeat at 13 ("B"), key code at 20 ("i"). Mouse buttons and gestures: button at
    16 ("B"), x and y at 20 ("ii"). Motion: held buttons at 16 ("I"), x, y at 20, moved x, y at 28.
    Wheel: x, y at 16 ("ii"). EVENT_DRAG_BEGIN: x, y at 20, offset from the press at 28."""
    return struct.unpack_from("<" + fmt, event, offset)


def overlap(a, b):
    """Whether two screen boxes (left, top, right, bottom) overlap."""
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Soldier(q.Unit):
    """A unit that remembers whether it follows the player's order or its own wandering."""

    def __init__(self, manager, asset, position, kind, game):
        super().__init__(manager, asset, position)
        self.type = kind  # before the manager places the unit in the visibility grids
        self.ordered = False
        self.rest_until = 0
        self.calm_until = 0  # enemies seen before this time are not looked at again
        self.stamina = 100.0
        self.displayableValueColor = GAUGE_COLORS[kind]
        self.name = f"{NAMES[kind]} {game.next_number()}"  # shown above the unit while selected
        self.onStoppedMoving.bind(self.stopped)
        self.game_time = game.simulation_seconds

    def stopped(self):
        self.ordered = False
        self.rest_until = self.game_time() + 1.5


class HelpWindow(q.UIElement):
    """The keys and mouse actions, as markdown in the interface's own window."""

    def __init__(self, manager, ui):
        super().__init__(manager)
        self.ui = ui

    def buildFrame(self):
        self.ui.markdown(HELP)


class Controls(q.EventListener_):
    """Mouse and keys: selection, orders and the camera."""

    def __init__(self, manager, game):
        super().__init__(manager)
        self.game = game
        self.held = set()
        self.right_press = None
        self.right_dragged = False

    def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> bool:
        g = self.game
        # The record's bytes. The cast is for Debian's mypy, which knows no type for a buffer (README).
        raw = memoryview(cast(bytes, event))
        kind = event_type(raw)
        if kind == SDL_QUIT:
            window.close()
        elif kind == SDL_KEYDOWN:
            repeat, = event_fields(raw, "B", 13)
            sym, = event_fields(raw, "i", 20)
            self.held.add(sym)
            if repeat == 0:
                g.key_pressed(sym)
        elif kind == SDL_KEYUP:
            self.held.discard(event_fields(raw, "i", 20)[0])
        elif kind == SDL_MOUSEWHEEL:
            g.zoom(0.88 ** event_fields(raw, "i", 20)[0])
        elif kind == SDL_MOUSEBUTTONDOWN and event_fields(raw, "B", 16)[0] == BUTTON_RIGHT:
            self.right_press = event_fields(raw, "ii", 20)
            self.right_dragged = False
        elif kind == SDL_MOUSEBUTTONUP and event_fields(raw, "B", 16)[0] == BUTTON_RIGHT:
            x, y = event_fields(raw, "ii", 20)
            if self.right_press is not None and not self.right_dragged:
                g.order(x, y)
            self.right_press = None
        elif kind == SDL_MOUSEMOTION:
            mask, x, y, dx, dy = event_fields(raw, "Iiiii", 16)
            if mask & RIGHT_MASK and self.right_press is not None:
                if abs(x - self.right_press[0]) + abs(y - self.right_press[1]) > 6:
                    self.right_dragged = True
                if self.right_dragged:
                    g.rotate(-dx * 0.3, -dy * 0.2)
            elif mask & MIDDLE_MASK:
                g.pan(-dx * g.camera.radius * 0.0016, -dy * g.camera.radius * 0.0016)
        elif kind == q.EVENT_DRAG_BEGIN:
            x, y, dx, dy = event_fields(raw, "iiii", 20)
            g.drag(x - dx, y - dy, x, y)
        elif kind == q.EVENT_DRAG_MOTION and g.dragging:
            g.drag(None, None, *event_fields(raw, "ii", 20))
        elif kind == q.EVENT_DRAG_END and g.dragging:
            g.end_drag(self.shift())
        elif kind == q.EVENT_CLICK:
            g.click(*event_fields(raw, "ii", 20), self.shift())
        return False

    def shift(self):
        return K_LSHIFT in self.held or K_RSHIFT in self.held


class Game:
    def __init__(self, args, folder):
        self.args = args
        self.rng = random.Random(args.seed)
        self.numbers = 0
        self.frame = 0
        self.marked = set()  # units drawn with their selection outline
        self.rate_since = (time.monotonic(), 0)  # wall clock and frame count of the last rate sample
        self.dragging = False
        self.drag_start = (0, 0)
        self.waiting = None  # (frame to answer at, text) of a control command

        self.context = q.Context()
        self.window = q.Window_(q.iVec2(1280, 720))
        self.window.minFPSForAcceleratedSim = 20
        # The event manager first: its listeners see the input before anything reads it this frame.
        self.events = self.window.create(q.EventManager_)
        self.land = terrain.Land(self.window, folder, seed=args.seed)
        self.camera = q.HeightmapCamera(self.land.heightmap)
        self.camera.followTerrainHeight = True
        self.camera.radius, self.camera.phi, self.camera.theta = 34.0, 48.0, -90.0
        self.camera.lerpTimeMs = 0
        self.window.camera = self.camera

        self.units = self.window.create(q.UnitManager, self.land.heightmap)
        self.units.baseUnitSizeFactor = 0.05  # 40 texels high: 2 cells
        self.units.setVisibleTypes(KNIGHT, [GOBLIN], LINE_OF_SIGHT)
        self.units.setVisibleTypes(GOBLIN, [KNIGHT], LINE_OF_SIGHT)
        palette = os.path.join(os.environ.get("QUARN_SOURCE_PATH", "."), "res", "palettes", "Standard_Graphics.pal")
        # Two animations each, WALKING and SELECTED: the same figures, the second with an outline.
        self.assets = {
            KNIGHT: q.AnimatedUnitAsset([sprites.write_sprite_sheet(folder),
                                         sprites.write_sprite_sheet(folder, "knight-selected",
                                                                    outline=SELECTED_OUTLINE)], [], []),
            GOBLIN: q.AnimatedUnitAsset([sprites.write_slp(folder, palette),
                                         sprites.write_slp(folder, palette, "goblin-selected",
                                                           outline=SELECTED_OUTLINE)], [], []),
        }
        for asset in self.assets.values():
            asset.load()  # the files live in a temporary folder

        self.selector = self.window.create(q.UnitSelector, self.units)
        self.selector.gaugeSize = q.iVec2(24, 4)

        self.ui = self.window.create(q.UIManager_)
        self.ui.setDefaultFont(f"{FONT_DIR}/DejaVuSans.ttf", 15, f"{FONT_DIR}/DejaVuSans-Oblique.ttf",
                               f"{FONT_DIR}/DejaVuSans-Bold.ttf")
        self.ui.setH1Font(f"{FONT_DIR}/DejaVuSans-Bold.ttf", 20)
        self.ui.setH2Font(f"{FONT_DIR}/DejaVuSans-Bold.ttf", 16, False)
        self.help = self.ui.create(HelpWindow, self.ui)
        self.plot = self.ui.create(q.Plot, "Moving units")
        self.plot.position = q.Vec2(1270, 710)
        self.plot.pivot = q.Vec2(1, 1)
        self.plot.size = q.Vec2(330, 180)
        self.plot.annotateLastValue = True
        # The frame rate in a window of fixed size, where its figure is always drawn whole.
        self.rate = self.ui.create(q.Plot, "Frames per second")
        self.rate.position = q.Vec2(1270, 520)
        self.rate.pivot = q.Vec2(1, 1)
        self.rate.size = q.Vec2(330, 130)
        self.rate.annotateLastValue = True

        self.controls = self.events.create(Controls, self)
        self.timers = self.window.create(q.TimerManager)
        self.timers.addTimer(self.spawn_one, 3.0, True)
        self.timers.addTimer(self.think, 0.25, True)
        self.timers.addTimer(self.sample, 0.5, True)
        self.timers.addAbsoluteTimer(self.every_frame, 0, True)

        # A knight squad in front of the camera, goblins around it, the rest anywhere on land.
        centre = self.land.random_land_point(self.rng, near=(48, 48), spread=6)
        self.camera.aim2DPosition = q.Vec2(*centre)
        for i in range(args.units):
            kind = KNIGHT if i % 2 == 0 else GOBLIN
            near = centre if i < 24 and kind == KNIGHT else None
            self.spawn(kind, self.land.random_land_point(self.rng, near=near, spread=5))

    # --- world -------------------------------------------------------------------------------------

    def next_number(self):
        self.numbers += 1
        return self.numbers

    def simulation_seconds(self):
        return self.window.simulationTime / 1000

    def spawn(self, kind, point):
        return self.units.create(Soldier, self.assets[kind], q.Vec2(*point), kind, self)

    def spawn_one(self):
        if len(self.units.getElements()) < MAX_UNITS:
            kind = self.rng.choice((KNIGHT, GOBLIN))
            self.spawn(kind, self.land.random_land_point(self.rng))

    def soldiers(self) -> List[Soldier]:
        """The units, as the Soldiers they are (the manager lists them as units)."""
        return cast(List[Soldier], self.units.getElements())

    def selected(self) -> List[Soldier]:
        """The selected units, as the Soldiers they are."""
        return cast(List[Soldier], self.selector.selection)

    def think(self):
        """Four times a simulated second: look out for enemies, pick new places to wander to."""
        now = self.simulation_seconds()
        for unit in self.soldiers():
            moving = unit.speed > 0
            unit.stamina = max(0.0, unit.stamina - 2.0) if moving else min(100.0, unit.stamina + 4.0)
            unit.displayablePercentageValue = unit.stamina
            if unit.ordered:
                continue
            enemies = unit.getVisibleUnits() if now >= unit.calm_until else None
            if enemies:
                me = unit.position
                nearest = min(enemies, key=lambda e: (e.position.x - me.x) ** 2 + (e.position.y - me.y) ** 2)
                there = nearest.position
                if moving:
                    unit.stopMoving()
                # Standing still with a direction: the unit faces it.
                unit.direction = q.Vec2(there.x - me.x, there.y - me.y)
                unit.rest_until = now + 1.2
                unit.calm_until = now + 5.0
            elif not moving and now >= unit.rest_until:
                p = unit.position
                x, y = self.land.random_land_point(self.rng, near=(p.x, p.y), spread=10)
                unit.setTarget(q.Vec2(x, y))
                unit.speed = self.rng.uniform(1.2, 2.2)

    def sample(self):
        moving = sum(1 for unit in self.soldiers() if unit.speed > 0)
        self.plot.addPoints("moving", self.simulation_seconds(), moving)
        now, frame = time.monotonic(), self.frame
        since, frames = self.rate_since
        if now > since and frame > frames:
            self.rate.addPoints("frames", self.simulation_seconds(), (frame - frames) / (now - since))
        self.rate_since = (now, frame)

    def places_around(self, x, y, count):
        """`count` points of land around (x, y), SPACING apart on a sunflower spiral, the point itself
        first. Where the spiral runs out of land, the last places repeat the point."""
        places: List[Tuple[float, float]] = []
        k = 0
        while len(places) < count and k < 4 * count:
            r = SPACING * math.sqrt(k)
            px, py = x + r * math.cos(k * 2.39996), y + r * math.sin(k * 2.39996)
            if k == 0 or self.land.is_land(px, py):
                places.append((px, py))
            k += 1
        return places + [(x, y)] * (count - len(places))

    def order(self, x, y):
        """Sends the selection to the ground under the pixel (x, y), spread around it: each unit,
        nearest first, takes the free place nearest to it."""
        selection = self.selected()
        if not selection:
            return
        ground = self.camera.screenToWorldPos(q.iVec2(x, y))
        free = self.places_around(ground.x, ground.y, len(selection))
        gap = lambda unit, p: (unit.position.x - p[0]) ** 2 + (unit.position.y - p[1]) ** 2  # noqa: E731
        for unit in sorted(selection, key=lambda u: gap(u, (ground.x, ground.y))):
            place = min(free, key=lambda p: gap(unit, p))
            free.remove(place)
            unit.setTarget(q.Vec2(*place))
            unit.ordered = True
            unit.speed = 2.5

    # --- selection --------------------------------------------------------------------------------

    def drag(self, x0, y0, x, y):
        if x0 is not None:
            self.drag_start = (x0, y0)
            self.dragging = True
        sx, sy = self.drag_start
        self.selector.selectionRectangle = q.iVec4(sx, sy, x - sx, y - sy)
        self.selector.displaySelectionRectangle = True

    def end_drag(self, add):
        self.selector.select(self.selector.selectionRectangle, add)
        self.selector.displaySelectionRectangle = False
        self.dragging = False

    def click(self, x, y, add):
        unit = self.selector.getSelectableUnit(q.iVec2(x, y), 6.0)
        if not add:
            self.selector.clearSelection()
        if unit is not None:
            self.selector.addToSelection(unit)

    # --- camera -----------------------------------------------------------------------------------

    def pan(self, dx, dy):
        self.camera.translateInCameraCoordinates(dx, dy)

    def rotate(self, dtheta, dphi):
        self.camera.theta = self.camera.theta + dtheta
        self.camera.phi = min(80.0, max(5.0, self.camera.phi + dphi))

    def zoom(self, factor):
        self.camera.radius = min(120.0, max(6.0, self.camera.radius * factor))

    def key_pressed(self, sym):
        if sym == K_ESCAPE:
            self.window.close()
        elif sym == K_SPACE:
            self.selector.goBackToSelection(self.camera)
        elif sym == ord("l"):
            selection = self.selector.selection
            if self.camera.lockedOnUnit is None and selection:
                self.camera.lockedOnUnit = selection[0]
            else:
                self.camera.lockedOnUnit = None
        elif sym == ord("h"):
            self.help.enabled = not self.help.enabled

    def interface_boxes(self):
        """Screen boxes (left, top, right, bottom) of the interface windows."""
        boxes: List[Tuple[float, float, float, float]] = [HELP_RECT] if self.help.enabled else []
        for plot in (self.plot, self.rate):
            p, pivot, size = plot.position, plot.pivot, plot.size
            left, top = p.x - pivot.x * size.x, p.y - pivot.y * size.y
            boxes.append((left, top, left + size.x, top + size.y))
        return boxes

    def show_selection(self):
        """Outlines the selected units' figures, and shows the names of those whose name hides no
        interface window and no other name (the selector centres each name above the unit's feet)."""
        selection = self.selected()
        chosen = set(selection)
        for unit in self.marked - chosen:
            if not unit.isDeleted():
                unit.startAnimation(WALKING)
                unit.displayableText = ""
        for unit in chosen - self.marked:
            unit.startAnimation(SELECTED)
        self.marked = chosen
        taken = self.interface_boxes()
        for unit in selection:
            r = unit.screenRect
            x0, x1 = sorted((r.x, r.x + r.z))
            feet = max(r.y, r.y + r.w)
            half = 4 * len(unit.name) + 10  # about 8 px a character, and the text window's padding
            box = (0.5 * (x0 + x1) - half, feet - 30, 0.5 * (x0 + x1) + half, feet + 6)
            free = r.z != 0 and not any(overlap(box, other) for other in taken)
            unit.displayableText = unit.name if free else ""
            if free:
                taken.append(box)

    def every_frame(self):
        self.show_selection()
        held = self.controls.held
        seconds = self.window.frameTime / 1000
        step = self.camera.radius * 0.9 * seconds
        dx = (K_RIGHT in held or ord("d") in held) - (K_LEFT in held or ord("a") in held)
        dy = (K_DOWN in held or ord("s") in held) - (K_UP in held or ord("w") in held)
        if dx or dy:
            self.pan(dx * step, dy * step)
        turn = (ord("e") in held) - (ord("q") in held)
        tilt = (ord("f") in held) - (ord("r") in held)
        if turn or tilt:
            self.rotate(turn * 90 * seconds, tilt * 40 * seconds)
        zoom = (K_PAGEDOWN in held or ord("-") in held) - (K_PAGEUP in held or ord("=") in held)
        if zoom:
            self.zoom(1.8 ** (zoom * seconds))
        self.frame += 1
        if self.args.control:
            self.serve_control()
        if self.args.frames and self.frame >= self.args.frames:
            self.window.close()

    # --- control channel --------------------------------------------------------------------------

    def reply(self, text):
        print(f"control: {text}", flush=True)

    def serve_control(self):
        if self.waiting is not None:
            if self.frame < self.waiting:
                return
            self.waiting = None
            self.reply("done")
        while self.waiting is None and select.select([sys.stdin], [], [], 0)[0]:
            line = sys.stdin.readline()
            if not line:  # the other end went away
                self.window.close()
                return
            self.command(line.split())

    def command(self, words):
        if not words:
            return
        name = words[0]
        if name == "wait":
            self.waiting = self.frame + int(words[1])
        elif name in ("pause", "resume"):
            self.window.paused = name == "pause"
            self.reply(name)
        elif name == "units":
            rows = []
            for unit in self.soldiers():
                r = unit.screenRect
                rows.append([unit.name, unit.position.x, unit.position.y, r.x, r.y, r.z, r.w])
            self.reply(json.dumps(rows))
        elif name == "selection":
            rows = []
            for unit in self.selected():
                target: List[Optional[float]] = [None, None]  # null in JSON: no target
                try:
                    t = unit.getTargetPosition()
                    target = [t.x, t.y]
                except RuntimeError:
                    pass
                r = unit.screenRect
                rows.append([unit.name, unit.position.x, unit.position.y] + target +
                            [unit.displayableText, r.x, r.y, r.z, r.w])
            self.reply(json.dumps(rows))
        elif name == "quit":
            self.window.close()
            self.reply("quit")
        else:
            self.reply(f"unknown command {name}")

    def run(self):
        self.window.run()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Knights and goblins on the Quarn Engine")
    parser.add_argument("--units", type=int, default=300, help="units at start")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--frames", type=int, default=0, help="close after this many frames")
    parser.add_argument("--control", action="store_true", help="read commands from standard input")
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory(prefix="quarn_example_") as folder:
        game = Game(args, folder)
        game.run()
        print(f"closed after {game.frame} frames, {game.window.simulationTime / 1000:.1f} s of simulated time, "
              f"{len(game.units.getElements())} units", flush=True)
        # The listener and the units' delegates hold the game: let the collector take it all now,
        # while the context still exists.
        del game
        gc.collect()


if __name__ == "__main__":
    main()
