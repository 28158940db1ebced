"""Cycles through engine objects and Python code are collected; managed and queued objects
that the engine still uses are not."""
import gc
import inspect
import weakref

import pytest
import quarnengine as q

HAVE_GC = 1 << 14  # Py_TPFLAGS_HAVE_GC


def engine_classes():
    return [c for _, c in inspect.getmembers(q, inspect.isclass) if c.__module__ == "quarnengine"]


def holders():
    """Every class holding Python objects: elements, managers, delegates, timers."""
    roots = (q.ManagedElement, q.Manager, q.Delegate, q.Timer)
    return [c for c in engine_classes() if issubclass(c, roots)]


@pytest.mark.parametrize("cls", holders(), ids=lambda c: c.__name__)
def test_holder_classes_and_their_python_subclasses_are_collected(cls):
    assert cls.__flags__ & HAVE_GC
    sub = type("Sub" + cls.__name__, (cls,), {})
    assert sub.__flags__ & HAVE_GC


class Element(q.TestManagedElement):
    def __init__(self, manager, keep=None):
        super().__init__(manager)
        self.keep = keep


def test_a_managed_element_lives_on_while_its_manager_does():
    manager = q.TestManager()
    element = manager.create(Element, 7)
    element.me = element
    ref = weakref.ref(element)
    del element
    gc.collect()
    assert ref() is not None and manager.getElements()[0].keep == 7


def test_a_manager_in_a_cycle_with_its_elements_is_collected():
    manager = q.TestManager()
    element = manager.create(Element)
    element.keep = manager  # element -> manager -> (slot) -> element
    refs = [weakref.ref(manager), weakref.ref(element)]
    del manager, element
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_elements_let_go_when_their_manager_is_destroyed():
    gc.disable()
    try:
        manager = q.TestManager()
        dropped = weakref.ref(manager.create(Element))
        held = manager.create(Element, 3)
        del manager  # no cycle: freed at once, without the collector
        assert dropped() is None
        assert held.manager is None and not held.isDeleted() and held.keep == 3
        with pytest.raises(RuntimeError, match="This element is not managed by a Component"):
            held.window
        held.delete()
        assert held.isDeleted()
    finally:
        gc.enable()


class Owner:
    def __init__(self):
        self.delegate = q.Delegate()
        self.delegate.bind(self.method)

    def method(self):
        pass


def test_a_delegate_bound_to_its_owner_is_collected():
    owner = Owner()
    refs = [weakref.ref(owner), weakref.ref(owner.delegate)]
    del owner
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_a_delegate_bound_elsewhere_keeps_its_callbacks():
    calls = []
    delegate = q.Delegate()
    delegate.bind(lambda: calls.append(1))
    gc.collect()
    delegate.broadcast()
    assert calls == [1]


def test_an_unused_instance_is_neither_reported_nor_crashes_the_collector():
    for cls in holders():
        bare = cls.__new__(cls)
        bare.__class__  # noqa: B018
        gc.collect()
        del bare
    gc.collect()


class Game:
    def __init__(self, keep):
        self.window = q.Window_(q.iVec2(32, 32))
        self.tm = self.window.create(q.TimerManager)
        self.ticks = 0
        timer = self.tm.addTimer(self.tick, 0.0, True)
        if keep:
            self.timer = timer
        self.em = self.window.create(q.EventManager_)
        self.listener = self.em.create(q.EventListener_)
        self.listener.onSetActive.bind(self.tick)

    def tick(self):
        self.ticks += 1


@pytest.mark.forked
def test_a_game_with_a_timer_bound_to_its_method_is_collected(context):
    for keep in (False, True):  # the game holds its timer or not
        game = Game(keep)
        game.window.run(3)
        assert game.ticks == 3
        refs = [weakref.ref(o) for o in (game, game.window, game.tm, game.em, game.listener)]
        del game
        gc.collect()
        assert [r() for r in refs] == [None] * len(refs), keep


class Listener(q.EventListener_):
    def __init__(self, manager):
        super().__init__(manager)
        self.onSetActive.bind(self.changed)  # listener -> delegate -> bound method -> listener

    def changed(self):
        pass


@pytest.mark.forked
def test_a_listener_of_a_dropped_event_manager_is_collected(context):
    window = q.Window_(q.iVec2(32, 32))
    em = window.create(q.EventManager_)
    listener = weakref.ref(em.create(Listener))
    window.run(1)
    em = weakref.ref(em)
    gc.collect()
    assert listener() is not None and em() is not None  # still managed by a live window
    del window
    gc.collect()
    assert listener() is None and em() is None


class Keeper(q.TimerManager):
    def __init__(self, window):
        super().__init__(window)
        self.window_ = window  # component -> window -> (slot) -> component


@pytest.mark.forked
def test_the_components_of_a_dropped_window_are_freed(context):
    window = q.Window_(q.iVec2(32, 32))
    components = [window.create(t) for t in (q.TimerManager, q.EventManager_, Keeper)]
    window.run(1)
    refs = [weakref.ref(c) for c in components] + [weakref.ref(window)]
    del components, window
    gc.collect()
    assert [r() for r in refs] == [None] * len(refs)


class Box:
    def __init__(self, tm, calls):
        self.timer = tm.addTimer(lambda: calls.append(self), 0.0, True)  # box -> timer -> lambda -> box


@pytest.mark.forked
def test_queued_timers_keep_firing_after_a_collection(context):
    window = q.Window_(q.iVec2(32, 32))
    tm = window.create(q.TimerManager)
    calls = []
    box = Box(tm, calls)
    kept = q.Timer(lambda: calls.append("kept"), 0.0, True, False)
    tm.addTimer(kept)
    del box, kept
    tm = weakref.ref(tm)
    gc.collect()
    window.run(2)
    assert len(calls) == 4 and calls.count("kept") == 2
    assert tm() is not None
