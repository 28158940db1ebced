"""A short tour of the engine: a window, its fixed-step loop, a listener, a timer and a terrain."""
import ctypes
import math
import os
import struct
import tempfile

import quarnengine as q

context = q.Context()
window = q.Window_(q.iVec2(640, 480))
events = window.create(q.EventManager_)


def write_checker_png(path, size=16):
    """A small RGB checker texture, written by hand: PNG signature, IHDR, IDAT, IEND."""
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b""
    for y in range(size):
        rows += b"\x00" + b"".join(bytes((200, 180, 120) if (x // 4 + y // 4) % 2 else (150, 120, 70))
                                   for x in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# Rolling hills in front of the default camera (at the origin, looking along +x, z up), coloured by
# height, with a textured path of sand across them, lit by the terrain shader.
cells = q.iVec2(48, 48)
heights = [1.5 * math.sin(x * 0.35) * math.cos(y * 0.3) for x in range(cells.x + 1) for y in range(cells.y + 1)]
terrain = window.create(q.Heightmap, cells, heights)
terrain.originOffset = q.Vec3(3, -24, -5)
terrain.setColors([q.Color(40 + int(40 * (h + 1.5)), 110 + int(30 * (h + 1.5)), 40) for h in heights])
with tempfile.TemporaryDirectory(prefix="quarn_demo_") as folder:
    texture_path = os.path.join(folder, "sand.png")
    write_checker_png(texture_path)
    sand = terrain.loadTexture(texture_path)  # on the GPU from here on
for x in range(cells.x):
    for y in (23, 24, 25):
        terrain.setTextureID(q.iVec2(x, y), sand)
print(f"terrain of {cells.x} x {cells.y} cells, height at its centre {terrain.getHeight(q.Vec2(24, 24)):.2f}")


class ClickPrinter(q.EventListener_):
    def handleEvent_(self, window, event):
        kind = int.from_bytes(bytes(event)[:4], "little")
        if kind == q.EVENT_CLICK:
            x, y = struct.unpack_from("<ii", bytes(event), 20)
            print(f"click at ({x}, {y}) at simulation time {window.simulationTime} ms")
        return False


events.create(ClickPrinter)

if hasattr(q, "TimerManager"):
    timers = window.create(q.TimerManager)
    timers.addTimer(lambda: print(f"timer: {window.simulationTime} ms of simulated time"), 0.25, True)

# A left click as the mouse would send it, so the demo shows the input road without a user.
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
for kind in (0x401, 0x402):  # SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP
    record = ctypes.create_string_buffer(56)
    struct.pack_into("<IIIIBBBBii", record, 0, kind, 0, 0, 0, 1, 1 if kind == 0x401 else 0, 1, 0, 320, 240)
    sdl.SDL_PushEvent(record)

window.run(60)
print(f"ran {window.simulationTime} ms of simulated time in steps of {window.simulationStepTime} ms")
