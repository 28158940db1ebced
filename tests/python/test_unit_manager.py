"""The unit manager through Python: creation, the simulation step with wrap-around and its
delegates, errors from delegates ending the run. Which moves wrap or stop is tested natively;
here the flag, the delegates and the run around them."""
import pytest

import quarnengine as q
from unit_scene import animated, context, heightmap, manager, plain, sheet, window  # noqa: F401
from window_scene import raises

pytestmark = pytest.mark.forked


def test_members(window, heightmap, manager):
    assert isinstance(manager, q.UnitManager) and isinstance(manager, q.Component)
    assert isinstance(manager, q.Manager)
    assert manager.heightmap is heightmap and manager.baseUnitSizeFactor == 1.0
    assert manager.unitsCanWrapAroundWorld is False
    assert manager.getVisibleTypes(3) == []
    other = q.Heightmap(window, q.iVec2(4, 4))
    manager.heightmap = other
    assert manager.heightmap is other


def test_creation_loads_the_asset_and_lists_the_unit_where_asked(manager):
    a = q.UnitAsset(q.Color(0, 255, 0), q.iVec2(2, 2))
    u = manager.create(q.Unit, a, q.Vec2(1, 2))
    assert a.isLoaded()
    v = manager.createAt(q.Unit, 0, a, q.Vec2(3, 4))
    assert manager.getElements() == [v, u]


def test_a_subclass_sets_type_and_line_of_sight_before_it_is_placed(manager, plain):
    class Scout(q.Unit):
        def __init__(self, manager, asset, position):
            q.Unit.__init__(self, manager, asset, position)
            self.type = 1
            self.lineOfSight = 3.0
    manager.setVisibleTypes(1, [1], 2.0)
    s = manager.create(Scout, plain, q.Vec2(5, 5))
    assert manager.getVisibleUnits(q.Vec2(6, 6), 1, 3.0) == [s]


@pytest.mark.parametrize("statement, error, text", [
    pytest.param(lambda w, m, plain: m.create(q.Unit, None, q.Vec2(1, 1)), ValueError, "Invalid UnitAsset object",
                 id="no asset"),
    pytest.param(lambda w, m, plain: m.create(q.Unit), IndexError, "tuple index out of range", id="no arguments"),
    pytest.param(lambda w, m, plain: m.create(q.Unit, 3, q.Vec2(1, 1)), RuntimeError,
                 "Unable to cast Python instance of type <class 'int'>", id="int as asset"),
    pytest.param(lambda w, m, plain: m.create(q.Unit, q.UnitAsset("none.png"), q.Vec2(1, 1)), RuntimeError,
                 "none.png", id="missing image"),
    pytest.param(lambda w, m, plain: setattr(m, "heightmap", None), ValueError,
                 "Invalid Heightmap object: a UnitManager needs a heightmap", id="no heightmap set"),
    pytest.param(lambda w, m, plain: w.create(q.UnitManager, None), ValueError,
                 "Invalid Heightmap object: a UnitManager needs a heightmap", id="made without heightmap"),
    pytest.param(lambda w, m, plain: m.getVisibleUnits(q.Vec2(1, 1), 7, 1.0), IndexError,
                 "No visible types set for type 7", id="undeclared type"),
    pytest.param(lambda w, m, plain: m.create(q.Unit, plain, q.Vec2(1, 1)).getVisibleUnits(), IndexError,
                 "No visible types set for type -1", id="unit without type"),
])
def test_bad_input_raises(window, heightmap, manager, plain, statement, error, text):
    with raises(error, text):
        statement(window, manager, plain)
    assert manager.heightmap is heightmap
    assert len(manager.getElements()) <= 1


