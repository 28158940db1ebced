"""Python listeners on a running window: their own event copies, results and errors."""
import pytest

import quarnengine as q
from sdl_input import KEYDOWN, etype, push, record


class Events(q.EventManager_):
    """Notes the type of each event it processed, after its listeners had it."""
    def __init__(self, window):
        super().__init__(window)
        self.outer = []

    def _processEvent(self, window, event):
        taken = q.EventManager_._processEvent(self, window, event)
        self.outer.append(etype(event))
        return taken


class Meddler(q.EventListener_):
    """Checks the buffer it is given, keeps it, and writes another type into it."""
    def __init__(self, manager, name, got):
        super().__init__(manager)
        self.name, self.got = name, got

    def handleEvent_(self, window, event):
        view = memoryview(event)
        assert (view.format, view.itemsize, view.ndim, view.shape, view.strides, view.readonly) == \
            ("B", 1, 1, (56,), (1,), False)
        self.got.append((self.name, etype(event), event))
        view[0:4] = (12345).to_bytes(4, "little")
        assert etype(event) == 12345
        return False


@pytest.mark.forked
def test_each_listener_gets_its_own_event_also_under_an_overriding_event_manager(window):
    em = window.create(Events)
    got = []
    for name in ("first", "last"):
        em.create(Meddler, name, got)
    push(record(KEYDOWN))
    window.run(1)
    keys = [g for g in got if g[1] == KEYDOWN]
    # offered last to first, each with an object of its own and SDL's type
    assert [g[0] for g in keys] == ["last", "first"]
    assert keys[0][2] is not keys[1][2]
    assert KEYDOWN in em.outer and 12345 not in em.outer


class Below(q.EventListener_):
    def __init__(self, manager):
        super().__init__(manager)
        self.reached = False

    def handleEvent_(self, window, event):
        if etype(event) == KEYDOWN:
            self.reached = True


class Answer(q.EventListener_):
    def __init__(self, manager, answer):
        super().__init__(manager)
        self.answer = answer

    def handleEvent_(self, window, event):
        if etype(event) == KEYDOWN:
            return self.answer


def offer_key(answer):
    """Runs one frame of a new window with a key press for a listener that answers `answer` above
    another one; says whether the other one had it. (A run ends its window: one window per run.)"""
    window = q.Window_(q.iVec2(64, 64))
    em = window.create(q.EventManager_)
    below = em.create(Below)
    em.create(Answer, answer)
    em.create(q.EventListener_)  # a plain listener consumes nothing
    push(record(KEYDOWN))
    window.run(1)
    return below.reached


@pytest.mark.forked
def test_handler_results(context):
    for answer, reaches_below in [(None, True), (0, True), (1, False), (True, False)]:
        assert offer_key(answer) == reaches_below, answer
    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type <class 'str'>"):
        offer_key("yes")


class Silent(q.EventListener_):
    """Defines no handleEvent_ of its own."""


class Deferring(q.EventListener_):
    def __init__(self, manager):
        super().__init__(manager)
        self.answers = []

    def handleEvent_(self, window, event):
        self.answers.append(super().handleEvent_(window, event))
        return self.answers[-1]


@pytest.mark.forked
def test_the_base_handler_passes_every_event_on(context):
    window = q.Window_(q.iVec2(64, 64))
    em = window.create(q.EventManager_)
    below = em.create(Below)
    em.create(Silent)
    deferring = em.create(Deferring)
    push(record(KEYDOWN))
    window.run(1)
    assert below.reached
    assert deferring.answers and set(deferring.answers) == {False}
