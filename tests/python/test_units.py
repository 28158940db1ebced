"""Units through Python: fields of a new unit, targets and direction, orientation, sprites and
animations, range checks, deletion and lifetimes. The step's rules themselves (turns, sectors,
moves, animation clocks) are tested natively; here their binding."""
import weakref

import pytest

import quarnengine as q
from png_writer import write_png
from unit_scene import animated, context, freed, heightmap, manager, plain, sheet, window  # noqa: F401
from window_scene import raises

pytestmark = pytest.mark.forked
NAN, INF = float("nan"), float("inf")


def test_a_new_unit_on_a_plain_asset(window, heightmap, manager, plain):
    heightmap.setHeights([float(i) for i in range(121)])
    manager.baseUnitSizeFactor = 0.5
    u = manager.create(q.Unit, plain, q.Vec2(2.5, 3))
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
    assert manager.getElements() == [u] and u.manager is manager and u.window is window
    assert not u.isAnimationLoaded(0)
    # The manager's factor is read at construction only.
    manager.baseUnitSizeFactor = 3
    assert u.sizeFactor == 0.5


def test_a_new_unit_on_an_animated_asset_shows_frame_zero_of_its_facing(manager, animated):
    v = manager.create(q.Unit, animated(), q.Vec2(1, 1))
    assert isinstance(v.asset, q.AnimatedUnitAsset)
    assert v.canBeSelected and v.currentAnimFrame == 0 and v.numSprites == 80
    # Frame 0 of the orientation nearest the random facing.
    o = (8 - int(round(v._orientation / 45) + 0.5)) % 8
    assert v.currentSprite == 10 * o
    assert v.isAnimationLoaded(0) and not v.isAnimationLoaded(1) and not v.isAnimationLoaded(-1)


@pytest.fixture
def unit(manager, plain):
    return manager.create(q.Unit, plain, q.Vec2(1, 1))


def test_without_a_target_there_is_no_target_position(unit):
    assert not unit.hasReachedTarget()
    with raises(RuntimeError, "No valid target", whole=True):
        unit.getTargetPosition()


def test_a_target_aims_the_unit_and_is_told_only_while_it_stands(unit):
    calls = []
    unit.onTargetOrDirectionSet.bind(lambda: calls.append("set"))
    unit.setTarget(q.Vec2(4, 5))
    assert calls == ["set"] and unit.stopOnReachTarget
    assert unit.direction == q.Vec2(0.6, 0.8) and unit.getTargetPosition() == q.Vec2(4, 5)
    unit.speed = 1
    unit.setTarget(q.Vec2(1, 6))
    assert calls == ["set"] and unit.direction == q.Vec2(0, 1)  # re-aimed, no broadcast while moving
    unit.speed = 0
    unit.setTarget(q.Vec2(1, 1))
    assert unit.direction == q.Vec2(0, 0) and calls == ["set", "set"]


def test_a_target_at_exactly_the_acceptance_radius_is_not_reached(unit):
    unit.setTarget(q.Vec2(1.5, 1))
    assert not unit.hasReachedTarget()
    unit.targetAcceptanceRadius = 0.51
    assert unit.hasReachedTarget()


def test_a_direction_replaces_the_target(unit):
    for given, read in [(q.Vec2(3, 4), q.Vec2(0.6, 0.8)), (q.Vec2(0, 0), q.Vec2(0, 0)),
                        (q.Vec2(NAN, 1), q.Vec2(0, 0)), (q.Vec2(INF, 0), q.Vec2(0, 0))]:
        unit.setTarget(q.Vec2(4, 5))
        unit.direction = given
        assert unit.direction == read and not unit.stopOnReachTarget, given
        with raises(RuntimeError):
            unit.getTargetPosition()


def test_a_unit_as_target_is_followed_until_the_target_is_dropped(manager, plain, unit):
    other = manager.create(q.Unit, plain, q.Vec2(1, 3))
    unit.stopOnReachTarget = True
    unit.setTarget(other)
    assert not unit.stopOnReachTarget and unit.direction == q.Vec2(0, 1)
    assert unit.getTargetPosition() == q.Vec2(1, 3)
    unit.setTarget(None)
    assert not unit.hasReachedTarget()
    assert unit.direction == q.Vec2(0, 1)  # setTarget(None) leaves the direction


