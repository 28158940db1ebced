"""N animated 32x32 sprites moving in a 1280x720 frame, drawn by this engine: units walking on a flat
terrain seen from straight above by a fixed orbit camera. Headless (SDL offscreen driver).

Usage: peer_quarn.py N FRAMES. Prints one line: quarn N=... frames=... fps=... ms/frame=...
Needs the built module on PYTHONPATH and QUARN_SOURCE_PATH set (bench/peers.py does both)."""
import math
import os
import random
import sys
import tempfile
import time

os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples"))
import quarnengine as q

import sprites

WIDTH, HEIGHT = 1280, 720
CELLS = (128, 72)  # one cell is 10 pixels on screen
WARMUP = 5


def main(count, frames):
    context = q.Context()
    window = q.Window_(q.iVec2(WIDTH, HEIGHT))
    ground = window.create(q.Heightmap, q.iVec2(*CELLS))
    camera = q.HeightmapCamera(ground)
    # Straight above the centre, so that the 72 cells of height fill the 720 pixels.
    camera.phi = 1.0
    camera.theta = -90.0
    camera.radius = CELLS[1] / (2 * math.tan(math.radians(22.5)))
    window.camera = camera
    units = window.create(q.UnitManager, ground)
    units.unitsCanWrapAroundWorld = True
    # Seen from above the sprites lean back by 45 degrees: frames 45 texels high show 32 pixels high.
    units.baseUnitSizeFactor = 0.1
    with tempfile.TemporaryDirectory(prefix="quarn_peer_") as folder:
        asset = q.AnimatedUnitAsset([sprites.write_sprite_sheet(folder, size=(32, 45))], [], [])
        asset.load()
    rng = random.Random(1)
    for _ in range(count):
        unit = units.create(q.Unit, asset, q.Vec2(rng.uniform(0, CELLS[0]), rng.uniform(0, CELLS[1])))
        angle = rng.uniform(0, 2 * math.pi)
        unit.direction = q.Vec2(math.cos(angle), math.sin(angle))
        unit.speed = rng.uniform(3, 9)  # cells per second
    # One simulation step per frame, as the peers move their sprites once a frame.
    window.simulationStepTime = 1
    window.minFPSForAcceleratedSim = 1e9
    timers = window.create(q.TimerManager)
    clock = {"frame": 0, "start": 0.0, "end": 0.0}

    def tick():
        clock["frame"] += 1
        if clock["frame"] == WARMUP:
            clock["start"] = time.perf_counter()
        elif clock["frame"] == WARMUP + frames:
            clock["end"] = time.perf_counter()
            window.close()

    timers.addAbsoluteTimer(tick, 0, True)
    window.run()
    elapsed = clock["end"] - clock["start"]
    print(f"quarn N={count} frames={frames} fps={frames / elapsed:.1f} ms/frame={1000 * elapsed / frames:.2f}")
    del context


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000, int(sys.argv[2]) if len(sys.argv) > 2 else 120)
