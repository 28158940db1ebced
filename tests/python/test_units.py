"""Units through Python: fields of a new unit, targets and direction, orientation, sprites and
animations, range checks, deletion and lifetimes."""
import textwrap

import pytest

from unit_snippets import PRELUDE


def run(isolated, code):
    return isolated(PRELUDE + textwrap.dedent(code)).check()


def test_new_units_on_plain_and_animated_assets(isolated):
    run(isolated, """
        h.setHeights([float(i) for i in range(121)])
        m.baseUnitSizeFactor = 0.5
        u = m.create(q.Unit, plain, q.Vec2(2.5, 3))
        assert isinstance(u, q.Unit) and isinstance(u, q.ManagedElement)
        assert plain.isLoaded() and u.asset is plain
        assert u.position == q.Vec2(2.5, 3) and u.sizeFactor == 0.5
        assert (u.type, u.lineOfSight, u.speed, u.direction) == (-1, 0.0, 0.0, q.Vec2(0, 0))
        assert (u.canBeSelected, u.currentAnimFrame, u.currentAnimationOrientation) == (False, -1, -1)
        assert (u.currentSprite, u.currentTexture, u.numSprites, u.numTextures) == (0, 0, 1, 1)
        assert (u.targetAcceptanceRadius, u.stopOnReachTarget, u.animPaused) == (0.5, False, False)
        assert (u.displayablePercentageValue, u.shouldDisplayGauge, u.displayableText) == (0.0, True, "")
        assert u.displayableValueColor == q.Vec4(0, 0, 0, 0)
        assert 0 <= u._orientation <= 360
        assert m.getElements() == [u] and u.manager is m and u.window is w

        # The manager's factor is read at construction only.
        m.baseUnitSizeFactor = 3
        assert u.sizeFactor == 0.5

        a = animated()
        v = m.create(q.Unit, a, q.Vec2(1, 1))
        assert isinstance(v.asset, q.AnimatedUnitAsset)
        assert v.canBeSelected and v.currentAnimFrame == 0 and v.numSprites == 80
        # Frame 0 of the orientation nearest the random facing.
        o = (8 - int(round(v._orientation / 45) + 0.5)) % 8
        assert v.currentSprite == 10 * o
        assert v.isAnimationLoaded(0) and not v.isAnimationLoaded(1) and not v.isAnimationLoaded(-1)
        assert not u.isAnimationLoaded(0)
    """)


def test_targets_direction_and_their_notification(isolated):
    run(isolated, """
        u = m.create(q.Unit, plain, q.Vec2(1, 1))
        calls = []
        u.onTargetOrDirectionSet.bind(lambda: calls.append("set"))
        assert not u.hasReachedTarget()
        try:
            u.getTargetPosition()
            raise AssertionError("no error")
        except RuntimeError as e:
            assert str(e) == "No valid target"

        u.setTarget(q.Vec2(4, 5))
        assert calls == ["set"] and u.stopOnReachTarget
        assert u.direction == q.Vec2(0.6, 0.8) and u.getTargetPosition() == q.Vec2(4, 5)
        u.speed = 1
        u.setTarget(q.Vec2(1, 6))
        assert calls == ["set"] and u.direction == q.Vec2(0, 1)   # re-aimed, no broadcast while moving
        u.speed = 0
        u.setTarget(q.Vec2(1, 1))
        assert u.direction == q.Vec2(0, 0) and calls == ["set", "set"]

        # Exactly at the radius is not reached: the test is strict.
        u.setTarget(q.Vec2(1.5, 1))
        assert not u.hasReachedTarget()
        u.targetAcceptanceRadius = 0.51
        assert u.hasReachedTarget()

        u.direction = q.Vec2(3, 4)
        assert u.direction == q.Vec2(0.6, 0.8) and not u.stopOnReachTarget
        try:
            u.getTargetPosition()
            raise AssertionError("target kept")
        except RuntimeError:
            pass
        u.direction = q.Vec2(0, 0)
        assert u.direction == q.Vec2(0, 0)
        for bad in [q.Vec2(float("nan"), 1), q.Vec2(float("inf"), 0)]:
            u.direction = bad
            assert u.direction == q.Vec2(0, 0)

        other = m.create(q.Unit, plain, q.Vec2(1, 3))
        u.stopOnReachTarget = True
        u.setTarget(other)
        assert not u.stopOnReachTarget and u.direction == q.Vec2(0, 1) and u.getTargetPosition() == q.Vec2(1, 3)
        u.setTarget(None)
        assert not u.hasReachedTarget() and len(calls) == 9, calls

        # The returned direction is a copy; the delegates are the unit's own.
        d = u.direction
        d.x = 7
        assert u.direction == q.Vec2(0, 1)   # setTarget(None) leaves the direction
        assert u.onStoppedMoving is u.onStoppedMoving
        stops = []
        u.onStoppedMoving.bind(lambda: stops.append(1))
        u.speed = 3
        u.stopMoving()
        assert u.speed == 0 and stops == [1]
    """)


