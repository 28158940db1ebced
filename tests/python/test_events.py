"""The input road in Python: pushed SDL events, listeners, EventManager_ subclasses, gestures."""
import shutil
import subprocess
import time

import pytest

import quarnengine as q
from sdl_input import (DOWN, KEYDOWN, LEFT, NAMES, QUIT, RIGHT, UP, Recorder, etype, field, names, push,
                       push_button, queued, record, sdl)

GESTURES = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
            "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]


def test_event_constants_are_consecutive_user_events():
    values = [getattr(q, n) for n in GESTURES]
    assert values == list(range(values[0], values[0] + 7)) and values[0] >= 0x8000
    assert not hasattr(q.EventManager_, "EVENT_CLICK")


def new_window():
    window = q.Window_(q.iVec2(200, 150))
    sdl.SDL_FlushEvents(0, 0xFFFFFFFF)  # the window event of its creation
    return window


@pytest.fixture
def w(context):
    return new_window()


@pytest.fixture
def em(w):
    return w.create(q.EventManager_)


@pytest.fixture
def log():
    return []


@pytest.mark.forked
def test_listeners_newest_first_consumption_and_inactive(w, em, log):
    em.create(Recorder, log, "a")
    em.create(Recorder, log, "b", ("QUIT",))
    off = em.create(Recorder, log, "off", ("QUIT", "KEYDOWN"))
    off.active = False
    em.create(Recorder, log, "d")
    push(record(QUIT))
    push(record(KEYDOWN))
    w.run(1)
    assert log == [("d", "QUIT"), ("b", "QUIT"), ("d", "KEYDOWN"), ("b", "KEYDOWN"), ("a", "KEYDOWN")]


class Scribbler(q.EventListener_):
    def handleEvent_(self, window, event):
        self.window_seen = window
        memoryview(event)[0:4] = b"\xff\xff\xff\xff"
        self.kept = event


@pytest.mark.forked
def test_a_listener_gets_its_own_copy_of_the_event(w, em, log):
    em.create(Recorder, log, "first")
    s = em.create(Scribbler)
    push(record(QUIT))
    w.run(1)
    assert log == [("first", "QUIT")]
    assert s.window_seen is w
    assert bytes(s.kept)[:4] == b"\xff\xff\xff\xff"


class Answer(q.EventListener_):
    def __init__(self, manager, result):
        super().__init__(manager)
        self.result = result

    def handleEvent_(self, window, event):
        return self.result


def offer_quit(result):
    """Runs one frame of a new window with a QUIT for a listener that answers `result` above an
    older one; gives what the older one saw. (A run ends its window: one window per run.)"""
    w = new_window()
    em = w.create(q.EventManager_)
    log = []
    em.create(Recorder, log, "older")
    em.create(Answer, result)
    push(record(QUIT))
    w.run(1)
    return log


@pytest.mark.forked
def test_handle_event_results(context):
    for result, consumed in [(None, False), (0, False), (1, True), (True, True), (0.0, False)]:
        assert offer_quit(result) == ([] if consumed else [("older", "QUIT")]), result
    with pytest.raises(RuntimeError):
        offer_quit("yes")


@pytest.mark.forked
def test_click_from_pushed_button_events(w, em, log):
    r = em.create(Recorder, log)
    push_button(DOWN, LEFT, 50, 60)
    push_button(UP, LEFT, 55, 60)
    push_button(DOWN, RIGHT, 10, 10)
    push_button(UP, RIGHT, 10, 10)  # only the left button clicks
    w.run(1)
    assert names(log) == ["DOWN", "UP", "DOWN", "UP", "EVENT_CLICK"]
    click = r.events[-1]
    assert (field(click, "i", 20), field(click, "i", 24), field(click, "B", 16)) == (55, 60, LEFT)
    # Byte for byte the release, but for the type and the timestamp SDL stamps on a push.
    assert bytes(click)[8:] == bytes(r.events[1])[8:]


@pytest.mark.forked
def test_a_consumed_press_makes_no_click(w, em, log):
    em.create(Recorder, log, "r", ("DOWN",))
    push_button(DOWN, LEFT, 50, 60)  # consumed: not recorded
    push_button(UP, LEFT, 50, 60)
    w.run(1)
    assert names(log) == ["DOWN", "UP"]


@pytest.mark.forked
def test_click_settings_read_back(em):
    em.maxDistanceForClick = 5.0
    assert em.maxDistanceForClick == 5.0
    em.longClickTimeout = 1000
    assert em.longClickTimeout == 1000


@pytest.mark.forked
def test_a_release_beyond_the_click_distance_makes_no_click(w, em, log):
    em.maxDistanceForClick = 5.0
    em.create(Recorder, log)
    push_button(DOWN, LEFT, 50, 60)
    push_button(UP, LEFT, 55, 60)
    w.run(1)
    assert names(log) == ["DOWN", "UP"]


class Deaf(q.EventManager_):
    def _processEvent(self, window, event):
        self.seen = getattr(self, "seen", 0) + 1
        return False


class Spy(q.EventManager_):
    def __init__(self, window, log):
        super().__init__(window)
        self.log = log

    def _processEvent(self, window, event):
        self.log.append(("spy", NAMES.get(etype(event))))
        return q.EventManager_._processEvent(self, window, event)