def test_every_aim_of_a_standing_unit_is_told_once(manager, plain, unit):
    other = manager.create(q.Unit, plain, q.Vec2(1, 3))
    calls = []
    unit.onTargetOrDirectionSet.bind(lambda: calls.append("set"))
    aims = [lambda: unit.setTarget(q.Vec2(4, 5)), lambda: unit.setTarget(q.Vec2(1.5, 1)),
            lambda: setattr(unit, "direction", q.Vec2(3, 4)), lambda: setattr(unit, "direction", q.Vec2(0, 0)),
            lambda: setattr(unit, "direction", q.Vec2(NAN, 1)), lambda: setattr(unit, "direction", q.Vec2(INF, 0)),
            lambda: unit.setTarget(other),
            lambda: unit.setTarget(None)]
    for n, aim in enumerate(aims, 1):
        aim()
        assert len(calls) == n, (n, calls)


def test_the_direction_is_a_copy_and_stop_moving_tells_the_units_delegate(unit):
    unit.direction = q.Vec2(0, 1)
    d = unit.direction
    d.x = 7
    assert unit.direction == q.Vec2(0, 1)
    assert unit.onStoppedMoving is unit.onStoppedMoving
    stops = []
    unit.onStoppedMoving.bind(lambda: stops.append(1))
    unit.speed = 3
    unit.stopMoving()
    assert unit.speed == 0 and stops == [1]


def test_the_orientation_is_kept_within_one_turn(manager, animated):
    u = manager.create(q.Unit, animated(), q.Vec2(1, 1))
    for given, read in [(-90, 270), (725, 5), (NAN, 0)]:
        u._orientation = given
        assert u._orientation == read, given


def test_an_animation_starts_at_frame_zero_of_the_facing_orientation(manager, animated):
    u = manager.create(q.Unit, animated(frames=10), q.Vec2(1, 1))
    # Eight orientations of ten frames each: 22.4 is sector 0, 22.6 sector 7.
    for facing, sprite in [(22.4, 0), (22.6, 70), (90, 60)]:
        u._orientation = facing
        u.startAnimation(0)
        assert u.currentSprite == sprite and u.currentAnimFrame == 0, facing


def test_a_one_orientation_asset_always_shows_orientation_zero(manager):
    v = manager.create(q.Unit, q.AnimatedUnitAsset([":x"], [1.0], [0.0]), q.Vec2(1, 1))
    v._orientation = 200
    v.startAnimation(0)
    assert v.currentSprite == 0


def test_sprites_frames_and_the_forms_of_start_animation(manager, animated):
    u = manager.create(q.Unit, animated(frames=10), q.Vec2(1, 1))
    u.currentTexture = 0
    u.currentSprite = 79
    assert u.currentSprite == 79
    ended = []
    u.startAnimation(0, 2.0, lambda: ended.append(1))
    u.startAnimation(0, lambda: ended.append(2))
    u.startAnimation(0, 0.5)
    u.currentAnimFrame = 9
    assert u.currentAnimFrame == 9


@pytest.mark.parametrize("statement, error, text", [
    pytest.param(lambda u, p, m, plain: setattr(u, "currentSprite", 80), IndexError,
                 "Sprite index 80 out of range: the current texture has 80 sprites", id="sprite past the end"),
    pytest.param(lambda u, p, m, plain: setattr(u, "currentSprite", -1), IndexError, "Sprite index -1",
                 id="negative sprite"),
    pytest.param(lambda u, p, m, plain: setattr(u, "currentTexture", 1), IndexError,
                 "Texture index 1 out of range: the asset has 1 textures", id="texture past the end"),
    pytest.param(lambda u, p, m, plain: setattr(u, "currentTexture", -2), IndexError, "Texture index -2",
                 id="negative texture"),
    pytest.param(lambda u, p, m, plain: setattr(u, "currentAnimFrame", 10), IndexError,
                 "Animation frame 10 out of range: the animation has 10 frames", id="frame past the end"),
    pytest.param(lambda u, p, m, plain: setattr(u, "currentAnimFrame", -1), IndexError, "Animation frame -1",
                 id="negative frame"),
    pytest.param(lambda u, p, m, plain: u.startAnimation(1), IndexError,
                 "Trying to start an animation whose asset hasn't been loaded", id="animation past the end"),
    pytest.param(lambda u, p, m, plain: u.startAnimation(-1, 1.0), IndexError,
                 "Trying to start an animation whose asset hasn't been loaded", id="negative animation"),
    pytest.param(lambda u, p, m, plain: p.startAnimation(0), RuntimeError, "No animation asset has been specified",
                 id="animation of a plain asset"),
    pytest.param(lambda u, p, m, plain: setattr(p, "currentSprite", 1), IndexError,
                 "Sprite index 1 out of range: the current texture has 1 sprites", id="plain sprite past the end"),
    pytest.param(lambda u, p, m, plain: q.Unit(m, q.UnitAsset(q.Color(1, 2, 3), q.iVec2(2, 2)), q.Vec2(1, 1)),
                 RuntimeError, "The unit's asset is not loaded", id="asset not loaded"),
    pytest.param(lambda u, p, m, plain: q.Unit(m, None, q.Vec2(1, 1)), ValueError, "Invalid UnitAsset object",
                 id="no asset"),
    pytest.param(lambda u, p, m, plain: q.Unit(None, plain, q.Vec2(1, 1)), ValueError,
                 "Invalid UnitManager object", id="no manager"),
    pytest.param(lambda u, p, m, plain: u.startAnimation(0, None), TypeError, "incompatible function arguments",
                 id="None as end callback"),
    pytest.param(lambda u, p, m, plain: u.setTarget(3), TypeError, "incompatible function arguments",
                 id="int as target"),
    pytest.param(lambda u, p, m, plain: q.UnitVector([u]).remove(p), ValueError,
                 "UnitVector.remove(x): x not in UnitVector", id="removing a unit not listed"),
    pytest.param(lambda u, p, m, plain: q.UnitVector([u]).remove(None), ValueError,
                 "UnitVector.remove(x): x not in UnitVector", id="removing None"),
])
def test_bad_input_raises_and_changes_nothing(manager, plain, animated, statement, error, text):
    u = manager.create(q.Unit, animated(), q.Vec2(1, 1))
    p = manager.create(q.Unit, plain, q.Vec2(1, 1))
    before = (u.currentSprite, u.currentTexture, u.currentAnimFrame, p.currentSprite)
    with raises(error, text):
        statement(u, p, manager, plain)
    assert (u.currentSprite, u.currentTexture, u.currentAnimFrame, p.currentSprite) == before


