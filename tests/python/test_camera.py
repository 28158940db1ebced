"""Camera from Python: poses, copies, interpolation and the errors of a camera without targets."""
import math
import re

import pytest

import quarnengine as q

NO_CONTEXT = "^" + re.escape("Trying to access OpenGL functions without having a valid gl context. "
                             "Please create a Window.") + "$"


def vec(v):
    return (v.x, v.y, v.z)


def test_defaults():
    c = q.Camera()
    assert vec(c.targetPosition) == (0, 0, 0)
    assert vec(c.targetDirection) == (1, 0, 0)
    assert vec(c.targetUpVector) == (0, 0, 1)
    assert vec(c.currentPosition) == (0, 0, 0)
    assert vec(c.currentDirection) == (1, 0, 0)
    assert vec(c.currentUpVector) == (0, 0, 1)
    assert c.lerpTimeMs == 0


@pytest.mark.parametrize("name, given, stored", [
    ("targetPosition", (3, -4, 5), (3, -4, 5)),
    ("targetDirection", (2, 0, 0), (1, 0, 0)),
    ("targetDirection", (0, 3, 4), (0, 0.6, 0.8)),
    ("targetUpVector", (0, 0, 5), (0, 0, 5)),
])
def test_target_setters(name, given, stored):
    c = q.Camera()
    setattr(c, name, q.Vec3(*given))
    assert vec(getattr(c, name)) == pytest.approx(stored, abs=1e-7)


def test_getters_return_copies_and_current_pose_is_read_only():
    c = q.Camera()
    p = c.targetPosition
    p.x = 42
    assert c.targetPosition.x == 0
    for name in ("currentPosition", "currentDirection", "currentUpVector"):
        with pytest.raises(AttributeError):
            setattr(c, name, q.Vec3(1, 1, 1))


def test_copy_and_interpolate_from():
    a = q.Camera()
    a.targetPosition = q.Vec3(7, 8, 9)
    a.lerpTimeMs = 250
    b = q.Camera(a)
    assert vec(b.targetPosition) == (7, 8, 9)
    assert b.lerpTimeMs == 250
    b.targetPosition = q.Vec3(0, 0, 0)
    assert vec(a.targetPosition) == (7, 8, 9)

    c = q.Camera()
    c.targetPosition = q.Vec3(1, 1, 1)
    c.interpolateFrom(a, 500)
    assert vec(c.currentPosition) == (0, 0, 0)   # a's current pose, not its target
    assert vec(c.targetPosition) == (1, 1, 1)
    assert c.lerpTimeMs == 500
    assert c.interpolateFrom(a, 0) is None


def test_camera_without_targets_raises():
    c = q.Camera()
    with pytest.raises(RuntimeError, match="no viewport yet"):
        c.getViewportSize
    with pytest.raises(RuntimeError, match="no viewport yet"):
        c.screenToWorldPos(q.iVec2(0, 0))


def test_viewport_without_window_needs_a_context():
    c = q.Camera()
    with pytest.raises(RuntimeError, match=NO_CONTEXT):
        c.getViewportSize = q.iVec2(64, 48)


def test_arguments_have_no_keyword_names():
    c = q.Camera()
    with pytest.raises(TypeError):
        c.interpolateFrom(other=q.Camera(), timeMs=5)


@pytest.mark.forked
def test_pick_in_a_running_window_reads_the_cleared_far_plane(context):
    """Nothing is drawn: every pixel holds depth 1, so the pick is where its ray meets the far plane."""
    w = q.Window_(q.iVec2(64, 48))
    tm = w.create(q.TimerManager)
    picks = []

    def pick():
        if len(picks) < 3:
            picks.append([w.camera.screenToWorldPos(q.iVec2(*p)) for p in ((32, 24), (0, 24), (32, 0))])

    tm.addTimer(pick, 0.0, True)
    w.run(4)
    assert picks, "no step ran"
    side = 1000 * math.tan(math.radians(22.5)) * 64 / 48
    for centre, left, top in picks:
        assert (centre.x, centre.y) == (pytest.approx(1000, abs=2), pytest.approx(0, abs=1))
        assert (left.x, left.y) == (pytest.approx(1000, abs=2), pytest.approx(side, abs=2))
        assert (top.x, top.y) == (pytest.approx(1000, abs=2), pytest.approx(0, abs=1))


@pytest.mark.forked
@pytest.mark.parametrize("cells, aim, off_the_terrain", [
    pytest.param(q.iVec2(32, 32), None, True, id="a small terrain"),
    pytest.param(q.iVec2(40, 1100), q.Vec2(20, 10), False, id="a terrain reaching past the far plane"),
])
def test_a_pick_on_the_sky_gives_a_far_point(context, cells, aim, off_the_terrain):
    """Nearly level, the camera shows the sky in its top row: the pick there is the far plane's
    point, 1000 units ahead, which isOutsideBounds tells from the ground unless the terrain
    reaches that far."""
    w = q.Window_(q.iVec2(64, 48))
    ground = w.create(q.Heightmap, cells)
    camera = q.HeightmapCamera(ground)
    camera.phi, camera.theta, camera.lerpTimeMs = 85.0, -90.0, 0  # the eye south of the aim, looking north
    if aim is not None:
        camera.aim2DPosition = aim
    w.camera = camera
    picks = []

    def pick():
        if w.simulationTime >= 48 and not picks:
            eye = camera.currentPosition
            picks.extend((camera.screenToWorldPos(q.iVec2(32, y)), eye) for y in (0, 24))
            w.close()

    w.create(q.TimerManager).addAbsoluteTimer(pick, 0, True)
    w.run()
    (sky, eye), (centre, _) = picks
    assert math.hypot(sky.x - eye.x, sky.y - eye.y) > 1000
    assert ground.isOutsideBounds(sky) is off_the_terrain
    # The centre shows the ground near the aim point (the depth is coarse this close to level).
    assert q.distance(centre, camera.aim2DPosition) < 2 and not ground.isOutsideBounds(centre)
