"""HeightmapCamera from Python: members, defaults, clamping, the orbit in a running window, the lock on a unit."""
import gc
import math
import weakref

import pytest

import quarnengine as q


@pytest.fixture
def h(window):
    return window.create(q.Heightmap, q.iVec2(10, 6))


def test_members():
    names = [k for k in q.HeightmapCamera.__dict__ if not k.startswith("_")]
    assert names == ["translateInCameraCoordinates", "lockedOnUnit", "aim2DPosition", "additionalHeight",
                     "followTerrainHeight", "radius", "theta", "phi"]
    assert issubclass(q.HeightmapCamera, q.Camera)


@pytest.mark.forked
def test_defaults(window, h):
    cam = q.HeightmapCamera(h)
    assert cam.aim2DPosition == q.Vec2(5, 3)
    assert (cam.radius, cam.theta, cam.phi, cam.additionalHeight) == (15, -90, 60, 0)
    assert cam.followTerrainHeight is False and cam.lockedOnUnit is None
    assert q.HeightmapCamera(q.Heightmap(window, q.iVec2(1, 1))).aim2DPosition == q.Vec2(0.5, 0.5)


@pytest.mark.forked
def test_aim_is_a_copy_and_angles_are_stored_as_given(h):
    cam = q.HeightmapCamera(h)
    a = cam.aim2DPosition
    a.x = 1
    assert cam.aim2DPosition == q.Vec2(5, 3)
    cam.theta, cam.phi, cam.radius = 725.0, -10.0, 0.0
    assert (cam.theta, cam.phi, cam.radius) == (725, -10, 0)


@pytest.mark.forked
def test_the_copy_constructor_is_tried_first(h):
    cam = q.HeightmapCamera(h)
    cam.theta, cam.radius = 725.0, 0.0
    cam.aim2DPosition = q.Vec2(2, 2)
    copy = q.HeightmapCamera(cam)
    assert type(copy) is q.HeightmapCamera and copy.aim2DPosition == q.Vec2(2, 2) and copy.theta == 725
    copy.radius = 3  # the copy has its own fields
    assert cam.radius == 0
    assert type(q.Camera(cam)) is q.Camera


def test_none_for_a_terrain_is_refused():
    with pytest.raises(ValueError, match="^Invalid Heightmap object$"):
        q.HeightmapCamera(None)


@pytest.mark.forked
def test_bad_arguments(window, h):
    cam = q.HeightmapCamera(h)
    for bad in [lambda: q.HeightmapCamera(q.Camera()), lambda: q.HeightmapCamera(window),
                lambda: setattr(cam, "aim2DPosition", (1, 2)), lambda: setattr(cam, "lockedOnUnit", h),
                lambda: cam.translateInCameraCoordinates("1", 0), lambda: setattr(cam, "radius", None)]:
        with pytest.raises(TypeError):
            bad()


@pytest.mark.forked
def test_clamped_aim_and_screen_aligned_moves(h):
    cam = q.HeightmapCamera(h)
    cam.aim2DPosition = q.Vec2(-3, 100)
    assert cam.aim2DPosition == q.Vec2(0, 6)
    cam.aim2DPosition = q.Vec2(float("nan"), 2)
    assert cam.aim2DPosition == q.Vec2(0, 2)
    cam.aim2DPosition = q.Vec2(4, 3)
    cam.translateInCameraCoordinates(1, 0)
    assert cam.aim2DPosition == q.Vec2(5, 3)
    cam.translateInCameraCoordinates(0, 1)
    assert cam.aim2DPosition == q.Vec2(5, 2)
    cam.translateInCameraCoordinates(0, -50)
    assert cam.aim2DPosition == q.Vec2(5, 6)


class Cam(q.HeightmapCamera):
    pass


@pytest.fixture
def orbit(window, h):
    """A subclassed camera installed over ground 2 high, following it 1 above."""
    h.setHeights([2.0] * len(h.getHeights()))
    cam = Cam(h)
    cam.followTerrainHeight = True
    cam.additionalHeight = 1
    window.camera = cam
    return cam


@pytest.mark.forked
def test_installing_a_camera_updates_it_at_once(window, orbit):
    assert window.camera is orbit
    p = orbit.currentPosition
    assert (p.x, p.y, p.z) == (pytest.approx(5, abs=1e-5), pytest.approx(3 - 12.990381, abs=1e-4),
                               pytest.approx(2 + 1 + 7.5, abs=1e-4))


@pytest.mark.forked
def test_a_flat_orbit_of_radius_zero_stays_finite(window, orbit):
    orbit.phi = 0
    orbit.radius = 0
    window.run(1)
    for v in (orbit.currentPosition, orbit.currentDirection, orbit.currentUpVector):
        assert all(map(math.isfinite, (v.x, v.y, v.z))), v
    assert orbit.currentDirection == q.Vec3(0, 0, -1)


@pytest.fixture
def locked(window, h):
    """A camera locked on a unit at (2, 1), with the unit manager and a timer manager."""
    um = window.create(q.UnitManager, h)
    tm = window.create(q.TimerManager)
    window.camera = cam = q.HeightmapCamera(h)
    u = um.create(q.Unit, q.UnitAsset(), q.Vec2(2, 1))
    cam.lockedOnUnit = u
    return cam, u, um, tm


def run_frames(window, tm, *frames):
    """Calls each function in a frame of its own, after that frame's camera update; then closes."""
    todo = list(frames)

    def next_frame():
        if todo:
            todo.pop(0)()
        else:
            window.close()
    tm.addAbsoluteTimer(next_frame, 0.0, True)
    window.run()
    assert not todo


@pytest.mark.forked
def test_the_aim_follows_the_locked_unit(window, locked):
    cam, u, um, tm = locked
    assert cam.lockedOnUnit is u

    def aimed():
        assert cam.aim2DPosition == q.Vec2(2, 1)
    run_frames(window, tm, aimed)


@pytest.mark.forked
def test_a_locked_unit_off_the_grid_leaves_the_aim_on_its_border(window, locked):
    cam, u, um, tm = locked

    def away():
        u.position = q.Vec2(-4, 30)

    def on_border():
        assert cam.aim2DPosition == q.Vec2(0, 6)
    run_frames(window, tm, away, on_border)


@pytest.mark.forked
def test_a_deleted_unit_reads_as_none_and_the_aim_stays(window, locked):
    cam, u, um, tm = locked

    def delete():
        assert cam.aim2DPosition == q.Vec2(2, 1)
        u.delete()
        assert cam.lockedOnUnit is None  # while Python still holds it
        u.position = q.Vec2(3, 3)

    def stayed():
        assert cam.aim2DPosition == q.Vec2(2, 1)
    run_frames(window, tm, delete, stayed)


@pytest.mark.forked
def test_the_camera_holds_its_unit_weakly(window, locked):
    cam, u, um, tm = locked
    refs = []

    def lock_and_drop():
        v = um.create(q.Unit, q.UnitAsset(), q.Vec2(4, 4))
        cam.lockedOnUnit = v
        refs.append(weakref.ref(v))
        v.delete()

    def gone():
        gc.collect()
        assert refs[0]() is None and cam.lockedOnUnit is None
        cam.lockedOnUnit = None
        assert cam.lockedOnUnit is None
    run_frames(window, tm, lock_and_drop, gone)
