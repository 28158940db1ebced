"""The input road in Python: pushed SDL events, listeners, EventManager_ subclasses, gestures."""
import os
import shutil
import subprocess
import textwrap

import pytest

from loop_snippets import PRELUDE


def run(isolated, code, setup="", **kw):
    return isolated(PRELUDE + setup + textwrap.dedent(code), **kw)


SETUP = """
c = q.Context()
w = q.Window_(q.iVec2(200, 150))
sdl.SDL_FlushEvents(0, 0xFFFFFFFF)  # the window event of its creation
em = w.create(q.EventManager_)
log = []
"""


def test_event_constants_are_consecutive_user_events(isolated):
    run(isolated, """
        order = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
                 "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]
        values = [getattr(q, n) for n in order]
        assert values == list(range(values[0], values[0] + 7)) and values[0] >= 0x8000, values
        assert not hasattr(q.EventManager_, "EVENT_CLICK")
    """).check()


def test_listeners_newest_first_consumption_and_inactive(isolated):
    run(isolated, setup=SETUP, code="""
        a = em.create(Recorder, log, "a")
        b = em.create(Recorder, log, "b", ("QUIT",))
        off = em.create(Recorder, log, "off", ("QUIT", "KEYDOWN"))
        off.active = False
        d = em.create(Recorder, log, "d")
        push(record(QUIT))
        push(record(KEYDOWN))
        w.run(1)
        assert log == [("d", "QUIT"), ("b", "QUIT"), ("d", "KEYDOWN"), ("b", "KEYDOWN"), ("a", "KEYDOWN")], log
    """).check()


def test_a_listener_gets_its_own_copy_of_the_event(isolated):
    run(isolated, setup=SETUP, code="""
        first = em.create(Recorder, log, "first")
        class Scribbler(q.EventListener_):
            def handleEvent_(self, window, event):
                assert window is w
                memoryview(event)[0:4] = b"\\xff\\xff\\xff\\xff"
                self.kept = event
        s = em.create(Scribbler)
        push(record(QUIT))
        w.run(1)
        assert log == [("first", "QUIT")]
        assert bytes(s.kept)[:4] == b"\\xff\\xff\\xff\\xff"
    """).check()


@pytest.mark.parametrize("result, consumed", [("None", False), ("0", False), ("1", True), ("True", True),
                                              ("0.0", False), ("'yes'", None)])
def test_handle_event_results(isolated, result, consumed):
    run(isolated, setup=SETUP, code=f"""
        older = em.create(Recorder, log, "older")
        class Answer(q.EventListener_):
            def handleEvent_(self, window, event):
                return {result}
        em.create(Answer)
        push(record(QUIT))
        try:
            w.run(1)
        except RuntimeError as e:
            assert {consumed!r} is None, e
        else:
            assert log == ([] if {consumed!r} else [("older", "QUIT")]), log
    """).check()


def test_click_from_pushed_button_events(isolated):
    run(isolated, setup=SETUP, code="""
        r = em.create(Recorder, log)
        push_button(DOWN, LEFT, 50, 60)
        push_button(UP, LEFT, 55, 60)
        push_button(DOWN, RIGHT, 10, 10)
        push_button(UP, RIGHT, 10, 10)  # only the left button clicks
        w.run(1)
        assert names(log) == ["DOWN", "UP", "DOWN", "UP", "EVENT_CLICK"], log
        click = r.events[-1]
        assert (field(click, "i", 20), field(click, "i", 24), field(click, "B", 16)) == (55, 60, LEFT)
        # Byte for byte the release, but for the type and the timestamp SDL stamps on a push.
        assert bytes(click)[8:] == bytes(r.events[1])[8:]
    """).check()


def test_far_or_consumed_presses_make_no_click(isolated):
    run(isolated, setup=SETUP, code="""
        r = em.create(Recorder, log, "r", ("DOWN",))
        push_button(DOWN, LEFT, 50, 60)  # consumed: not recorded
        push_button(UP, LEFT, 50, 60)
        w.run(1)
        assert names(log) == ["DOWN", "UP"], log
        r.eat = set()
        em.maxDistanceForClick = 5.0
        assert em.maxDistanceForClick == 5.0
        em.longClickTimeout = 1000
        assert em.longClickTimeout == 1000
        w2 = q.Window_(q.iVec2(64, 64))
        em2 = w2.create(q.EventManager_)
        em2.maxDistanceForClick = 5.0
        log2 = []
        em2.create(Recorder, log2)
        sdl.SDL_FlushEvents(0, 0xFFFFFFFF)
        push_button(DOWN, LEFT, 50, 60)
        push_button(UP, LEFT, 55, 60)
        w2.run(1)
        assert names(log2) == ["DOWN", "UP"], log2
    """).check()


