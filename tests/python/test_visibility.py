"""Visibility grids through Python: declarations, queries in cell order, boundaries, rebuilds."""
import textwrap

from unit_snippets import PRELUDE

GRID = PRELUDE + """
def make(t, x, y, los=0.0):
    u = m.create(q.Unit, plain, q.Vec2(x, y))
    u.type = t
    u.lineOfSight = los
    return u

class Seen(q.Unit):
    # Of type 1 from its construction on, as the manager places it.
    def __init__(self, manager, asset, position):
        q.Unit.__init__(self, manager, asset, position)
        self.type = 1

def names(units):
    return [named[id(u)] if id(u) in named else u for u in units]
"""


def run(isolated, code):
    return isolated(GRID + textwrap.dedent(code)).check()


def test_declarations_and_line_of_sight(isolated):
    run(isolated, """
        assert m.getVisibleTypes(1) == []
        m.setVisibleTypes(1, [2, 3, 2], 4.5)
        assert m.getVisibleTypes(1) == [2, 3, 2]
        got = m.getVisibleTypes(1)
        got.append(9)
        assert m.getVisibleTypes(1) == [2, 3, 2]
        u = m.create(q.Unit, plain, q.Vec2(1, 1))
        u.type = 1
        assert u.lineOfSight == 4.5
        m.setVisibleTypes(1, [2], 6.0)
        assert u.lineOfSight == 4.5    # kept by units that already carry the type
        u.type = 5
        assert u.lineOfSight == 0.0
        # A type that sees nothing, or whose units have no line of sight, sees nobody.
        make(2, 1, 1)
        assert m.getVisibleUnits(q.Vec2(1, 1), 1, 10.0) == []
        m.setVisibleTypes(4, [], 1.0)
        make(4, 1, 1, 3.0)
        assert m.getVisibleUnits(q.Vec2(1, 1), 4, 10.0) == []
    """)


def test_queries_walk_three_by_three_cells_in_order(isolated):
    run(isolated, """
        # Cell edge 2 on a 10 x 10 map: cells 0 to 5 per axis.
        m.setVisibleTypes(0, [1], 2.0)
        make(0, 5, 5, 2.0)
        near = {"a": (3.9, 4.1), "b": (3.5, 3.5), "c": (5.0, 5.0), "d": (4.5, 4.1), "e": (2.1, 2.1), "far": (9, 9)}
        units = {k: make(1, *p) for k, p in near.items()}
        named = {id(u): k for k, u in units.items()}
        w.run(1)
        # Around (4.5, 4.5), cell (2, 2): cells x 1..3, y 1..3, by x then y then creation.
        assert names(m.getVisibleUnits(q.Vec2(4.5, 4.5), 0, 100.0)) == ["b", "e", "a", "c", "d"]
        # A negative radius is its absolute value; exactly at the radius is inside.
        assert names(m.getVisibleUnits(q.Vec2(5.0, 4.5), 0, -0.5)) == ["c"]
        assert names(m.getVisibleUnits(q.Vec2(4.5, 5.0), 0, 0.5)) == ["c"]
        # Outside the map the range is clamped; past it there is nothing.
        assert names(m.getVisibleUnits(q.Vec2(-1.0, -1.0), 0, 100.0)) == ["b", "e"]
        assert m.getVisibleUnits(q.Vec2(14.1, 5.0), 0, 100.0) == []
        nan = float("nan")
        for p in [q.Vec2(nan, 1), q.Vec2(1, float("inf")), q.Vec2(-1e30, 1e30)]:
            assert m.getVisibleUnits(p, 0, 100.0) == []
        assert m.getVisibleUnits(q.Vec2(4.5, 4.5), 0, nan) == []
    """)


def test_grids_follow_steps_creations_and_deletions(isolated):
    run(isolated, """
        seer = make(0, 5, 5, 1.0)
        m.setVisibleTypes(0, [1, 1], 1.0)
        # A new unit of a seen type is added at once, twice for a type listed twice; one whose
        # type is set after its creation waits for the next rebuild.
        t = m.create(Seen, plain, q.Vec2(5.5, 5))
        late = make(1, 5.4, 5)
        assert m.getVisibleUnits(q.Vec2(5, 5), 0, 1.0) == [t, t]
        # Moved by Python: listed in its old cell until the next step, measured where it stands.
        t.position = q.Vec2(8, 8)
        assert m.getVisibleUnits(q.Vec2(5, 5), 0, 1.0) == []
        assert m.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == []
        w.run(1)
        assert m.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == [t, t]
        assert m.getVisibleUnits(q.Vec2(5, 5), 0, 1.0) == [late, late]
        late.delete()
        # Deleted: still returned until the next step's rebuild.
        t.delete()
        assert m.getVisibleUnits(q.Vec2(8, 8), 0, 1.0) == [t, t]
        # A unit whose line of sight grows the cell edge rebuilds the grids at its creation.
        far = m.create(Seen, plain, q.Vec2(2, 2))
        assert seer.getVisibleUnits() == [late, late]
        class Watcher(q.Unit):
            def __init__(self, manager, asset, position):
                q.Unit.__init__(self, manager, asset, position)
                self.type = 0
                self.lineOfSight = 4.0
        watcher = m.create(Watcher, plain, q.Vec2(3, 3))
        assert m.getVisibleUnits(q.Vec2(3, 3), 0, 4.0) == [far, far]   # rebuilt: the deleted ones are gone
        watcher.delete()
        seer.lineOfSight = 6.0
        m.setVisibleTypes(0, [1], 1.0)
        assert seer.getVisibleUnits() == [far]
        # Its own type among the visible ones: the asking unit is in its result.
        m.setVisibleTypes(0, [0], 1.0)
        assert seer.getVisibleUnits() == [seer]
    """)