@pytest.mark.parametrize("wrap, end, stops, teleports", [
    (True, (0.1, 5), 0, [(10.1, 5)]),
    (False, (9.9, 5), 1, []),
], ids=["wraps", "stops at the edge"])
def test_a_step_over_the_edge_wraps_or_stops_the_unit(window, manager, plain, wrap, end, stops, teleports):
    # On 10 x 10 cells, 0.2 to the right from 9.9.
    manager.unitsCanWrapAroundWorld = wrap
    u = manager.create(q.Unit, plain, q.Vec2(9.9, 5))
    log = []
    u.onStoppedMoving.bind(lambda: log.append("stop"))
    u.onTeleported.bind(lambda p: log.append((round(p.x, 4), round(p.y, 4))))
    u.direction = q.Vec2(10, 0)
    u.speed = 10
    window.simulationStepTime = 20
    window.run(1)
    assert u.position.x == pytest.approx(end[0], abs=1e-4) and u.position.y == pytest.approx(end[1], abs=1e-4)
    assert log.count("stop") == stops, log
    assert [e for e in log if e != "stop"] == teleports, log
    assert u.speed == (0 if stops else 10)


def test_a_teleported_callback_sees_the_unit_unmoved_and_may_move_it(window, heightmap, manager, plain):
    manager.unitsCanWrapAroundWorld = True
    heightmap.setIsNavigable(q.iVec2(0, 5), False)
    u = manager.create(q.Unit, plain, q.Vec2(9.9, 5.5))
    seen = []

    def teleported(p):
        seen.append((round(p.x, 4), abs(u.position.x - 9.9) < 1e-6, u.speed))
        u.position = q.Vec2(3, 3)
    u.onTeleported.bind(teleported)
    u.direction = q.Vec2(1, 0)
    u.speed = 10
    window.simulationStepTime = 20
    window.run(1)
    # The wrapped move lands on a blocked cell: refused, stopped, still told.
    assert seen == [(10.1, True, 0.0)]
    assert u.position == q.Vec2(3, 3)


@pytest.mark.parametrize("hook", ["onStoppedMoving", "onTeleported", "animation"])
def test_an_error_from_a_callback_ends_the_run(window, manager, plain, animated, hook):
    manager.unitsCanWrapAroundWorld = hook == "onTeleported"
    first = manager.create(q.Unit, animated(frames=5, seconds=0.01, delay=0), q.Vec2(9.9, 5))
    second = manager.create(q.Unit, plain, q.Vec2(1, 1))

    def fail(*args):
        raise KeyError("from " + hook)
    if hook == "animation":
        first.startAnimation(0, fail)
    else:
        getattr(first, hook).bind(fail)
        first.direction = q.Vec2(1, 0)
        first.speed = 10
    second.direction = q.Vec2(1, 0)
    second.speed = 10
    with raises(KeyError, repr("from " + hook), whole=True):
        window.run(100)
    assert window.simulationTime == 16
    assert second.position == q.Vec2(1, 1)  # after the failing unit: not processed


def takes_one(a):
    pass


def test_a_wrong_callback_signature_names_the_callback(window, manager, plain):
    u = manager.create(q.Unit, plain, q.Vec2(9.9, 5))
    u.onStoppedMoving.bind(takes_one)
    u.direction = q.Vec2(1, 0)
    u.speed = 10
    with pytest.raises(TypeError, match="^Invalid broadcast arguments when calling callback <function takes_one"):
        window.run(5)