class OutOfAmmo(TypeError):
    pass


def out_of_ammo():
    raise OutOfAmmo("no ammo left")


@pytest.mark.parametrize("road", ["animation end", "timer"])
def test_a_callbacks_type_error_reaches_run_as_it_was_raised(window, manager, animated, road):
    # Only delegates rewrite a TypeError; the other callbacks hand theirs on untouched.
    if road == "animation end":
        manager.create(q.Unit, animated(frames=2, seconds=0.032, delay=0.0), q.Vec2(1, 1)).startAnimation(0, out_of_ammo)
    else:
        window.create(q.TimerManager).addTimer(out_of_ammo, 0.016, False)
    with pytest.raises(OutOfAmmo, match="^no ammo left$") as info:
        window.run(20)
    assert info.traceback[-1].name == "out_of_ammo"


def test_sprite_counts_follow_the_layer_of_a_two_image_asset(manager, sheet):
    two = q.AnimatedUnitAsset([sheet("a", 2), sheet("b", 3)], [1.0, 1.0], [0.0, 0.0])
    u = manager.create(q.Unit, two, q.Vec2(1, 1))
    assert (u.numTextures, u.numSprites) == (2, 16)
    u.startAnimation(1)
    assert (u.currentTexture, u.numSprites) == (1, 24)
    u.currentTexture = 0
    assert u.numSprites == 16


def test_an_animation_of_fewer_than_five_frames_has_no_sprites(window, manager, tmp_path):
    # A layer without eight-orientation rects shows nothing; its clock has no frame to advance.
    image = tmp_path / "short.png"
    write_png(image, 2, 1, 6, [b"\xff" * 8])
    rects = tmp_path / "short.txt"
    rects.write_text("0,0,1,1,0,1\n1,0,1,1,0,1\n")
    e = manager.create(q.Unit, q.AnimatedUnitAsset(["%s:%s" % (image, rects)], [1.0], [0.0]), q.Vec2(1, 1))
    assert e.numSprites == 0 and e.currentSprite == -1
    e.sizeFactor = 4
    window.run(3)  # nothing divides by zero
    assert e.currentAnimFrame == 0


def test_a_deleted_unit_ignores_delegates_and_animations(manager, animated):
    u = manager.create(q.Unit, animated(), q.Vec2(1, 1))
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
    assert manager.getElements() == []
    u.delete()


def test_before_any_projection_the_screen_rectangle_is_the_window_centre(unit):
    assert unit.screenRect == q.iVec4(32, 24, 0, 0)


class Walker(q.Unit):
    """Holds itself through every delegate and its animation's end callback, and its manager."""
    def __init__(self, manager, asset, position):
        q.Unit.__init__(self, manager, asset, position)
        self.boss = manager                      # unit -> manager -> unit
        self.stops = 0
        self.onStoppedMoving.bind(self.stopped)  # unit -> delegate -> unit
        self.onTargetOrDirectionSet.bind(self.stopped)
        self.onTeleported.bind(self.stopped)
        self.startAnimation(0, self.stopped)     # unit -> end callback -> unit

    def stopped(self, *args):
        self.stops += 1


