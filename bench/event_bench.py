"""Cost of one SDL event offered to 10 Python listeners that consume nothing.
Run: PYTHONPATH=build QUARN_SOURCE_PATH=$PWD SDL_VIDEODRIVER=offscreen /usr/bin/python3 bench/event_bench.py"""
import ctypes
import struct
import time

import quarnengine as q

N = 20000
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
context = q.Context()
window = q.Window_(q.iVec2(64, 64))
events = window.create(q.EventManager_)


class Idle(q.EventListener_):
    def handleEvent_(self, window, event):
        return False


class Last(q.EventListener_):
    def handleEvent_(self, window, event):
        if event_type(event) == 0x100:
            self.count = getattr(self, "count", 0) + 1
            if self.count == N:
                window.close()
        return False


def event_type(event):
    return int.from_bytes(bytes(event)[:4], "little")


events.create(Last)
for _ in range(9):
    events.create(Idle)

record = ctypes.create_string_buffer(56)
struct.pack_into("<I", record, 0, 0x100)  # SDL_QUIT
sdl.SDL_FlushEvents(0, 0xFFFFFFFF)
for _ in range(N):
    sdl.SDL_PushEvent(record)
t0 = time.perf_counter()
window.run()
elapsed = time.perf_counter() - t0
print(f"event through 10 Python listeners: {elapsed * 1e6 / N:.2f} us per event ({N} events)")
