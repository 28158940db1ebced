"""The unit manager through Python: creation, the simulation step with wrap-around and its
delegates, errors from delegates ending the run."""
import textwrap

import pytest

from unit_snippets import PRELUDE


def run(isolated, code):
    return isolated(PRELUDE + textwrap.dedent(code)).check()


def test_members_and_creation(isolated):
    run(isolated, """
        assert isinstance(m, q.UnitManager) and isinstance(m, q.Component) and isinstance(m, q.Manager)
        assert m.heightmap is h and m.baseUnitSizeFactor == 1.0 and m.unitsCanWrapAroundWorld is False
        assert m.getVisibleTypes(3) == []

        # The asset is loaded on creation; the unit waits for the next listing.
        a = q.UnitAsset(q.Color(0, 255, 0), q.iVec2(2, 2))
        u = m.create(q.Unit, a, q.Vec2(1, 2))
        assert a.isLoaded()
        v = m.createAt(q.Unit, 0, a, q.Vec2(3, 4))
        assert m.getElements() == [v, u]

        # A subclass may set its type and line of sight before the manager places it.
        class Scout(q.Unit):
            def __init__(self, manager, asset, position):
                q.Unit.__init__(self, manager, asset, position)
                self.type = 1
                self.lineOfSight = 3.0
        m.setVisibleTypes(1, [1], 2.0)
        s = m.create(Scout, a, q.Vec2(5, 5))
        assert m.getVisibleUnits(q.Vec2(6, 6), 1, 3.0) == [s]

        other = q.Heightmap(w, q.iVec2(4, 4))
        m.heightmap = other
        assert m.heightmap is other
    """)


@pytest.mark.parametrize("statement, error, text", [
    ("m.create(q.Unit, None, q.Vec2(1, 1))", ValueError, "Invalid UnitAsset object"),
    ("m.create(q.Unit)", IndexError, "tuple index out of range"),
    ("m.create(q.Unit, 3, q.Vec2(1, 1))", RuntimeError, "Unable to cast Python instance of type <class 'int'>"),
    ("m.create(q.Unit, q.UnitAsset('none.png'), q.Vec2(1, 1))", RuntimeError, "none.png"),
    ("m.heightmap = None", ValueError, "Invalid Heightmap object: a UnitManager needs a heightmap"),
    ("w.create(q.UnitManager, None)", ValueError, "Invalid Heightmap object: a UnitManager needs a heightmap"),
    ("m.getVisibleUnits(q.Vec2(1, 1), 7, 1.0)", IndexError, "No visible types set for type 7"),
    ("m.create(q.Unit, plain, q.Vec2(1, 1)).getVisibleUnits()", IndexError, "No visible types set for type -1"),
])
def test_bad_input_raises(isolated, statement, error, text):
    run(isolated, f"""
        try:
            {statement}
            raise AssertionError("no error")
        except {error.__name__} as e:
            assert {text!r} in str(e), str(e)
        assert m.heightmap is h
        assert len(m.getElements()) <= 1
    """)


@pytest.mark.parametrize("wrap, start, move, end, stops, teleports", [
    # On 10 x 10 cells, 0.2 to the right from 9.9.
    (True, (9.9, 5), (10, 0), (0.1, 5), 0, [(10.1, 5)]),
    (False, (9.9, 5), (10, 0), (9.9, 5), 1, []),
    (True, (5, 0.1), (0, -10), (5, 9.9), 0, [(5, -0.1)]),
    # Exactly onto the edge: not wrapped, refused.
    (True, (9.8, 5), (10, 0), (9.8, 5), 1, []),
])
def test_wrap_around_the_world(isolated, wrap, start, move, end, stops, teleports):
    run(isolated, f"""
        m.unitsCanWrapAroundWorld = {wrap}
        u = m.create(q.Unit, plain, q.Vec2(*{start}))
        log = []
        u.onStoppedMoving.bind(lambda: log.append("stop"))
        u.onTeleported.bind(lambda p: log.append((round(p.x, 4), round(p.y, 4))))
        u.direction = q.Vec2(*{move})
        u.speed = math.hypot(*{move})
        w.simulationStepTime = 20
        w.run(1)
        p = u.position
        assert abs(p.x - {end}[0]) < 1e-4 and abs(p.y - {end}[1]) < 1e-4, p
        assert log.count("stop") == {stops}, log
        assert [e for e in log if e != "stop"] == {teleports}, log
        assert u.speed == (0 if {stops} else math.hypot(*{move}))
    """)


def test_a_teleported_callback_sees_the_unit_moved_and_may_move_it(isolated):
    run(isolated, """
        m.unitsCanWrapAroundWorld = True
        h.setIsNavigable(q.iVec2(0, 5), False)
        u = m.create(q.Unit, plain, q.Vec2(9.9, 5.5))
        seen = []
        def teleported(p):
            seen.append((round(p.x, 4), abs(u.position.x - 9.9) < 1e-6, u.speed))
            u.position = q.Vec2(3, 3)
        u.onTeleported.bind(teleported)
        u.direction = q.Vec2(1, 0)
        u.speed = 10
        w.simulationStepTime = 20
        w.run(1)
        # The wrapped move lands on a blocked cell: refused, stopped, still told.
        assert seen == [(10.1, True, 0.0)]
        assert u.position == q.Vec2(3, 3)
    """)


@pytest.mark.parametrize("hook", ["onStoppedMoving", "onTeleported", "animation"])
def test_an_error_from_a_callback_ends_the_run(isolated, hook):
    run(isolated, f"""
        m.unitsCanWrapAroundWorld = {hook == "onTeleported"}
        asset = animated(frames=5, seconds=0.01, delay=0)
        first = m.create(q.Unit, asset, q.Vec2(9.9, 5))
        second = m.create(q.Unit, plain, q.Vec2(1, 1))
        def fail(*args):
            raise KeyError("from " + {hook!r})
        if {hook!r} == "animation":
            first.startAnimation(0, fail)
        else:
            getattr(first, {hook!r}).bind(fail)
            first.direction = q.Vec2(1, 0)
            first.speed = 10
        second.direction = q.Vec2(1, 0)
        second.speed = 10
        try:
            w.run(100)
            raise AssertionError("the run went on")
        except KeyError as e:
            assert str(e) == repr("from " + {hook!r})
        assert w.simulationTime == 16
        assert second.position == q.Vec2(1, 1)   # after the failing unit: not processed
    """)


def test_a_wrong_callback_signature_names_the_callback(isolated):
    run(isolated, """
        u = m.create(q.Unit, plain, q.Vec2(9.9, 5))
        def takes_one(a): pass
        u.onStoppedMoving.bind(takes_one)
        u.direction = q.Vec2(1, 0)
        u.speed = 10
        try:
            w.run(5)
            raise AssertionError("no error")
        except TypeError as e:
            assert str(e).startswith("Invalid broadcast arguments when calling callback <function takes_one"), str(e)
    """)


def test_animation_loops_and_delegates_through_the_run(isolated):
    run(isolated, """
        # 5 frames over 0.5 s and a 0.2 s hold: a loop of 700 ms, 16 ms steps.
        asset = animated(frames=5, seconds=0.5, delay=0.2)
        u = m.create(q.Unit, asset, q.Vec2(5, 5))
        ends = []
        u.startAnimation(0, lambda: ends.append(w.simulationTime))
        w.run(150)   # 2400 ms
        assert [t // 100 for t in ends] == [7, 14, 21], ends
        assert 0 <= u.currentAnimFrame < 5
        # Units that are neither moving nor animated stay as they are.
        assert u.position == q.Vec2(5, 5)
    """)
