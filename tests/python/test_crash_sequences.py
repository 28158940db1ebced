"""Call sequences that once killed the interpreter, each run in a forked process of its own so
that a crash fails its own row: an owner read back through its element after its Python object was
dropped, lists of units changed by the Python code their own methods run, and finalisers that
collect while a window goes. Each row also checks the sound result."""
import gc
import types
import weakref

import pytest

import quarnengine as q
from unit_scene import context  # noqa: F401  (a fixture the scene needs)

pytestmark = pytest.mark.forked


@pytest.fixture
def scene(context):  # noqa: F811
    s = types.SimpleNamespace()
    s.window = q.Window_(q.iVec2(64, 48))
    s.heightmap = s.window.create(q.Heightmap, q.iVec2(10, 10))
    s.units = s.window.create(q.UnitManager, s.heightmap)
    s.asset = q.UnitAsset(q.Color(255, 0, 0), q.iVec2(4, 8))
    s.list = q.UnitVector([s.units.create(q.Unit, s.asset, q.Vec2(1 + i, 1)) for i in range(5)])
    return s


def read_back_unit_manager(s):
    """The unit manager, deleted from its window and dropped by Python, lives on in a selector;
    read back through a unit. Returns it and the unit."""
    s.selector = s.window.create(q.UnitSelector, s.units)
    unit = s.units.create(q.Unit, s.asset, q.Vec2(2, 2))
    s.units.delete()
    del s.units
    s.list.clear()
    gc.collect()
    manager = unit.manager
    assert manager is not None and manager.baseUnitSizeFactor == 1.0
    return manager, unit


# Owners read back.

def unit_made_on_a_read_back_manager(s):
    manager, unit = read_back_unit_manager(s)
    made = q.Unit(manager, s.asset, q.Vec2(2, 2))
    assert made.manager is manager and made.position == q.Vec2(2, 2)


def unit_created_through_a_read_back_manager(s):
    manager, unit = read_back_unit_manager(s)
    made = manager.create(q.Unit, s.asset, q.Vec2(3, 3))
    assert made.manager is manager and manager.getElements()[-2:] == [unit, made]


def selection_over_a_read_back_manager(s):
    manager, unit = read_back_unit_manager(s)
    made = manager.create(q.Unit, s.asset, q.Vec2(5, 5))
    made.canBeSelected = unit.canBeSelected = True
    found = []

    def select():
        s.selector.select(q.iVec4(0, 0, 64, 48), False)
        found.append(s.selector.getSelectableUnit(q.iVec2(32, 24), 100.0))

    s.window.create(q.TimerManager).addTimer(select, 0.016, False)
    s.window.run(3)
    selected = s.selector.selection
    assert selected and set(selected) <= {unit, made} and found[0] in selected


class Listener(q.EventListener_):
    pass


def listener_made_on_a_read_back_event_manager(s):
    # The run's listing of components keeps the event manager while its Python object goes.
    events = s.window.create(q.EventManager_)
    listener = events.create(Listener)
    timers = s.window.create(q.TimerManager)
    made = []

    def drop_and_read_back():
        nonlocal events
        events.delete()
        events = None
        gc.collect()
        manager = listener.manager
        made.append(manager.create(Listener))
        made.append(q.EventListener_(manager))
        assert made[0].manager is manager and made[1].manager is manager
        assert manager.getElements() == [listener, made[0]]

    timers.addTimer(drop_and_read_back, 0.001, False)
    s.window.run(2)
    assert len(made) == 2


class Reader(q.UIElement):
    made = []

    def buildFrame(self):
        if Reader.made:
            return
        # The interface manager's own pass keeps it while its Python object goes.
        s = Reader.scene
        s.ui.delete()
        s.ui = None
        gc.collect()
        manager = self.manager
        Reader.made.append(manager.create(q.UIElement))
        assert Reader.made[0].manager is manager and manager.getElements() == [self, Reader.made[0]]


def element_made_on_a_read_back_interface_manager(s):
    s.ui = s.window.create(q.UIManager_)
    Reader.scene = s
    s.ui.create(Reader)
    s.window.run(2)
    assert len(Reader.made) == 1


# Lists of units changed while their own methods run.

