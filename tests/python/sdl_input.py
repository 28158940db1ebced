"""SDL from Python for tests that run windows: event records pushed through ctypes, a recording listener."""
import ctypes
import struct

import quarnengine as q

sdl = ctypes.CDLL("libSDL2-2.0.so.0")
sdl.SDL_GetWindowFromID.restype = ctypes.c_void_p
sdl.SDL_GetHint.restype = ctypes.c_char_p

QUIT, KEYDOWN, TEXTINPUT = 0x100, 0x300, 0x303
MOTION, DOWN, UP, WHEEL = 0x400, 0x401, 0x402, 0x403
LEFT, MIDDLE, RIGHT = 1, 2, 3
NAMES = {getattr(q, n): n for n in dir(q) if n.startswith("EVENT_")}
NAMES.update({QUIT: "QUIT", KEYDOWN: "KEYDOWN", TEXTINPUT: "TEXTINPUT", MOTION: "MOTION", DOWN: "DOWN",
              UP: "UP", WHEEL: "WHEEL"})

def record(type_, *fields, fmt=""):
    buf = ctypes.create_string_buffer(56)
    struct.pack_into("<I" + fmt, buf, 0, type_, *fields)
    return buf

def push(buf):
    assert sdl.SDL_PushEvent(buf) == 1, "SDL_PushEvent failed"

def push_button(type_, button, x, y):
    # timestamp, window id, mouse id, button, state, clicks, padding, x, y
    push(record(type_, 0, 0, 0, button, 1 if type_ == DOWN else 0, 1, 0, x, y, fmt="IIIBBBBii"))

def push_motion(x, y, xrel=0, yrel=0, state=1):
    push(record(MOTION, 0, 0, 0, state, x, y, xrel, yrel, fmt="IIIIiiii"))

def etype(event):
    return int.from_bytes(bytes(event)[:4], "little")

def field(event, fmt, offset):
    return struct.unpack_from("<" + fmt, bytes(event), offset)[0]

def queued(type_):
    """Number of events of that type waiting in SDL's queue."""
    sdl.SDL_PumpEvents()
    return sdl.SDL_PeepEvents(None, 0, 1, type_, type_)  # SDL_PEEKEVENT

class Recorder(q.EventListener_):
    """Records the type names it sees, window events aside; consumes those listed in `eat`."""
    def __init__(self, manager, log, name="r", eat=()):
        q.EventListener_.__init__(self, manager)
        self.log, self.name, self.eat, self.events = log, name, set(eat), []
    def handleEvent_(self, window, event):
        if etype(event) == 0x200:  # window events SDL queues on its own
            return False
        kind = NAMES.get(etype(event), etype(event))
        self.log.append((self.name, kind))
        self.events.append(event)
        return kind in self.eat

def names(log, name=None):
    return [k for n, k in log if name is None or n == name]
