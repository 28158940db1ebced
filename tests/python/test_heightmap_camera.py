"""HeightmapCamera from Python: members, defaults, clamping, the orbit in a running window, the lock on a unit."""
import textwrap

PRELUDE = """
import gc, math, weakref, quarnengine as q
c = q.Context()
w = q.Window_(q.iVec2(64, 64))
h = w.create(q.Heightmap, q.iVec2(10, 6))
"""


def run(isolated, code):
    return isolated(PRELUDE + textwrap.dedent(code)).check()


def test_members_defaults_and_copies(isolated):
    run(isolated, """
        names = [k for k in q.HeightmapCamera.__dict__ if not k.startswith("_")]
        assert names == ["translateInCameraCoordinates", "lockedOnUnit", "aim2DPosition", "additionalHeight",
                         "followTerrainHeight", "radius", "theta", "phi"], names
        assert issubclass(q.HeightmapCamera, q.Camera)

        cam = q.HeightmapCamera(h)
        assert cam.aim2DPosition == q.Vec2(5, 3)
        assert (cam.radius, cam.theta, cam.phi, cam.additionalHeight) == (15, -90, 60, 0)
        assert cam.followTerrainHeight is False and cam.lockedOnUnit is None
        assert q.HeightmapCamera(q.Heightmap(w, q.iVec2(1, 1))).aim2DPosition == q.Vec2(0.5, 0.5)

        # The aim point comes out as a copy.
        a = cam.aim2DPosition
        a.x = 1
        assert cam.aim2DPosition == q.Vec2(5, 3)
        # Angles and radius are stored as given.
        cam.theta, cam.phi, cam.radius = 725.0, -10.0, 0.0
        assert (cam.theta, cam.phi, cam.radius) == (725, -10, 0)

        # The copy constructor is tried first; the copy has its own fields.
        cam.aim2DPosition = q.Vec2(2, 2)
        copy = q.HeightmapCamera(cam)
        assert type(copy) is q.HeightmapCamera and copy.aim2DPosition == q.Vec2(2, 2) and copy.theta == 725
        copy.radius = 3
        assert cam.radius == 0
        assert type(q.Camera(cam)) is q.Camera
    """)


def test_bad_arguments(isolated):
    run(isolated, """
        try:
            q.HeightmapCamera(None)
        except ValueError as e:
            assert str(e) == "Invalid Heightmap object", str(e)
        else:
            raise AssertionError("None accepted")
        cam = q.HeightmapCamera(h)
        for bad in [lambda: q.HeightmapCamera(q.Camera()), lambda: q.HeightmapCamera(w),
                    lambda: setattr(cam, "aim2DPosition", (1, 2)), lambda: setattr(cam, "lockedOnUnit", h),
                    lambda: cam.translateInCameraCoordinates("1", 0), lambda: setattr(cam, "radius", None)]:
            try:
                bad()
            except TypeError:
                pass
            else:
                raise AssertionError("accepted")
    """)


def test_clamped_aim_and_screen_aligned_moves(isolated):
    run(isolated, """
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
    """)


def test_orbit_and_ground_in_a_running_window(isolated):
    run(isolated, """
        h.setHeights([2.0] * len(h.getHeights()))

        class Cam(q.HeightmapCamera):
            pass

        cam = Cam(h)
        cam.followTerrainHeight = True
        cam.additionalHeight = 1
        w.camera = cam
        assert w.camera is cam
        # Installing runs the update at once.
        p = cam.currentPosition
        assert math.isclose(p.x, 5, abs_tol=1e-5) and math.isclose(p.y, 3 - 12.990381, abs_tol=1e-4)
        assert math.isclose(p.z, 2 + 1 + 7.5, abs_tol=1e-4)

        cam.phi = 0
        cam.radius = 0
        w.run(1)
        for v in (cam.currentPosition, cam.currentDirection, cam.currentUpVector):
            assert all(math.isfinite(x) for x in (v.x, v.y, v.z)), v
        assert cam.currentDirection == q.Vec3(0, 0, -1)
    """)


def test_lock_on_a_unit(isolated):
    # Each stage runs in one frame, after that frame's camera update.
    run(isolated, """
        um = w.create(q.UnitManager, h)
        tm = w.create(q.TimerManager)
        w.camera = cam = q.HeightmapCamera(h)
        u = um.create(q.Unit, q.UnitAsset(), q.Vec2(2, 1))
        cam.lockedOnUnit = u
        assert cam.lockedOnUnit is u
        done = []

        def stages():
            yield
            assert cam.aim2DPosition == q.Vec2(2, 1)
            # Off the grid, the aim stays on its border.
            u.position = q.Vec2(-4, 30)
            yield
            assert cam.aim2DPosition == q.Vec2(0, 6)
            # Deleted, the unit reads as None (while Python still holds it) and the aim stays.
            u.delete()
            assert cam.lockedOnUnit is None
            u.position = q.Vec2(3, 3)
            yield
            assert cam.aim2DPosition == q.Vec2(0, 6)
            # The camera holds its unit weakly: a dropped unit goes away.
            v = um.create(q.Unit, q.UnitAsset(), q.Vec2(4, 4))
            cam.lockedOnUnit = v
            ref = weakref.ref(v)
            v.delete()
            del v
            yield
            gc.collect()
            assert ref() is None and cam.lockedOnUnit is None
            cam.lockedOnUnit = None
            assert cam.lockedOnUnit is None
            done.append(True)
            w.close()
            yield

        script = stages()
        next(script)
        tm.addAbsoluteTimer(lambda: next(script), 0.0, True)
        w.run()
        assert done
    """)
