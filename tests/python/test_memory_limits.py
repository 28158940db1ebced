"""Calls that reallocate a grid or a list, made to fail for want of memory: each raises MemoryError
and leaves its object exactly as it was, and the window runs on. Each case runs in a fresh
interpreter whose address space is limited around the call alone (the soft limit, lifted again
afterwards). AddressSanitizer aborts the process where an allocation fails, so these cases need a
build without it. This module must not import the engine at its top: the children import it."""
import os
import resource

import pytest

from conftest import run_fresh

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
pytestmark = pytest.mark.skipif(SANITIZED, reason="AddressSanitizer aborts where an allocation fails")
MIB = 1 << 20


def address_space():
    with open("/proc/self/status") as f:
        kib = next(int(line.split()[1]) for line in f if line.startswith("VmSize:"))
    return kib * 1024


def attempts(call, headrooms):
    """call() with the address space limited to what is in use plus each headroom in turn, until it
    succeeds; yields each MemoryError's headroom. The limit is lifted after each try."""
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    for headroom in headrooms:
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, hard))
        try:
            call()
            return
        except MemoryError:
            pass
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        yield headroom


def terrain_scene():
    import quarnengine as q

    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    h = window.create(q.Heightmap, q.iVec2(8, 8), [float(i % 7) for i in range(81)], [i % 3 - 1 for i in range(64)])
    h.setColors([q.Color(i, 2 * i, 3, 255) for i in range(81)])
    h.setNavigation([i % 5 != 0 for i in range(64)])
    s = window.create(q.HeightmapSelector, h, q.iVec2(2, 2))
    s.autoUpdatePointedPos = False
    s.pointedPos = q.Vec2(4, 4)
    s.color = q.Color(9, 9, 9, 99)
    return q, context, window, h, s


def state(q, h, s):
    return (h.getNbCells(), h.getNbVertices(), h.maxCoord, h.isOutsideBounds(q.Vec2(20, 20)),
            h.isOutsideBounds(q.Vec2(7.5, 7.5)), h.getHeights(), [(k.r, k.g, k.b, k.a) for k in h.getColors()],
            h.getTextureIDs(), h.getNavigation(), h.getHeight(q.Vec2(2.5, 3.5)),
            [h.getVertexNormal(q.iVec2(x, 3)) for x in range(9)], [h.getCellNormal(q.Vec2(x, 3.5)) for x in range(8)],
            s.size, s.pointedPos, s.getHeights(), (s.color.r, s.color.a))


def failed_resizes_leave_the_terrain_as_it_was():
    q, context, window, h, s = terrain_scene()
    before = state(q, h, s)
    # Each step of a resize in turn runs short, from the first list to the GL buffers (first, while
    # the process holds no memory freed by a larger try).
    failures = 0
    for _ in attempts(lambda: h.resize(q.iVec2(300, 300)), range(0, 256 * MIB, 2 * MIB)):
        failures += 1
        assert state(q, h, s) == before
    assert failures > 3 and h.getNbCells() == q.iVec2(300, 300)
    assert h.getHeights()[:9] == before[5][:9] and not h.isOutsideBounds(q.Vec2(299.5, 299.5))
    before = state(q, h, s)
    for _ in attempts(lambda: setattr(s, "size", q.iVec2(60, 60)), range(0, 8 * MIB, 64 * 1024)):
        assert state(q, h, s) == before
    assert s.size == q.iVec2(60, 60) and (s.color.r, s.color.a) == (0, 80) and s.pointedPos == q.Vec2(4, 4)
    before = state(q, h, s)
    # A 4000 x 4000 map needs more than the limit at every step, the brush and a new map alike.
    for call, headrooms in [(lambda: h.resize(q.iVec2(4000, 4000)), [0, 128 * MIB, 1024 * MIB]),
                            (lambda: h.resize(q.iVec4(1, 1, 4000, 3000)), [0, 128 * MIB]),
                            (lambda: setattr(s, "size", q.iVec2(4000, 4000)), [0, 128 * MIB]),
                            (lambda: window.create(q.Heightmap, q.iVec2(4000, 4000)), [0, 128 * MIB])]:
        assert list(attempts(call, headrooms)) == headrooms
        assert state(q, h, s) == before
    assert len(window.getElements()) == 2
    window.run(3)
    assert state(q, h, s) == before


def test_failed_resizes_leave_the_terrain_as_it_was():
    run_fresh(failed_resizes_leave_the_terrain_as_it_was, timeout=300).check()


def unit_scene():
    import quarnengine as q

    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(64, 64))
    manager = window.create(q.UnitManager, terrain)
    asset = q.UnitAsset()
    units = []
    for i in range(40000):
        u = manager.create(q.Unit, asset, q.Vec2(i % 64 + 0.5, (i // 64) % 64 + 0.5))
        u.type = i % 3
        u.lineOfSight = 3.0
        units.append(u)
    return q, context, window, manager, units


def failed_declarations_and_list_edits_leave_them_as_they_were():
    q, context, window, manager, units = unit_scene()
    manager.setVisibleTypes(0, [1], 3.0)

    def sight():
        return ([manager.getVisibleTypes(t) for t in range(3)],
                [len(manager.getVisibleUnits(q.Vec2(x, 9), 0, 3.0)) for x in (1, 30, 62)])

    before = sight()
    # A declaration whose grids run short leaves the declarations and grids as they were; a type
    # declared for the first time is not declared.
    for declare in [lambda: manager.setVisibleTypes(0, [1, 2, 0], 3.0), lambda: manager.setVisibleTypes(2, [0, 1], 3.0)]:
        failures = 0
        for _ in attempts(declare, range(0, 16 * MIB, 32 * 1024)):
            failures += 1
            assert sight() == before
            with pytest.raises(IndexError, match="No visible types set for type 2"):
                manager.getVisibleUnits(q.Vec2(1, 1), 2, 3.0)
        assert failures > 0
        assert sight() != before
        manager.setVisibleTypes(0, [1], 3.0)
        assert sight()[1] == before[1]
        before = sight()

    # The unit lists build what they add aside.
    many = q.UnitVector(units * 20)
    listed = q.UnitVector(units[:5])
    for edit in [lambda: listed.extend(many), lambda: listed.extend(units * 20)]:
        assert list(attempts(edit, [0, MIB])) == [0, MIB]
        assert list(listed) == units[:5]
    window.run(2)
    assert sight()[1] == before[1]


def test_failed_declarations_and_list_edits_leave_them_as_they_were():
    run_fresh(failed_declarations_and_list_edits_leave_them_as_they_were, timeout=300).check()
