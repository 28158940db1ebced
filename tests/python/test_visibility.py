"""Visibility grids through Python: declarations, queries in cell order, boundaries, rebuilds."""
import pytest

import quarnengine as q
from unit_scene import context, heightmap, manager, plain, window  # noqa: F401

pytestmark = pytest.mark.forked
NAN = float("nan")


@pytest.fixture
def make(manager, plain):
    """make(type, x, y, los=0.0): a unit whose type is set after its creation."""
    def unit(t, x, y, los=0.0):
        u = manager.create(q.Unit, plain, q.Vec2(x, y))
        u.type = t
        u.lineOfSight = los
        return u
    return unit


class Seen(q.Unit):
    """Of type 1 from its construction on, as the manager places it."""
    def __init__(self, manager, asset, position):
        q.Unit.__init__(self, manager, asset, position)
        self.type = 1


class Watcher(q.Unit):
    """Of type 0 with a line of sight of 4 from its construction on."""
    def __init__(self, manager, asset, position):
        q.Unit.__init__(self, manager, asset, position)
        self.type = 0
        self.lineOfSight = 4.0


def test_declared_types_are_copies(manager):
    assert manager.getVisibleTypes(1) == []
    manager.setVisibleTypes(1, [2, 3, 2], 4.5)
    assert manager.getVisibleTypes(1) == [2, 3, 2]
    got = manager.getVisibleTypes(1)
    got.append(9)
    assert manager.getVisibleTypes(1) == [2, 3, 2]


def test_a_unit_takes_its_types_line_of_sight_when_given_the_type(manager, plain):
    manager.setVisibleTypes(1, [2, 3, 2], 4.5)
    u = manager.create(q.Unit, plain, q.Vec2(1, 1))
    u.type = 1
    assert u.lineOfSight == 4.5
    manager.setVisibleTypes(1, [2], 6.0)
    assert u.lineOfSight == 4.5  # kept by units that already carry the type
    u.type = 5
    assert u.lineOfSight == 0.0


def test_a_type_that_sees_nothing_or_has_no_line_of_sight_sees_nobody(manager, make):
    manager.setVisibleTypes(1, [2, 3, 2], 4.5)
    make(2, 1, 1)
    assert manager.getVisibleUnits(q.Vec2(1, 1), 1, 10.0) == []
    manager.setVisibleTypes(4, [], 1.0)
    make(4, 1, 1, 3.0)
    assert manager.getVisibleUnits(q.Vec2(1, 1), 4, 10.0) == []


@pytest.fixture
def field(window, manager, make):
    """Cell edge 2 on a 10 x 10 map: cells 0 to 5 per axis. Seen units by name, after one step."""
    manager.setVisibleTypes(0, [1], 2.0)
    make(0, 5, 5, 2.0)
    near = {"a": (3.9, 4.1), "b": (3.5, 3.5), "c": (5.0, 5.0), "d": (4.5, 4.1), "e": (2.1, 2.1), "far": (9, 9)}
    named = {id(make(1, *p)): k for k, p in near.items()}
    window.run(1)
    return lambda point, radius: [named[id(u)] for u in manager.getVisibleUnits(point, 0, radius)]


QUERIES = [
    # Around (4.5, 4.5), cell (2, 2): cells x 1..3, y 1..3, by x then y then creation.
    ("three by three cells in order", q.Vec2(4.5, 4.5), 100.0, ["b", "e", "a", "c", "d"]),
    # A negative radius is its absolute value; exactly at the radius is inside.
    ("negative radius", q.Vec2(5.0, 4.5), -0.5, ["c"]),
    ("at the radius", q.Vec2(4.5, 5.0), 0.5, ["c"]),
    # Outside the map the range is clamped; past it there is nothing.
    ("clamped outside the map", q.Vec2(-1.0, -1.0), 100.0, ["b", "e"]),
    ("past the map", q.Vec2(14.1, 5.0), 100.0, []),
    ("nan point", q.Vec2(NAN, 1), 100.0, []),
    ("infinite point", q.Vec2(1, float("inf")), 100.0, []),
    ("huge point", q.Vec2(-1e30, 1e30), 100.0, []),
    ("nan radius", q.Vec2(4.5, 4.5), NAN, []),
]


def test_queries_walk_three_by_three_cells_in_order(field):
    for case, point, radius, seen in QUERIES:
        assert field(point, radius) == seen, case


@pytest.fixture
def seer(manager, make):
    """A unit of type 0 at (5, 5) that sees type 1, listed twice, within 1."""
    u = make(0, 5, 5, 1.0)
    manager.setVisibleTypes(0, [1, 1], 1.0)
    return u