def test_orientation_sprites_and_animations(isolated):
    run(isolated, """
        a = animated(frames=10)
        u = m.create(q.Unit, a, q.Vec2(1, 1))
        for given, read in [(-90, 270), (725, 5), (360, 0), (float("nan"), 0), (float("inf"), 0)]:
            u._orientation = given
            assert u._orientation == read, (given, u._orientation)
        # Eight orientations: 22.4 is sector 0, 22.6 sector 7; an animation starts at its frame 0.
        for facing, sprite in [(22.4, 0), (22.6, 70), (90, 60)]:
            u._orientation = facing
            u.startAnimation(0)
            assert u.currentSprite == sprite and u.currentAnimFrame == 0
        # A one-orientation asset always shows orientation 0.
        one = q.AnimatedUnitAsset([":" + "x"], [1.0], [0.0])
        v = m.create(q.Unit, one, q.Vec2(1, 1))
        v._orientation = 200
        v.startAnimation(0)
        assert v.currentSprite == 0

        u.currentTexture = 0
        u.currentSprite = 79
        assert u.currentSprite == 79
        ended = []
        u.startAnimation(0, 2.0, lambda: ended.append(1))
        u.startAnimation(0, lambda: ended.append(2))
        u.startAnimation(0, 0.5)
        u.currentAnimFrame = 9
        assert u.currentAnimFrame == 9
    """)


@pytest.mark.parametrize("statement, error, text", [
    ("u.currentSprite = 80", IndexError, "Sprite index 80 out of range: the current texture has 80 sprites"),
    ("u.currentSprite = -1", IndexError, "Sprite index -1"),
    ("u.currentTexture = 1", IndexError, "Texture index 1 out of range: the asset has 1 textures"),
    ("u.currentTexture = -2", IndexError, "Texture index -2"),
    ("u.currentAnimFrame = 10", IndexError, "Animation frame 10 out of range: the animation has 10 frames"),
    ("u.currentAnimFrame = -1", IndexError, "Animation frame -1"),
    ("u.startAnimation(1)", IndexError, "Trying to start an animation whose asset hasn't been loaded"),
    ("u.startAnimation(-1, 1.0)", IndexError, "Trying to start an animation whose asset hasn't been loaded"),
    ("p.startAnimation(0)", RuntimeError, "No animation asset has been specified"),
    ("p.currentSprite = 1", IndexError, "Sprite index 1 out of range: the current texture has 1 sprites"),
    ("q.Unit(m, q.UnitAsset(q.Color(1, 2, 3), q.iVec2(2, 2)), q.Vec2(1, 1))", RuntimeError,
     "The unit's asset is not loaded"),
    ("q.Unit(m, None, q.Vec2(1, 1))", ValueError, "Invalid UnitAsset object"),
    ("q.Unit(None, plain, q.Vec2(1, 1))", ValueError, "Invalid UnitManager object"),
    ("u.startAnimation(0, None)", TypeError, "incompatible function arguments"),
    ("u.setTarget(3)", TypeError, "incompatible function arguments"),
])
def test_bad_input_raises(isolated, statement, error, text):
    run(isolated, f"""
        u = m.create(q.Unit, animated(), q.Vec2(1, 1))
        p = m.create(q.Unit, plain, q.Vec2(1, 1))
        before = (u.currentSprite, u.currentTexture, u.currentAnimFrame, p.currentSprite)
        try:
            {statement}
            raise AssertionError("no error")
        except {error.__name__} as e:
            assert {text!r} in str(e), str(e)
        assert (u.currentSprite, u.currentTexture, u.currentAnimFrame, p.currentSprite) == before
    """)


def test_sprite_and_layer_counts_follow_the_asset(isolated):
    run(isolated, """
        # A sheet of two images: the unit may switch layer; a layer without rects shows nothing.
        two = q.AnimatedUnitAsset([sheet("a", 2), sheet("b", 3)], [1.0, 1.0], [0.0, 0.0])
        u = m.create(q.Unit, two, q.Vec2(1, 1))
        assert (u.numTextures, u.numSprites) == (2, 16)
        u.startAnimation(1)
        assert (u.currentTexture, u.numSprites) == (1, 24)
        u.currentTexture = 0
        assert u.numSprites == 16
        # An animation of fewer than five frames has no eight-orientation rects at all.
        empty = q.AnimatedUnitAsset([sheet("c", 1, width=1)[:-len("c.txt")] + "short.txt"], [1.0], [0.0])
        with open(os.path.join(tmp, "short.txt"), "w") as f:
            f.write("0,0,1,1,0,1\\n1,0,1,1,0,1\\n")
        e = m.create(q.Unit, empty, q.Vec2(1, 1))
        assert e.numSprites == 0 and e.currentSprite == -1
        e.sizeFactor = 4
        w.run(3)  # its clock has no frame to advance: nothing divides by zero
        assert e.currentAnimFrame == 0
    """)


