"""Calls that reallocate a grid or a list, build a large result, decode a large image, rebuild the
font atlas or resize the window, made to fail for want of memory: each raises MemoryError and
leaves its object exactly as it was, and the process and the window run on. Each case runs in a fresh
interpreter whose address space is limited around the call alone (the soft limit, lifted again
afterwards). AddressSanitizer aborts the process where an allocation fails, so these cases need a
build without it. This module must not import the engine at its top: the children import it."""
import os
import resource
import subprocess

import pytest

from conftest import run_fresh

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
pytestmark = pytest.mark.skipif(SANITIZED, reason="AddressSanitizer aborts where an allocation fails")
MIB = 1 << 20


def run_short_of_memory(function, env=None):
    """run_fresh for a child that runs short of memory. Mesa's driver can hang in its own calls under
    the address-space limit (seen: glDeleteTextures waiting on a futex no thread wakes), past what
    the engine reaches: a child that hangs is run once more."""
    try:
        return run_fresh(function, env=env, timeout=300)
    except subprocess.TimeoutExpired:
        return run_fresh(function, env=env, timeout=300)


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
    run_short_of_memory(failed_resizes_leave_the_terrain_as_it_was).check()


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
    run_short_of_memory(failed_declarations_and_list_edits_leave_them_as_they_were).check()


def trimmed():
    """Gives the heap's free memory back to the system, so that a limit around a call is what the
    call has: memory freed by an earlier try would otherwise serve it within the limit."""
    import ctypes
    import gc

    gc.collect()
    ctypes.CDLL(None).malloc_trim(0)


def short_of_memory(call, headrooms):
    """call() under each headroom in turn, trimmed before each, until it succeeds: its result,
    and the count of MemoryErrors before it."""
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    failures = 0
    for headroom in headrooms:
        trimmed()
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, hard))
        try:
            result = call()
        except MemoryError:
            failures += 1
            continue
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        return result, failures
    raise AssertionError("the call never went through")


def fixed_mmap_threshold():
    """Large blocks come from their own mappings and go back when freed, in this process: glibc
    would otherwise raise the threshold as they are freed and serve the next ones from freed heap
    memory that the limit counts as in use."""
    import ctypes

    M_MMAP_THRESHOLD = -3
    assert ctypes.CDLL(None).mallopt(M_MMAP_THRESHOLD, 64 * 1024) == 1


def result_scene():
    import numpy as np
    import quarnengine as q

    fixed_mmap_threshold()
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    # Made without Python floats, whose freed memory would serve a result within the limit.
    h = window.create(q.Heightmap, q.iVec2(300, 300), (np.arange(301 * 301) % 7).astype(np.float32))
    h.setColors([q.Color(i % 256, 2, 3, 255) for i in range(301 * 301)])
    s = window.create(q.HeightmapSelector, h, q.iVec2(400, 400))
    s.autoUpdatePointedPos = False
    return q, context, window, h, s


# The results the engine builds for Python, each large enough that its conversion runs short at
# some headroom: the list, its floats, ints and bools, or the instances (colours, vectors) in it.
RESULTS = {
    "Heightmap.getColors": lambda q, h, s: [(c.r, c.g, c.b, c.a) for c in h.getColors()],
    "Heightmap.getHeights": lambda q, h, s: h.getHeights(),
    "Heightmap.getTextureIDs": lambda q, h, s: h.getTextureIDs(),
    "HeightmapSelector.getHeights": lambda q, h, s: s.getHeights(),
    "Vec2 results": lambda q, h, s: [q.Vec2(i, 1) * 2.0 for i in range(40000)],
}


def results_that_run_short_raise_memory_error():
    q, context, window, h, s = result_scene()
    call = RESULTS[os.environ["QUARN_RESULT"]]
    expected = call(q, h, s)
    result, failures = short_of_memory(lambda: call(q, h, s), range(0, 64 * MIB, 64 * 1024))
    assert failures > 0 and result == expected
    window.run(2)


@pytest.mark.parametrize("name", list(RESULTS))
def test_results_that_run_short_raise_memory_error(name):
    run_short_of_memory(results_that_run_short_raise_memory_error, env={"QUARN_RESULT": name}).check()


DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font_atlas_rebuilt_short_of_memory():
    """An atlas rebuilt after many fonts were added runs short: the frame raises MemoryError, and
    a later window builds it."""
    import quarnengine as q

    context = q.Context()
    failures = 0
    for headroom in range(0, 256 * MIB, 4 * MIB):
        window = q.Window_(q.iVec2(64, 48))
        ui = window.create(q.UIManager_)
        timers = window.create(q.TimerManager)
        frames = []
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)

        def frame():
            frames.append(len(frames))
            if len(frames) == 2:
                for size in range(20, 40):
                    ui.setDefaultFont(DEJAVU, size)
                trimmed()
                resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, hard))
            elif len(frames) == 3:
                resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
                window.close()

        timers.addAbsoluteTimer(frame, 0, True)
        try:
            window.run()
        except MemoryError as error:
            # The atlas's own block, or FreeType's while it rasterises: which runs short first
            # depends on the heap.
            assert "font atlas" in str(error) or str(error) in ("", "std::bad_alloc", "Out of memory for FreeType"), error
            failures += 1
            continue
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        assert len(frames) == 3
        break
    else:
        raise AssertionError("the atlas was never built")
    assert failures > 0