def test_a_unit_of_a_seen_type_is_listed_at_its_creation_once_per_listing(window, manager, plain, make, seer):
    # One whose type is set after its creation waits for the next rebuild.
    t = manager.create(Seen, plain, q.Vec2(5.5, 5))
    late = make(1, 5.4, 5)
    assert manager.getVisibleUnits(q.Vec2(5, 5), 0, 1.0) == [t, t]
    window.run(1)
    seen = manager.getVisibleUnits(q.Vec2(5, 5), 0, 1.0)
    assert seen.count(t) == 2 and seen.count(late) == 2, seen


def test_a_unit_moved_by_python_stays_in_its_old_cell_until_the_next_step(window, manager, plain, seer):
    t = manager.create(Seen, plain, q.Vec2(5.5, 5))
    t.position = q.Vec2(8, 8)
    # Listed in its old cell, measured where it stands.
    assert manager.getVisibleUnits(q.Vec2(5, 5), 0, 1.0) == []
    assert manager.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == []
    window.run(1)
    assert manager.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == [t, t]


def test_deleted_units_are_returned_until_the_next_rebuild(window, manager, plain, make, seer):
    t = manager.create(Seen, plain, q.Vec2(8, 8))
    late = make(1, 5.4, 5)
    window.run(1)
    late.delete()
    t.delete()
    assert manager.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == [t, t]
    assert seer.getVisibleUnits() == [late, late]


def test_a_unit_whose_line_of_sight_grows_the_cell_edge_rebuilds_the_grids(window, manager, plain, make, seer):
    late = make(1, 5.4, 5)
    checked = []

    def after_the_step():  # in the run: the asset draws only in its window, and loads only while it lives
        late.delete()
        far = manager.create(Seen, plain, q.Vec2(2, 2))
        assert seer.getVisibleUnits() == [late, late]
        manager.create(Watcher, plain, q.Vec2(3, 3))
        assert manager.getVisibleUnits(q.Vec2(3, 3), 0, 4.0) == [far, far]  # rebuilt: the deleted one is gone
        checked.append(True)
    # Made after the manager: its timer fires after the manager's step.
    window.create(q.TimerManager).addTimer(after_the_step, 0.0, False)
    window.run(1)
    assert checked


def test_a_declaration_rebuilds_the_grids_and_a_type_may_see_its_own(manager, plain, seer):
    far = manager.create(Seen, plain, q.Vec2(2, 2))
    seer.lineOfSight = 6.0
    manager.setVisibleTypes(0, [1], 1.0)
    assert seer.getVisibleUnits() == [far]
    # Its own type among the visible ones: the asking unit is in its result.
    manager.setVisibleTypes(0, [0], 1.0)
    assert seer.getVisibleUnits() == [seer]


def test_an_infinite_line_of_sight_sees_the_whole_map_and_nan_sees_nothing(manager, plain, make):
    manager.setVisibleTypes(0, [1], 2.0)
    near, far = make(1, 5.5, 5), make(1, 9.9, 9.9)
    seer = make(0, 5, 5, 2.0)
    manager.setVisibleTypes(0, [1], 2.0)
    # A radius beyond the cell edge still walks only the 3 x 3 cells around the point.
    assert manager.getVisibleUnits(q.Vec2(0.5, 0.5), 0, float("inf")) == []
    assert seer.getVisibleUnits() == [near]
    for los, seen in [(float("inf"), [near, far]), (NAN, []), (-float("inf"), [])]:
        seer.lineOfSight = los
        manager.setVisibleTypes(0, [1], 2.0)  # rebuilds the grids
        assert seer.getVisibleUnits() == seen, los
    # A type's line of sight given to its units the same way.
    manager.setVisibleTypes(0, [1], float("inf"))
    scout = manager.create(q.Unit, plain, q.Vec2(1, 1))
    scout.type = 0
    manager.setVisibleTypes(0, [1], float("inf"))
    assert scout.lineOfSight == float("inf") and scout.getVisibleUnits() == [near, far]


def test_the_grids_do_not_see_across_a_wrapping_edge(window, manager, make):
    manager.unitsCanWrapAroundWorld = True
    across, inside = make(1, 0.1, 5), make(1, 9.2, 5)
    seer = make(0, 9.8, 5, 1.0)
    manager.setVisibleTypes(0, [1], 1.0)
    window.run(1)
    # 0.3 away across the edge, 9.7 away on the map: not seen.
    assert seer.getVisibleUnits() == [inside]