def test_deleted_units(isolated):
    run(isolated, """
        u = m.create(q.Unit, animated(), q.Vec2(1, 1))
        calls = []
        u.onStoppedMoving.bind(lambda: calls.append(1))
        u.startAnimation(0, lambda: calls.append(2))
        u.delete()
        assert u.isDeleted()
        u.onStoppedMoving.bind(lambda: calls.append(3))
        u.stopMoving()
        u.currentAnimFrame = 4
        u.startAnimation(0)
        assert calls == [] and u.currentAnimFrame == 4
        assert m.getElements() == []
        u.delete()

        # Before the selector ever projects it, a unit's screen rectangle is the window centre.
        v = m.create(q.Unit, plain, q.Vec2(1, 1))
        assert v.screenRect == q.iVec4(32, 24, 0, 0)
    """)


def test_units_are_freed_when_deleted_and_dropped(isolated):
    run(isolated, """
        class Walker(q.Unit):
            def __init__(self, manager, asset, position):
                q.Unit.__init__(self, manager, asset, position)
                self.stops = 0
                self.onStoppedMoving.bind(self.stopped)
                self.onTeleported.bind(self.teleported)
                self.startAnimation(0, self.looped)
            def stopped(self): self.stops += 1
            def teleported(self, p): pass
            def looped(self): pass

        asset = animated()
        a = m.create(Walker, asset, q.Vec2(1, 1))
        b = m.create(Walker, asset, q.Vec2(2, 2))
        a.setTarget(b)
        b.setTarget(a)
        a.setTarget(a)            # a unit may target itself
        b.setTarget(b)
        b.setTarget(a)
        refs = [weakref.ref(a), weakref.ref(b)]
        a.delete(); b.delete()
        del a, b
        assert all(freed(r) for r in refs)
    """)


def test_unit_vector_is_a_list_of_units(isolated):
    run(isolated, """
        a = m.create(q.Unit, plain, q.Vec2(1, 1))
        b = m.create(q.Unit, plain, q.Vec2(2, 2))
        v = q.UnitVector()
        assert not v and len(v) == 0
        v.append(a); v.extend([b, a]); v.insert(0, b)
        assert list(v) == [b, a, b, a] and v.count(a) == 2 and a in v
        v.remove(b)
        assert list(v) == [a, b, a] and v.pop() is a and v[1] is b
        v[0] = b
        del v[1:]
        assert v == q.UnitVector([b]) and q.UnitVector(v) == v and str(v).startswith("UnitVector[")
        try:
            v.append(3)
            raise AssertionError("took an int")
        except TypeError:
            pass

        # A listed unit stays valid after its deletion, its manager's and its window's end.
        v.append(a)
        a.delete(); b.delete()
        del a, b
        w.run(2)
        mref = weakref.ref(m)
        m.delete()
        del m
        assert freed(mref)
        assert [u.isDeleted() for u in v] == [True, True]
        assert v[1].position == q.Vec2(1, 1)
        try:
            v[1].position = q.Vec2(2, 2)
            raise AssertionError("no manager")
        except RuntimeError as e:
            assert "UnitManager no longer exists" in str(e)
    """)


def test_cycles_through_units_are_collected(isolated):
    run(isolated, """
        class Walker(q.Unit):
            def __init__(self, manager, asset, position):
                q.Unit.__init__(self, manager, asset, position)
                self.boss = manager                     # unit -> manager -> unit
                self.onStoppedMoving.bind(self.stopped)  # unit -> delegate -> unit
                self.onTargetOrDirectionSet.bind(self.stopped)
                self.onTeleported.bind(self.stopped)
                self.startAnimation(0, self.stopped)     # unit -> end callback -> unit
            def stopped(self, *args): pass

        asset = animated()
        asset.load()
        # A unit made apart from its manager's lists, holding itself through its callbacks.
        lone = Walker(m, asset, q.Vec2(2, 2))
        r = weakref.ref(lone)
        del lone
        assert freed(r)

        units = [m.create(Walker, asset, q.Vec2(1 + i, 1)) for i in range(3)]
        units[0].setTarget(q.Vec2(5, 5))
        w.run(2)
        refs = [weakref.ref(u) for u in units] + [weakref.ref(m)]
        # Still managed, so alive whatever Python holds.
        del units
        assert not any(freed(r) for r in refs)
        m.delete()
        del m
        assert all(freed(r) for r in refs), [r() for r in refs]
    """)