def test_process_event_subclass_replaces_or_extends_the_processing(isolated):
    run(isolated, setup=SETUP.replace("em = w.create(q.EventManager_)\n", ""), code="""
        class Deaf(q.EventManager_):
            def _processEvent(self, window, event):
                self.seen = getattr(self, "seen", 0) + 1
                return False
        deaf = w.create(Deaf)
        deaf.create(Recorder, log, "deaf")
        class Spy(q.EventManager_):
            def _processEvent(self, window, event):
                log.append(("spy", NAMES.get(etype(event))))
                return q.EventManager_._processEvent(self, window, event)
        spy = w.create(Spy)
        spy.create(Recorder, log, "inner")
        push_button(DOWN, LEFT, 5, 5)
        push_button(UP, LEFT, 5, 5)
        w.run(1)
        # The deaf manager drained the queue first: the spy saw nothing.
        assert deaf.seen == 2 and log == [], log
    """).check()
    run(isolated, setup=SETUP.replace("em = w.create(q.EventManager_)\n", ""), code="""
        class Spy(q.EventManager_):
            def _processEvent(self, window, event):
                log.append(("spy", NAMES.get(etype(event))))
                return q.EventManager_._processEvent(self, window, event)
        spy = w.create(Spy)
        spy.create(Recorder, log, "inner")
        push_button(DOWN, LEFT, 5, 5)
        push_button(UP, LEFT, 5, 5)
        w.run(1)
        assert names(log, "spy") == ["DOWN", "UP", "EVENT_CLICK"], log
        assert names(log, "inner") == ["DOWN", "UP", "EVENT_CLICK"], log
    """).check()


def test_process_event_result_must_be_a_bool(isolated):
    run(isolated, setup=SETUP.replace("em = w.create(q.EventManager_)\n", ""), code="""
        class Odd(q.EventManager_):
            def _processEvent(self, window, event):
                return "no"
        w.create(Odd)
        push(record(QUIT))
        try:
            w.run(1)
        except RuntimeError as e:
            assert "Unable to cast" in str(e), e
        else:
            raise AssertionError("accepted")
    """).check()


def test_without_an_event_manager_nothing_is_polled(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        push(record(QUIT))
        w.run(1)
        assert queued(QUIT) == 1
    """).check()


def test_listener_exception_leaves_the_rest_of_the_queue(isolated):
    run(isolated, setup=SETUP, code="""
        class Fails(q.EventListener_):
            def handleEvent_(self, window, event):
                if etype(event) == QUIT:
                    raise KeyError("quit")
        em.create(Fails)
        push(record(QUIT))
        push(record(KEYDOWN))
        try:
            w.run()
        except KeyError:
            pass
        assert queued(KEYDOWN) == 1
    """).check()


# Real mouse input: the long click and the drag read the button state from SDL.
XDOTOOL = shutil.which("xdotool")


def xrun(isolated, display, code):
    return run(isolated, code, setup=XSETUP, env={"SDL_VIDEODRIVER": "x11", "DISPLAY": display}, timeout=60)


XSETUP = """
import subprocess, time
c = q.Context()
w = q.Window_(q.iVec4(0, 0, 300, 200))
em = w.create(q.EventManager_)
log = []
for _ in range(25):  # let the window be mapped before the pointer moves
    sdl.SDL_PumpEvents()
    time.sleep(0.02)
def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)
xdo("mousemove", 100, 100)
time.sleep(0.1)
sdl.SDL_PumpEvents()
sdl.SDL_FlushEvents(0, 0xFFFFFFFF)
rec = em.create(Recorder, log)
class Driver(q.EventListener_):
    # Acts on the input while the loop runs: SDL's button state follows the events it pumped.
    def __init__(self, manager, steps):
        q.EventListener_.__init__(self, manager)
        self.steps = dict(steps)
    def handleEvent_(self, window, event):
        action = self.steps.pop(etype(event), None)
        if action:
            action(window)
        return False
push(record(QUIT))  # starts the script in the first frame
"""


@pytest.mark.skipif(not XDOTOOL, reason="xdotool is not installed")
def test_drag_with_real_mouse(isolated, xvfb):
    xrun(isolated, xvfb, """
        em.createAt(Driver, 0, {
            QUIT: lambda w: xdo("mousedown", 1),
            DOWN: lambda w: xdo("mousemove", 130, 100),
            q.EVENT_DRAG_BEGIN: lambda w: xdo("mousemove", 150, 110),
            q.EVENT_DRAG_MOTION: lambda w: xdo("mouseup", 1),
            q.EVENT_DRAG_END: lambda w: w.close(),
        })
        w.run()
        kinds = [k for k in names(log) if k in ("DOWN", "UP") or str(k).startswith("EVENT_")]
        assert kinds == ["DOWN", "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "UP", "EVENT_DRAG_END"], kinds
        begin = rec.events[names(log).index("EVENT_DRAG_BEGIN")]
        assert (field(begin, "i", 20), field(begin, "i", 28), field(begin, "i", 32)) == (130, 30, 0)
    """).check()


@pytest.mark.skipif(not XDOTOOL, reason="xdotool is not installed")
def test_long_click_with_real_mouse(isolated, xvfb):
    xrun(isolated, xvfb, """
        em.longClickTimeout = 100
        em.createAt(Driver, 0, {
            QUIT: lambda w: xdo("mousedown", 1),
            q.EVENT_LONG_CLICK_BEGIN: lambda w: xdo("mousemove", 250, 150),
            q.EVENT_LONG_CLICK_MOTION: lambda w: xdo("mouseup", 1),
            q.EVENT_LONG_CLICK_END: lambda w: w.close(),
        })
        w.run()
        kinds = [k for k in names(log) if k in ("DOWN", "UP") or str(k).startswith("EVENT_")]
        assert kinds == ["DOWN", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "UP",
                         "EVENT_LONG_CLICK_END"], kinds
        begin = rec.events[names(log).index("EVENT_LONG_CLICK_BEGIN")]
        assert (field(begin, "i", 20), field(begin, "i", 24)) == (100, 100)
        # Zeroed but for the type, the position and the timestamp SDL stamps on every pushed event.
        assert bytes(begin)[8:20] == bytes(12) and bytes(begin)[28:] == bytes(28), bytes(begin)
    """).check()