def test_units_targeting_each_other_are_freed_when_deleted_and_dropped(manager, animated):
    asset = animated()
    a = manager.create(Walker, asset, q.Vec2(1, 1))
    b = manager.create(Walker, asset, q.Vec2(2, 2))
    a.setTarget(b)
    b.setTarget(a)
    a.setTarget(a)  # a unit may target itself
    b.setTarget(b)
    b.setTarget(a)
    refs = [weakref.ref(a), weakref.ref(b)]
    a.delete()
    b.delete()
    del a, b
    assert all(freed(r) for r in refs)


def test_a_unit_made_apart_from_its_managers_lists_is_collected(manager, animated):
    asset = animated()
    asset.load()
    lone = Walker(manager, asset, q.Vec2(2, 2))
    r = weakref.ref(lone)
    del lone
    assert freed(r)


def test_managed_units_live_until_their_manager_is_deleted(window, heightmap, animated):
    m = window.create(q.UnitManager, heightmap)
    units = [m.create(Walker, animated(), q.Vec2(1 + i, 1)) for i in range(3)]
    units[0].setTarget(q.Vec2(5, 5))
    window.run(2)
    refs = [weakref.ref(u) for u in units] + [weakref.ref(m)]
    del units
    assert not any(freed(r) for r in refs)  # still managed, so alive whatever Python holds
    m.delete()
    del m
    assert all(freed(r) for r in refs), [r() for r in refs]


def test_unit_vector_is_a_list_of_units(manager, plain):
    a = manager.create(q.Unit, plain, q.Vec2(1, 1))
    b = manager.create(q.Unit, plain, q.Vec2(2, 2))
    v = q.UnitVector()
    assert not v and len(v) == 0
    v.append(a)
    v.extend([b, a])
    v.insert(0, b)
    assert list(v) == [b, a, b, a] and v.count(a) == 2 and a in v
    v.remove(b)
    assert list(v) == [a, b, a] and v.pop() is a and v[1] is b
    v[0] = b
    del v[1:]
    assert v == q.UnitVector([b]) and q.UnitVector(v) == v and str(v).startswith("UnitVector[")
    with pytest.raises(TypeError):
        v.append(3)


@pytest.mark.parametrize("call, text", [
    pytest.param(lambda v, u: v[3], "UnitVector index out of range", id="item past the end"),
    pytest.param(lambda v, u: v[-4], "UnitVector index out of range", id="item before the first"),
    pytest.param(lambda v, u: v.__setitem__(3, u), "UnitVector assignment index out of range", id="assignment"),
    pytest.param(lambda v, u: v.__delitem__(-4), "UnitVector assignment index out of range", id="deletion"),
    pytest.param(lambda v, u: v.pop(3), "pop index out of range", id="pop past the end"),
    pytest.param(lambda v, u: q.UnitVector().pop(), "pop from empty UnitVector", id="pop from empty"),
    pytest.param(lambda v, u: q.UnitVector().pop(0), "pop from empty UnitVector", id="pop at 0 from empty"),
    pytest.param(lambda v, u: v.insert(4, u), "UnitVector index out of range", id="insert past the end"),
])
def test_unit_vector_index_errors_say_what_pythons_list_says(manager, plain, call, text):
    units = [manager.create(q.Unit, plain, q.Vec2(1 + i, 1)) for i in range(3)]
    v = q.UnitVector(units)
    with raises(IndexError, text, whole=True):
        call(v, units[0])
    assert list(v) == units


def test_a_unit_vector_given_to_its_own_methods_is_read_whole_first(manager, plain):
    a, b, c = (manager.create(q.Unit, plain, q.Vec2(1 + i, 1)) for i in range(3))
    v = q.UnitVector([a, b, c])
    v[::-1] = v
    assert list(v) == [c, b, a]
    v.extend(v)
    assert list(v) == [c, b, a, c, b, a]
    v.extend(u for u in v if u is not b)  # a generator over the list sees it as it was
    assert list(v) == [c, b, a, c, b, a, c, a, c, a]
    v[1::3] = v[:3]
    assert list(v) == [c, c, a, c, b, a, c, a, c, a]


def test_a_listed_unit_outlives_its_deletion_and_its_manager(window, heightmap, plain):
    m = window.create(q.UnitManager, heightmap)
    a = m.create(q.Unit, plain, q.Vec2(1, 1))
    b = m.create(q.Unit, plain, q.Vec2(2, 2))
    v = q.UnitVector([b, a])
    a.delete()
    b.delete()
    del a, b
    window.run(2)
    mref = weakref.ref(m)
    m.delete()
    del m
    assert freed(mref)
    assert [u.isDeleted() for u in v] == [True, True]
    assert v[1].position == q.Vec2(1, 1)
    with raises(RuntimeError, "UnitManager no longer exists"):
        v[1].position = q.Vec2(2, 2)