def test_animation_loops_and_delegates_through_the_run(window, manager, animated):
    # 5 frames over 0.5 s and a 0.2 s hold: a loop of 700 ms, 16 ms steps.
    u = manager.create(q.Unit, animated(frames=5, seconds=0.5, delay=0.2), q.Vec2(5, 5))
    ends = []
    u.startAnimation(0, lambda: ends.append(window.simulationTime))
    window.run(150)  # 2400 ms
    assert [t // 100 for t in ends] == [7, 14, 21], ends
    assert 0 <= u.currentAnimFrame < 5
    # Units that are neither moving nor animated stay as they are.
    assert u.position == q.Vec2(5, 5)


def test_waypoints_given_on_arrival_are_walked_in_turn(window, manager, plain):
    """A path walked as a game walks one: the next waypoint is given when the unit stops."""
    u = manager.create(q.Unit, plain, q.Vec2(2, 2))
    legs = [q.Vec2(2, 6), q.Vec2(6, 6), q.Vec2(6, 2)]
    told = []

    def stopped():
        # What the callback sees: standing, within reach of the waypoint it was walking to.
        told.append((u.getTargetPosition(), u.speed, q.distance(u.position, u.getTargetPosition()) < 0.5))
        if legs:
            u.setTarget(legs.pop(0))
            u.speed = 5.0
    u.onStoppedMoving.bind(stopped)
    u.setTarget(legs.pop(0))
    u.speed = 5.0
    window.run(250)  # 4 s for a path of 12 at 5 a second
    assert told == [(q.Vec2(2, 6), 0, True), (q.Vec2(6, 6), 0, True), (q.Vec2(6, 2), 0, True)]
    assert (u.speed, u.stopOnReachTarget, u.getTargetPosition()) == (0, False, q.Vec2(6, 2))
    assert q.distance(u.position, q.Vec2(6, 2)) < 0.5


def test_a_follower_given_a_point_when_its_leader_dies_stops_there(window, manager, plain):
    leader = manager.create(q.Unit, plain, q.Vec2(5, 5))
    leader.direction = q.Vec2(0, 1)
    leader.speed = 1.0
    follower = manager.create(q.Unit, plain, q.Vec2(2, 5))
    follower.setTarget(leader)
    follower.speed = 4.0
    told = []

    def stopped():
        told.append((follower.speed, follower.getTargetPosition()))
        if len(told) == 1:
            follower.setTarget(q.Vec2(2, 2))
            follower.speed = 4.0
    follower.onStoppedMoving.bind(stopped)
    window.create(q.TimerManager).addTimer(leader.delete, 0.2, False)
    window.run(150)
    # Told when the leader went (its target still the leader, standing where it died), then at the point.
    assert [speed for speed, _ in told] == [0, 0]
    assert told[0][1].y > 5 and told[1][1] == q.Vec2(2, 2)
    assert (follower.speed, follower.stopOnReachTarget, follower.getTargetPosition()) == (0, False, q.Vec2(2, 2))
    assert q.distance(follower.position, q.Vec2(2, 2)) < 0.5


@pytest.mark.parametrize("radius, speed, start, goal", [
    pytest.param(0.1, 15, 18.8, 20.12, id="a radius shorter than half a step"),
    pytest.param(0.5, 100, 16.0, 20.0, id="a step longer than the radius"),
])
def test_a_unit_whose_step_is_longer_than_what_is_left_stops_on_its_target(window, plain, radius, speed, start,
                                                                           goal):
    terrain = window.create(q.Heightmap, q.iVec2(32, 32))
    units = window.create(q.UnitManager, terrain)
    u = units.create(q.Unit, plain, q.Vec2(start, 5))
    told = []
    u.onStoppedMoving.bind(lambda: told.append((window.simulationTime, u.position, u.hasReachedTarget())))
    u.targetAcceptanceRadius = radius
    u.setTarget(q.Vec2(goal, 5))
    u.speed = speed
    window.run(30)
    # Told once, standing on the target; before, it stepped over it and back for ever.
    assert len(told) == 1, told
    assert told[0][1:] == (q.Vec2(goal, 5), True)
    assert u.position == q.Vec2(goal, 5) and u.speed == 0


@pytest.mark.parametrize("target", ["a standing unit", "a point"])
@pytest.mark.parametrize("radius, told_at, ends_at", [
    pytest.param(0.5, 7.52, 7.6, id="within the radius, one step further on"),
    pytest.param(0.0, 8.0, 8.0, id="radius 0, on the target"),
])
def test_a_chase_stops_in_range_and_still_moves_once_in_the_stopping_step(window, manager, plain, target, radius,
                                                                         told_at, ends_at):
    leader = manager.create(q.Unit, plain, q.Vec2(8, 5))
    u = manager.create(q.Unit, plain, q.Vec2(2, 5))
    told = []
    u.onStoppedMoving.bind(lambda: told.append((u.position.x, u.speed)))
    if target == "a point":
        u.setTarget(q.Vec2(8, 5))
    else:
        u.setTarget(leader)
        assert not u.stopOnReachTarget  # a follower does not stop by itself
        u.stopOnReachTarget = True
    u.targetAcceptanceRadius = radius
    u.speed = 5.0
    window.run(120)
    assert len(told) == 1, told
    assert told[0][0] == pytest.approx(told_at, abs=1e-4) and told[0][1] == 0
    # The stopping step still moved at speed 5 for 16 ms, never past the target.
    assert u.position.x == pytest.approx(ends_at, abs=1e-4) and u.speed == 0 and not u.stopOnReachTarget
    u.direction = q.Vec2(1, 0)
    with raises(RuntimeError, "No valid target", whole=True):
        u.getTargetPosition()


@pytest.mark.parametrize("start, goal, blocked, reached", [
    pytest.param((2, 5.5), (4, 5.5), None, True, id="arrival"),
    pytest.param((2, 5.5), (4, 5.5), (3, 5), False, id="a cell that is not navigable"),
    pytest.param((8.03, 5.5), (11, 5.5), None, False, id="the edge of the map"),
])
def test_a_blocked_move_is_told_as_an_arrival_is_and_has_not_reached(window, heightmap, manager, plain, start, goal,
                                                                     blocked, reached):
    if blocked:
        heightmap.setIsNavigable(q.iVec2(*blocked), False)
    u = manager.create(q.Unit, plain, q.Vec2(*start))
    told = []
    u.onStoppedMoving.bind(lambda: told.append((u.speed, u.hasReachedTarget())))
    u.setTarget(q.Vec2(*goal))
    u.speed = 5.0
    window.run(60)
    assert told == [(0, reached)]
    assert u.speed == 0 and u.hasReachedTarget() is reached


def test_a_next_target_given_on_a_stop_needs_a_speed_too(window, manager, plain):
    u = manager.create(q.Unit, plain, q.Vec2(2, 2))
    aims = []
    u.onTargetOrDirectionSet.bind(lambda: aims.append(u.getTargetPosition()))
    u.onStoppedMoving.bind(lambda: u.setTarget(q.Vec2(6, 6)))
    u.setTarget(q.Vec2(2, 4))
    u.speed = 5.0
    window.run(60)
    # Aimed at the next point, but standing where it stopped: the stop set the speed to 0.
    assert aims == [q.Vec2(2, 4), q.Vec2(6, 6)]
    assert u.speed == 0 and u.getTargetPosition() == q.Vec2(6, 6) and u.stopOnReachTarget
    assert q.distance(u.position, q.Vec2(2, 4)) < 0.5


def test_with_wrapping_targets_are_walked_to_in_a_straight_line_on_the_map(window, manager, plain):
    manager.unitsCanWrapAroundWorld = True
    across = manager.create(q.Unit, plain, q.Vec2(9.5, 2))     # to a point just across the edge
    outside = manager.create(q.Unit, plain, q.Vec2(8.03, 5))   # to a point off the map
    leader = manager.create(q.Unit, plain, q.Vec2(9.7, 8))
    follower = manager.create(q.Unit, plain, q.Vec2(9.0, 8))
    log = {u: [] for u in (across, outside, follower)}
    for u in log:
        u.onStoppedMoving.bind(lambda u=u: log[u].append("stop"))
        u.onTeleported.bind(lambda p, u=u: log[u].append("wrap"))
    across.setTarget(q.Vec2(0.5, 2))
    outside.setTarget(q.Vec2(11, 5))
    leader.direction = q.Vec2(1, 0)
    leader.speed = 2.0
    follower.setTarget(leader)
    turned = []
    tm = window.create(q.TimerManager)
    tm.addTimer(lambda: turned.append(follower.direction.x), 0.4, False)
    for u in (across, outside, follower):
        u.speed = 5.0
    window.run(250)  # 4 s
    # The long way round, 9 cells, never across the edge.
    assert log[across] == ["stop"] and across.hasReachedTarget()
    # Across the edge and on again, for ever.
    assert "stop" not in log[outside] and log[outside].count("wrap") >= 1 and not outside.hasReachedTarget()
    assert 0 < outside.position.x < 10
    # The leader wrapped within the first 0.2 s: by 0.4 s its follower walks back across the map.
    assert turned[0] < 0 and "wrap" not in log[follower]