def click_at_5_5(w):
    push_button(DOWN, LEFT, 5, 5)
    push_button(UP, LEFT, 5, 5)
    w.run(1)


@pytest.mark.forked
def test_a_process_event_override_replaces_the_processing(w, log):
    deaf = w.create(Deaf)
    deaf.create(Recorder, log, "deaf")
    spy = w.create(Spy, log)
    spy.create(Recorder, log, "inner")
    click_at_5_5(w)
    # The deaf manager drained the queue first: the spy saw nothing.
    assert deaf.seen == 2 and log == []


@pytest.mark.forked
def test_a_process_event_override_extends_the_processing(w, log):
    spy = w.create(Spy, log)
    spy.create(Recorder, log, "inner")
    click_at_5_5(w)
    assert names(log, "spy") == ["DOWN", "UP", "EVENT_CLICK"]
    assert names(log, "inner") == ["DOWN", "UP", "EVENT_CLICK"]


class Odd(q.EventManager_):
    def _processEvent(self, window, event):
        return "no"


@pytest.mark.forked
def test_process_event_result_must_be_a_bool(w):
    w.create(Odd)
    push(record(QUIT))
    with pytest.raises(RuntimeError, match="Unable to cast"):
        w.run(1)


@pytest.mark.forked
def test_without_an_event_manager_nothing_is_polled(window):
    push(record(QUIT))
    window.run(1)
    assert queued(QUIT) == 1


class Fails(q.EventListener_):
    def handleEvent_(self, window, event):
        if etype(event) == QUIT:
            raise KeyError("quit")


@pytest.mark.forked
def test_listener_exception_leaves_the_rest_of_the_queue(w, em):
    em.create(Fails)
    push(record(QUIT))
    push(record(KEYDOWN))
    with pytest.raises(KeyError):
        w.run()
    assert queued(KEYDOWN) == 1


# Real mouse input: the long click and the drag read the button state from SDL.
needs_xdotool = pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is not installed")


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


class Driver(q.EventListener_):
    """Acts on the input while the loop runs: SDL's button state follows the events it pumped."""
    def __init__(self, manager, steps):
        q.EventListener_.__init__(self, manager)
        self.steps = dict(steps)

    def handleEvent_(self, window, event):
        action = self.steps.pop(etype(event), None)
        if action:
            action(window)
        return False


class Mouse:
    """A mapped window under the real pointer at (100, 100), with a recorder on its event manager."""
    def __init__(self):
        self.window = q.Window_(q.iVec4(0, 0, 300, 200))
        self.em = self.window.create(q.EventManager_)
        self.log = []
        for _ in range(25):  # let the window be mapped before the pointer moves
            sdl.SDL_PumpEvents()
            time.sleep(0.02)
        xdo("mousemove", 100, 100)
        time.sleep(0.1)
        sdl.SDL_PumpEvents()
        sdl.SDL_FlushEvents(0, 0xFFFFFFFF)
        self.rec = self.em.create(Recorder, self.log)

    def run(self, steps):
        """Runs until the steps close the window; they start with the QUIT pushed for the first frame."""
        self.em.createAt(Driver, 0, steps)
        push(record(QUIT))
        self.window.run()
        return [k for k in names(self.log) if k in ("DOWN", "UP") or str(k).startswith("EVENT_")]

    def first(self, kind):
        return self.rec.events[names(self.log).index(kind)]


@pytest.fixture
def mouse(x11, context):
    return Mouse()


@needs_xdotool
@pytest.mark.forked
def test_drag_with_real_mouse(mouse):
    kinds = mouse.run({
        QUIT: lambda w: xdo("mousedown", 1),
        DOWN: lambda w: xdo("mousemove", 130, 100),
        q.EVENT_DRAG_BEGIN: lambda w: xdo("mousemove", 150, 110),
        q.EVENT_DRAG_MOTION: lambda w: xdo("mouseup", 1),
        q.EVENT_DRAG_END: lambda w: w.close(),
    })
    assert kinds == ["DOWN", "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "UP", "EVENT_DRAG_END"]
    begin = mouse.first("EVENT_DRAG_BEGIN")
    assert (field(begin, "i", 20), field(begin, "i", 28), field(begin, "i", 32)) == (130, 30, 0)


@needs_xdotool
@pytest.mark.forked
def test_long_click_with_real_mouse(mouse):
    mouse.em.longClickTimeout = 100
    kinds = mouse.run({
        QUIT: lambda w: xdo("mousedown", 1),
        q.EVENT_LONG_CLICK_BEGIN: lambda w: xdo("mousemove", 250, 150),
        q.EVENT_LONG_CLICK_MOTION: lambda w: xdo("mouseup", 1),
        q.EVENT_LONG_CLICK_END: lambda w: w.close(),
    })
    assert kinds == ["DOWN", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "UP", "EVENT_LONG_CLICK_END"]
    begin = mouse.first("EVENT_LONG_CLICK_BEGIN")
    assert (field(begin, "i", 20), field(begin, "i", 24)) == (100, 100)
    # Zeroed but for the type, the position and the timestamp SDL stamps on every pushed event.
    assert bytes(begin)[8:20] == bytes(12) and bytes(begin)[28:] == bytes(28)
