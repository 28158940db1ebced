"""A short tour of the engine: a window, its fixed-step loop, a listener and a timer."""
import ctypes
import struct

import quarnengine as q

context = q.Context()
window = q.Window_(q.iVec2(640, 480))
events = window.create(q.EventManager_)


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