class Shrinking:
    """A slice bound whose __index__ empties the list."""

    def __init__(self, units, value=0):
        self.units, self.value = units, value

    def __index__(self):
        self.units.clear()
        return self.value


def slice_read_with_a_bound_that_empties_the_list(s):
    assert len(s.list[Shrinking(s.list):1000]) == 0


def slice_assigned_with_a_bound_that_empties_the_list(s):
    five = q.UnitVector(s.list)
    with pytest.raises(RuntimeError, match="different sizes"):
        s.list[Shrinking(s.list):5] = five
    assert len(s.list) == 0
    s.list.extend(five)
    s.list[Shrinking(s.list):5] = q.UnitVector()
    assert len(s.list) == 0


def slice_deleted_with_a_bound_that_empties_the_list(s):
    del s.list[Shrinking(s.list):1000]
    assert len(s.list) == 0


def extended_by_a_generator_that_empties_the_list(s):
    first = s.list[0]

    def emptying():
        s.list.clear()
        yield first
        yield 3

    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type <class 'int'>"):
        s.list.extend(emptying())
    assert len(s.list) == 0


def slices_deleted_backwards(s):
    units = list(s.list)
    del s.list[::-2]
    assert list(s.list) == [units[1], units[3]]
    del s.list[::-1]
    assert len(s.list) == 0


def iterated_while_emptied(s):
    first, seen = s.list[0], []
    for unit in s.list:
        seen.append(unit)
        s.list.clear()
    assert seen == [first]


def iterated_while_growing(s):
    units = list(s.list)
    seen = []
    for unit in s.list:
        seen.append(unit)
        if len(seen) < 3:
            s.list.extend(units * 50)  # moves the list's storage
    assert seen == (units * 101)[:len(seen)] and len(seen) == 5 + 2 * 250


class Finaliser:
    """A callable whose finaliser appends to the list, once."""

    def __init__(self, units, extra):
        self.units, self.extra = units, extra

    def __call__(self):
        pass

    def __del__(self):
        self.units.append(self.extra)


def released_while_cleared(s):
    # A unit held only by the list: clearing it releases the unit and runs the finaliser of a
    # callable bound to it, which appends to the list being cleared.
    extra = s.list[0]
    held = q.Unit(s.units, s.asset, q.Vec2(4, 4))
    held.onStoppedMoving.bind(Finaliser(s.list, extra))
    s.list[1] = held
    del held
    gc.collect()
    s.list.clear()
    assert list(s.list) == [extra]


class CollectingElement(q.UIElement):
    def buildFrame(self):
        return True

    def __del__(self):
        gc.collect()


class CollectingListener(q.EventListener_):
    def __del__(self):
        gc.collect()


def dropped_with_its_window(make):
    """An element whose finaliser collects, held by nothing but its manager and that by its window,
    goes with the window: the collector then runs while the window's own Python object is freed."""
    window = q.Window_(q.iVec2(32, 32))
    gone = weakref.ref(make(window))
    del window
    gc.collect()
    assert gone() is None


def element_collecting_as_its_window_goes(s):
    dropped_with_its_window(lambda window: window.create(q.UIManager_).create(CollectingElement))


def listener_collecting_as_its_window_goes(s):
    dropped_with_its_window(lambda window: window.create(q.EventManager_).create(CollectingListener))


CRASHES = [
    unit_made_on_a_read_back_manager,
    unit_created_through_a_read_back_manager,
    selection_over_a_read_back_manager,
    listener_made_on_a_read_back_event_manager,
    element_made_on_a_read_back_interface_manager,
    slice_read_with_a_bound_that_empties_the_list,
    slice_assigned_with_a_bound_that_empties_the_list,
    slice_deleted_with_a_bound_that_empties_the_list,
    extended_by_a_generator_that_empties_the_list,
    slices_deleted_backwards,
    iterated_while_emptied,
    iterated_while_growing,
    released_while_cleared,
    element_collecting_as_its_window_goes,
    listener_collecting_as_its_window_goes,
]


@pytest.mark.parametrize("sequence", CRASHES, ids=[f.__name__ for f in CRASHES])
def test_sequence_ends_soundly(scene, sequence):
    sequence(scene)
