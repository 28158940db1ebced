"""The example's land: rolling hills around a lake, sand shores, grass, rocky tops and a few paths.
Low ground is water: flat, blue and not navigable."""
import math
import os
import random

import quarnengine as q

import sprites

WATER_LEVEL = 0.0
WATER = (38, 84, 160)
SAND = (196, 180, 126)
GRASS_LOW = (70, 140, 52)
GRASS_HIGH = (48, 104, 40)
ROCK = (128, 122, 112)


def _mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


def _color(h):
    if h <= WATER_LEVEL:
        return WATER
    if h < 0.35:
        return SAND
    if h < 3.0:
        return _mix(GRASS_LOW, GRASS_HIGH, (h - 0.35) / 2.65)
    return _mix(GRASS_HIGH, ROCK, (h - 3.0) / 1.5)


class Land:
    """Builds the terrain component and answers where units may go."""

    def __init__(self, window, folder, cells=(96, 96), seed=7):
        rng = random.Random(seed)
        self.cells = cells
        nx, ny = cells
        hills = [(rng.uniform(0, nx), rng.uniform(0, ny), rng.uniform(1.5, 4.5), rng.uniform(6, 14))
                 for _ in range(9)]
        lakes = [(nx * 0.3, ny * 0.68, 11.0), (nx * 0.78, ny * 0.25, 8.0)]

        def height(x, y):
            h = 0.9 + 0.5 * math.sin(x * 0.21) * math.cos(y * 0.17)
            for hx, hy, top, width in hills:
                h += top * math.exp(-((x - hx) ** 2 + (y - hy) ** 2) / (2 * width * width))
            for lx, ly, r in lakes:
                d = math.hypot(x - lx, y - ly)
                if d < r * 1.6:
                    h -= 3.2 * (1 - d / (r * 1.6)) ** 1.5
            return h

        heights = []
        for x in range(nx + 1):  # vertex lists are x-major
            for y in range(ny + 1):
                heights.append(max(WATER_LEVEL - 0.05, height(x, y)))
        self.heightmap = window.create(q.Heightmap, q.iVec2(nx, ny), heights)
        self.heightmap.setColors([q.Color(*_color(h)) for h in heights])

        # A cell is land when all its corners stand above the water.
        def vertex(x, y):
            return heights[x * (ny + 1) + y]

        self.land = [[min(vertex(x, y), vertex(x + 1, y), vertex(x, y + 1), vertex(x + 1, y + 1)) > WATER_LEVEL + 0.05
                      for y in range(ny)] for x in range(nx)]
        self.heightmap.setNavigation([self.land[x][y] for x in range(nx) for y in range(ny)])

        grass = self.heightmap.loadTexture(sprites.write_noise_texture(
            os.path.join(folder, "grass.png"), (72, 138, 54), 18, seed=seed))
        dirt = self.heightmap.loadTexture(sprites.write_noise_texture(
            os.path.join(folder, "dirt.png"), (150, 118, 76), 22, seed=seed + 1, stones=14))
        ids = []
        for x in range(nx):
            for y in range(ny):
                h = min(vertex(x, y), vertex(x + 1, y), vertex(x, y + 1), vertex(x + 1, y + 1))
                ids.append(grass if 0.6 < h < 2.6 else -1)
        self.heightmap.setTextureIDs(ids)
        # Paths: straight roads between points on land, two cells wide, dropped over water.
        stops = [self.random_land_point(rng) for _ in range(6)]
        for a, b in zip(stops, stops[1:]):
            steps = int(math.hypot(b[0] - a[0], b[1] - a[1]) * 2) + 1
            for i in range(steps + 1):
                t = i / steps
                px, py = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
                for cx, cy in ((int(px), int(py)), (int(px + 0.7), int(py)), (int(px), int(py + 0.7))):
                    if 0 <= cx < nx and 0 <= cy < ny and self.land[cx][cy]:
                        self.heightmap.setTextureID(q.iVec2(cx, cy), dirt)

    def is_land(self, x, y):
        nx, ny = self.cells
        return 0 <= x < nx and 0 <= y < ny and self.land[int(x)][int(y)]

    def random_land_point(self, rng, near=None, spread=12.0):
        """A point on navigable ground, anywhere or within `spread` cells of `near`."""
        nx, ny = self.cells
        for _ in range(1000):
            if near is None:
                x, y = rng.uniform(1, nx - 1), rng.uniform(1, ny - 1)
            else:
                x, y = near[0] + rng.uniform(-spread, spread), near[1] + rng.uniform(-spread, spread)
            if self.is_land(x, y):
                return x, y
        raise RuntimeError("no land found: the map is all water")