def test_font_atlas_rebuilt_short_of_memory_raises_memory_error():
    run_short_of_memory(font_atlas_rebuilt_short_of_memory).check()


def sprite_sheet_decoded_short_of_memory(tmp):
    import quarnengine as q
    from png_writer import write_png

    side = 2048
    image, sheet = os.path.join(tmp, "sheet.png"), os.path.join(tmp, "sheet.txt")
    write_png(image, side, side, 6, [bytes(range(256)) * (side // 64)] * side)
    with open(sheet, "w") as f:
        f.write("0 0 64 64 32 64\n")
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    manager = window.create(q.UnitManager, window.create(q.Heightmap, q.iVec2(8, 8)))
    manager.create(q.Unit, q.UnitAsset(), q.Vec2(1, 1))
    asset = q.UnitAsset(image + ":" + sheet)
    texts = set()

    def load():
        try:
            asset.load()
        except MemoryError as error:
            texts.add(str(error))
            assert not asset.isLoaded()
            raise

    _, failures = short_of_memory(load, range(0, 256 * MIB, MIB // 2))
    assert failures > 0 and f"Out of memory while decoding the image {image}" in texts
    assert asset.isLoaded() and asset.textureExists(0)


def sprite_sheet_short_of_memory():
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        sprite_sheet_decoded_short_of_memory(tmp)


@pytest.mark.skip(reason="hangs in Mesa's glDeleteTextures under the limit since a texture array's storage is checked")
def test_a_large_sprite_sheet_decoded_short_of_memory_raises_memory_error():
    run_short_of_memory(sprite_sheet_short_of_memory).check()


def window_sizes_that_fail_leave_the_window_as_it_was():
    import quarnengine as q
    from window_scene import read_pixels

    context = q.Context()
    window = q.Window_(q.iVec2(320, 240))
    ground = window.create(q.Heightmap, q.iVec2(32, 24))
    ground.setColors([q.Color(255, 255, 255)] * (33 * 25))
    camera = q.HeightmapCamera(ground)
    camera.phi, camera.theta, camera.radius = 1.0, -90.0, 10.0
    window.camera = camera
    target = window.camera.getViewportSize
    for headroom in (8 * MIB, 64 * MIB, 256 * MIB):
        trimmed()
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, hard))
        try:
            with pytest.raises(MemoryError, match="Out of memory for a framebuffer of 8000 x 8000 pixels"):
                window.windowSize = q.iVec2(8000, 8000)
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        assert window.windowSize == q.iVec2(320, 240) and window.camera.getViewportSize == target
    timers = window.create(q.TimerManager)
    shots = []

    def frame():
        shots.append(read_pixels(320, 240))
        if len(shots) == 2:
            window.close()

    timers.addAbsoluteTimer(frame, 0, True)
    window.run()
    assert {shots[1](x, y) for x in (0, 319) for y in (0, 239)} == {(255, 255, 255)}


def test_window_sizes_that_fail_leave_the_window_as_it_was():
    run_short_of_memory(window_sizes_that_fail_leave_the_window_as_it_was).check()


def memory_error_texts(call, headrooms):
    """The texts of the MemoryErrors that call() raises under each headroom in turn, trimmed before
    each, until it succeeds."""
    texts = []

    def noted():
        try:
            return call()
        except MemoryError as error:
            texts.append(str(error))
            raise

    short_of_memory(noted, headrooms)
    return texts


def memory_errors_name_what_ran_out(tmp):
    import quarnengine as q
    from png_writer import write_png

    side = 4096
    image = os.path.join(tmp, "large.png")
    write_png(image, side, side, 6, [bytes(range(256)) * (side // 64)] * side)
    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(8, 8))
    brush = window.create(q.HeightmapSelector, terrain, q.iVec2(2, 2))
    asset = q.UnitAsset(image)
    cases = [
        (lambda: terrain.resize(q.iVec2(256, 256)), range(0, 64 * MIB, MIB // 4),
         "Out of memory for a terrain of 256 x 256 cells"),
        (lambda: terrain.resize(q.iVec4(0, 0, 300, 200)), range(0, 64 * MIB, MIB // 4),
         "Out of memory for a terrain of 300 x 200 cells"),
        (lambda: setattr(brush, "size", q.iVec2(300, 300)), range(0, 128 * MIB, MIB // 2),
         "Out of memory for a brush of 300 x 300 cells"),
        # The texture's storage is allocated by the driver, which reports GL_OUT_OF_MEMORY.
        (asset.load, range(0, 512 * MIB, 4 * MIB),
         f"Out of memory for a unit asset's texture of {side} x {side} texels"),
    ]
    for call, headrooms, text in cases:
        texts = memory_error_texts(call, headrooms)
        # Each failure says what ran short, never pybind11's bare "std::bad_alloc".
        assert texts and "std::bad_alloc" not in texts and "" not in texts, (text, sorted(set(texts)))
        assert text in texts, (text, sorted(set(texts)))
    assert asset.isLoaded() and asset.textureExists(0)
    assert terrain.getNbCells() == q.iVec2(300, 200) and brush.size == q.iVec2(300, 300)
    del context


def memory_errors_name_what_ran_out_in_a_folder():
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        memory_errors_name_what_ran_out(tmp)


def test_memory_errors_name_what_ran_out():
    run_short_of_memory(memory_errors_name_what_ran_out_in_a_folder).check()
