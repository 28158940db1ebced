"""UnitSelector: projection, selection rules, overlays, texts, and the selection on the move."""
import gc
import shutil
import subprocess
import types
import weakref

import pytest

import quarnengine as q
from window_scene import context, on_display, raises, read_pixels  # noqa: F401

pytestmark = pytest.mark.forked
W, H = 320, 240
EVERYTHING = q.iVec4(0, 0, W, H)


def make_scene(window, em=None):
    """A flat 40 x 40 terrain under the default orbit camera (aim at the centre, eye to the south,
    looking 30 degrees down); units of 1 x 1.5 world units. The timers come after the selector, so
    their callbacks see the units projected in the same frame."""
    hm = q.Heightmap(window, q.iVec2(40, 40))
    um = window.create(q.UnitManager, hm)
    um.baseUnitSizeFactor = 0.05
    sel = window.create(q.UnitSelector, um)
    tm = window.create(q.TimerManager)
    cam = q.HeightmapCamera(hm)
    window.camera = cam
    asset = q.UnitAsset(q.Color(255, 0, 0), q.iVec2(20, 30))
    return types.SimpleNamespace(w=window, hm=hm, um=um, sel=sel, tm=tm, cam=cam, asset=asset, em=em)


@pytest.fixture
def scene(context):  # noqa: F811
    return make_scene(q.Window_(q.iVec2(W, H)))


@pytest.fixture
def sel(scene):
    return scene.sel


@pytest.fixture
def unit(scene):
    """unit(x, y=20.0, selectable=True): a unit on the line y = 20 by default."""
    def make(x, y=20.0, selectable=True):
        u = scene.um.create(q.Unit, scene.asset, q.Vec2(x, y))
        u.canBeSelected = selectable
        return u
    return make


def run_script(scene, script, frames=3000):
    """Runs the generator function `script` in the loop, one step per frame after the selector's
    projection (a window's rectangles exist only while it runs); closes the window at its end."""
    steps = script()
    count = [0]

    def tick():
        count[0] += 1
        assert count[0] < frames, "the script did not finish"
        try:
            next(steps)
        except StopIteration:
            scene.w.close()
    scene.tm.addAbsoluteTimer(tick, 0.0, True)
    scene.w.run()


@pytest.fixture
def play(scene):
    return lambda script: run_script(scene, script)


@pytest.fixture
def projected(play):
    """projected(check): calls `check` once, in the frame after the first projection."""
    def run(check):
        def script():
            yield
            check()
        play(script)
    return run


def frames(n=1):
    for _ in range(n):
        yield


def rect(u):
    r = u.screenRect
    return (r.x, r.y, r.z, r.w)


def test_defaults_and_views(sel):
    assert isinstance(sel, q.Component)
    assert sel.selectionRectangle == q.iVec4(-1, -1, -1, -1)
    assert sel.gaugeSize == q.iVec2(20, 4)
    assert sel.displaySelectionRectangle is False and sel.displayUnitSelectionHitboxes is False
    assert sel.selection == [] and sel.isSelectionEmpty()
    # Views write through and keep the selector alive; setters copy.
    g = sel.gaugeSize
    g.x = 30
    assert sel.gaugeSize.x == 30
    v = q.iVec4(1, 2, 3, 4)
    sel.selectionRectangle = v
    v.x = 9
    assert sel.selectionRectangle == q.iVec4(1, 2, 3, 4)
    sel.selectionRectangle.w = 7
    assert sel.selectionRectangle == q.iVec4(1, 2, 3, 7)


def test_properties_refuse_none_and_the_selection_is_read_only(sel):
    for name in ("selectionRectangle", "gaugeSize"):
        with pytest.raises(TypeError):
            setattr(sel, name, None)
    with pytest.raises(AttributeError):
        sel.selection = []
    with pytest.raises(TypeError):  # positional arguments only
        sel.moveSelection(target=q.Vec2(1, 1))


def test_refusals_of_missing_objects_leave_the_selection(scene, sel, unit):
    a = unit(20)
    sel.addToSelection(a)
    refusals = [
        (lambda: scene.w.create(q.UnitSelector, None), ValueError, "Invalid UnitManager object"),
        (lambda: q.UnitSelector(scene.w, None), ValueError, "Invalid UnitManager object"),
        (lambda: sel.addToSelection(None), ValueError, "Invalid Unit object"),
        (lambda: sel.removeFromSelection(None), ValueError, "Invalid Unit object"),
        (lambda: sel.goBackToSelection(None), ValueError, "Invalid HeightmapCamera object"),
    ]
    for call, error, text in refusals:
        with raises(error, text, whole=True):
            call()
    for call in (lambda: sel.goBackToSelection(q.Camera()), lambda: sel.select(None, False),
                 lambda: sel.getSelectableUnit(q.iVec2(0, 0), "far")):
        with pytest.raises(TypeError):
            call()
    assert sel.selection == [a]


def test_a_rectangle_selects_what_it_overlaps_strictly(sel, unit, projected):
    a, b, c = unit(18), unit(20), unit(22)

    def check():
        (ax, ay, aw, ah), (bx, by, bw, bh), (cx, cy, cw, ch) = rect(a), rect(b), rect(c)
        assert 0 < ax < bx < cx and aw > 10 and ah > 10, (rect(a), rect(b), rect(c))
        assert ax + aw < bx, "units must not overlap on screen"
        sel.select(q.iVec4(ax, ay, aw, ah), False)
        assert sel.selection == [a]
        # Touching an edge is no overlap; one pixel into the rectangle is.
        sel.select(q.iVec4(ax + aw, ay, 5, ah), False)
        assert sel.selection == []
        sel.select(q.iVec4(ax + aw - 1, ay, 5, ah), False)
        assert sel.selection == [a]
        # A zero-sized rectangle strictly inside a unit picks it; on its edge it does not.
        sel.select(q.iVec4(bx + 2, by + 2, 0, 0), False)
        assert sel.selection == [b]
        sel.select(q.iVec4(bx, by + 2, 0, 0), False)
        assert sel.selection == []
    projected(check)


def test_adding_keeps_the_selection_without_repeats_nor_unselectable_units(sel, unit, projected):
    a, b, c = unit(18), unit(20), unit(22)
    unit(19, selectable=False)

    def check():
        ax, ay, aw, ah = rect(a)
        bx = rect(b)[0]
        cx, cy, cw, ch = rect(c)
        sel.select(q.iVec4(ax, ay, aw, ah), False)
        # Negative sides select as their positive form; add keeps the selection without repeats.
        sel.select(q.iVec4(cx + cw, cy + ch, -(cx + cw - bx), -ch), True)
        assert sel.selection == [a, b, c]
        sel.select(EVERYTHING, True)
        assert sel.selection == [a, b, c], "add must not repeat selected units"
        sel.select(EVERYTHING, False)
        assert sel.selection == [a, b, c], "an unselectable unit is never selected"
    projected(check)


def test_filter_calls_and_results(sel, unit, projected):
    a, b, c = unit(18), unit(20), unit(22)
    unit(21, selectable=False)
    gone = unit(19)

    def check():
        gone.delete()
        seen = []

        def only_b(u):
            seen.append(u)
            return u is b
        sel.select(EVERYTHING, False, only_b)
        # Once per living selectable unit, in list order, before any geometry.
        assert seen == [a, b, c], seen
        assert sel.selection == [b]
        sel.select(EVERYTHING, False, lambda u: False)
        assert sel.selection == []
        sel.select(EVERYTHING, True, lambda u: 1)
        assert sel.selection == [a, b, c]
        sel.select(EVERYTHING, False, lambda u: None)
        assert sel.selection == []
        # Any answer counts by its truth, as Python's filter() takes it.
        sel.select(EVERYTHING, False, lambda u: "yes" if u is a else [])
        assert sel.selection == [a]
        sel.select(EVERYTHING, True, lambda u: [u] if u is c else "")
        assert sel.selection == [a, c]
    projected(check)


def fails(u):
    return 1 / 0


class Untrue:
    def __bool__(self):
        raise ValueError("no truth")


@pytest.mark.parametrize("bad_filter, error", [
    (None, TypeError), (fails, ZeroDivisionError), (lambda u: Untrue(), ValueError), (lambda: True, TypeError),
], ids=["None", "raises", "answer without a truth", "wrong arity"])
def test_failing_filters_leave_the_selection_as_it_was(sel, unit, projected, bad_filter, error):
    a, b = unit(18), unit(20)

    def check():
        sel.select(EVERYTHING, False)
        assert sel.selection == [a, b]
        for add in (False, True):
            with pytest.raises(Exception) as err:
                sel.select(EVERYTHING, add, bad_filter)
            assert type(err.value) is error, repr(err.value)
            assert sel.selection == [a, b]
    projected(check)


def test_filters_that_delete_and_create_units(sel, unit, play):
    a, b, c = unit(18), unit(20), unit(22)
    made = []

    def churn(u):
        # Deletes a later unit and makes new ones; deletes an accepted one after the fact.
        if u is a:
            b.delete()
            made.append(unit(20.5))
        if u is c:
            a.delete()
            for _ in range(50):
                made.append(unit(19))
        return True

    def script():
        yield
        sel.select(EVERYTHING, False, churn)
        assert sel.selection == [c], sel.selection
        yield from frames(2)
        sel.select(EVERYTHING, True)
        assert a not in sel.selection and b not in sel.selection
        assert made[0] in sel.selection and made[-1] in sel.selection
    play(script)


def test_purge_drops_deleted_and_unselectable_units(sel, unit, play):
    a, b, c, d = unit(18), unit(20), unit(22), unit(21)

    def script():
        yield
        sel.select(EVERYTHING, False)
        assert sel.selection == [a, b, c, d]
        a.delete()
        assert a not in sel.selection
        c.canBeSelected = False
        assert c not in sel.selection
        sel.addToSelection(c)
        yield from frames(2)  # frame updates purge too, without touching what is gone
        assert sel.selection == [b, d]
        # A selected unit that is deleted and released leaves as well.
        d.delete()
        yield from frames(2)
        assert sel.selection == [b]
    play(script)


def test_add_remove_and_delete_one(sel, unit):
    a, b = unit(18), unit(20)
    sel.deleteOneInSelection()  # empty: nothing happens
    sel.addToSelection(a)
    sel.addToSelection(b)
    sel.addToSelection(a)
    assert sel.selection == [a, b, a]
    sel.removeFromSelection(a)
    assert sel.selection == [b]
    sel.addToSelection(a)
    sel.deleteOneInSelection()
    assert b.isDeleted() and not a.isDeleted()
    assert sel.selection == [a]
    sel.clearSelection()
    assert sel.isSelectionEmpty()
    # Unselectable units can be added; the next purge drops them.
    sel.addToSelection(unit(22, selectable=False))
    assert sel.isSelectionEmpty()


def test_a_point_picks_the_nearest_selectable_unit_within_the_distance(sel, unit, projected):
    a, b = unit(18), unit(22)
    off = unit(10, selectable=False)

    def check():
        ax, ay, aw, ah = rect(a)
        bx = rect(b)[0]
        assert sel.getSelectableUnit(q.iVec2(ax + 2, ay + 2), 0.0) is a
        assert sel.getSelectableUnit(q.iVec2(ax + aw + 3, ay + 2), 2.0) is None
        assert sel.getSelectableUnit(q.iVec2(ax + aw + 3, ay + 2), 3.0) is a
        mid = (ax + aw + bx) // 2
        assert sel.getSelectableUnit(q.iVec2(mid - 2, ay + 2), 1000.0) is a
        assert sel.getSelectableUnit(q.iVec2(mid + 3, ay + 2), 1000.0) is b
        assert sel.getSelectableUnit(q.iVec2(mid, ay + 2), float("nan")) is None
        ox, oy, ow, oh = rect(off)
        assert sel.getSelectableUnit(q.iVec2(ox + 2, oy + 2), 0.0) is None
    projected(check)


def test_a_point_in_two_units_picks_the_nearer_one(sel, unit, projected):
    back, front = unit(30, 21), unit(30, 20)  # the same column, the first farther from the eye

    def check():
        # Both rectangles hold the point: the smaller depth wins, whatever the list order.
        fx, fy, fw, fh = rect(front)
        kx, ky, kw, kh = rect(back)
        px, py = max(fx, kx) + 1, max(fy, ky) + 1
        assert px < min(fx + fw, kx + kw) and py < min(fy + fh, ky + kh), (rect(front), rect(back))
        assert sel.getSelectableUnit(q.iVec2(px, py), 0.0) is front
    projected(check)


def test_units_too_close_or_behind_are_not_projected(scene, sel, unit, projected):
    # The eye comes down to (20, 18.7, 0.75); the near plane of units is 2 away from it.
    scene.cam.radius = 1.5
    near, behind, ahead = unit(20, 19), unit(20, 10), unit(20, 25)

    def check():
        centre = (W // 2, H // 2, 0, 0)
        assert rect(near) == centre and rect(behind) == centre, (rect(near), rect(behind))
        assert rect(ahead) != centre
        # They keep the zero-sized rectangle at the centre, which a rectangle around it still picks.
        sel.select(q.iVec4(W // 2 - 1, H // 2 - 1, 2, 2), False, lambda u: u is not ahead)
        assert sel.selection == [near, behind]
    projected(check)


def test_go_back_to_selection(scene, sel, unit):
    cam = scene.cam
    cam.aim2DPosition = q.Vec2(3, 4)
    sel.goBackToSelection(cam)
    assert cam.aim2DPosition == q.Vec2(3, 4), "an empty selection changes nothing"
    a, b = unit(10, 10), unit(20, 30)
    sel.addToSelection(a)
    sel.addToSelection(b)
    sel.goBackToSelection(cam)
    assert cam.aim2DPosition == q.Vec2(15, 20)
    a.position = q.Vec2(-100, 50)
    b.position = q.Vec2(-60, 70)
    sel.goBackToSelection(cam)
    assert cam.aim2DPosition == q.Vec2(0, 40)


def test_move_selection_sends_every_selected_unit_to_one_point(sel, unit, play):
    a, b, idle = unit(18), unit(20), unit(22)
    for u in (a, b, idle):
        u.speed = 8.0
    sel.addToSelection(a)
    sel.addToSelection(b)
    sel.moveSelection(q.Vec2(25, 24))
    assert a.getTargetPosition() == q.Vec2(25, 24) and b.getTargetPosition() == q.Vec2(25, 24)
    with raises(RuntimeError, "No valid target", whole=True):
        idle.getTargetPosition()

    def script():
        while a.speed or b.speed:
            yield
    play(script)
    for u in (a, b):
        assert u.hasReachedTarget(), u.position
    assert idle.position == q.Vec2(22, 20)


def test_move_selection_sets_targets_only(scene, sel, unit):
    """New units have speed 0: an order alone moves none of them."""
    a, b = unit(18), unit(22)
    sel.addToSelection(a)
    sel.addToSelection(b)
    sel.moveSelection(q.Vec2(25, 24))
    scene.w.run(60)
    assert (a.position, b.position) == (q.Vec2(18, 20), q.Vec2(22, 20))
    assert (a.speed, b.speed) == (0, 0)
    assert a.getTargetPosition() == b.getTargetPosition() == q.Vec2(25, 24)


def test_texts_need_an_interface_manager(sel, unit, play):
    a = unit(20)
    sel.addToSelection(a)

    def script():
        yield from frames(2)  # no text: no interface needed
        a.displayableText = "hello"
        yield from frames(2)
    with raises(RuntimeError, "No UIManager attached to the window, cannot display in-game text", whole=True):
        play(script)


def test_texts_go_into_one_in_game_text_of_the_first_interface_manager(scene, sel, unit, play):
    ui = scene.w.create(q.UIManager_)
    a, b = unit(18), unit(22)
    a.displayableText = "alpha"
    b.displayableText = "beta"

    def script():
        yield
        assert ui.getElements() == []
        sel.addToSelection(a)
        sel.addToSelection(b)
        yield from frames(3)
        texts = ui.getElements()
        assert len(texts) == 1 and type(texts[0]) is q.InGameText, texts
        sel.clearSelection()
        yield from frames(3)
        assert ui.getElements() == texts
    play(script)


def test_overlays_are_drawn(sel, unit, play):
    a = unit(20)
    a.displayableValueColor = q.Vec4(0, 1, 0, 1)
    a.displayablePercentageValue = 100
    sel.addToSelection(a)
    sel.displayUnitSelectionHitboxes = True
    sel.displaySelectionRectangle = True
    sel.selectionRectangle = q.iVec4(300, 200, -290, -190)

    def script():
        yield from frames(3)
        (x, y, rw, rh), px = rect(a), read_pixels(W, H)
        # A plain sprite: hotspot at the bottom centre, which is also the highest anchor.
        ax, ay = x + round(rw / 2), y
        gx, gy = ax - 10, ay - 5

        def outline(x, y, colour, dx, dy):
            # At this window size outlines may land a pixel left of or above the border.
            return colour in (px(x, y), px(x - dx, y - dy))
        assert px(gx + 10, gy + 2) == (0, 255, 0), px(gx + 10, gy + 2)
        assert outline(gx, gy + 2, (0, 0, 0), 1, 0), "gauge outline"
        assert outline(gx + 10, gy, (0, 0, 0), 0, 1), "gauge outline"
        assert outline(x, y + rh // 2, (0, 0, 255), 1, 0), "hitbox"
        assert outline(10, 100, (255, 255, 255), 1, 0), "selection rectangle"
        assert outline(150, 10, (255, 255, 255), 0, 1), "selection rectangle"
        r, g, b = px(x + rw // 2, y + rh // 2)
        assert r > 100 and g < 60 and b < 60, "the unit itself"
    play(script)


def test_screen_rectangle_matches_the_drawn_sprite(scene, unit, play):
    units = [unit(16, 19), unit(23, 25)]
    scene.cam.theta = -60

    def script():
        yield from frames(3)
        rects, px = [rect(u) for u in units], read_pixels(W, H)
        red = [(x, y) for y in range(H) for x in range(W) if px(x, y)[0] > 100 and px(x, y)[1] < 60]
        for (x, y, rw, rh) in rects:
            mine = [(i, j) for i, j in red if x - 5 <= i < x + rw + 5 and y - 5 <= j < y + rh + 5]
            xs, ys = [i for i, _ in mine], [j for _, j in mine]
            # The rectangle spans the top edge; the sprite leans back, so its bottom edge,
            # nearer the eye, may show a pixel or two wider.
            assert abs(min(xs) - x) <= 2 and abs(max(xs) + 1 - (x + rw)) <= 2, (x, rw, min(xs), max(xs))
            assert abs(min(ys) - y) <= 1 and abs(max(ys) + 1 - (y + rh)) <= 1, (y, rh, min(ys), max(ys))
    play(script)


class Keeper(q.UnitSelector):
    pass


def test_selector_is_collected_with_its_cycles(scene, unit, play):
    k = scene.w.create(Keeper, scene.um)
    k.me = k
    k.addToSelection(unit(20))
    ref = weakref.ref(k)
    k.delete()
    del k
    play(lambda: frames(1))
    gc.collect()
    assert ref() is None


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def int_at(event, offset):
    return int.from_bytes(bytes(event)[offset:offset + 4], "little", signed=True)


class Selecting(q.EventListener_):
    """The game's listener: drags select, clicks pick, right presses send the selection."""
    def __init__(self, manager, scene, seen):
        q.EventListener_.__init__(self, manager)
        self.scene, self.seen = scene, seen

    def handleEvent_(self, window, event):
        sel = self.scene.sel
        kind = int_at(event, 0)
        x, y = int_at(event, 20), int_at(event, 24)
        if kind == q.EVENT_DRAG_BEGIN:
            self.start = (x - int_at(event, 28), y - int_at(event, 32))
        elif kind == q.EVENT_DRAG_END:
            sx, sy = self.start
            sel.select(q.iVec4(sx, sy, x - sx, y - sy), False)
            self.seen.append("drag")
        elif kind == q.EVENT_CLICK:
            u = sel.getSelectableUnit(q.iVec2(x, y), 4.0)
            sel.clearSelection()
            if u is not None:
                sel.addToSelection(u)
            self.seen.append("click")
        elif kind == 0x401 and bytes(event)[16] == 3:  # right button down
            self.target = self.scene.cam.screenToWorldPos(q.iVec2(x, y))
            sel.moveSelection(self.target)
            self.seen.append("order")
        return False


def wait(cond, frames=3000):
    for _ in range(frames):
        if cond():
            return
        yield
    raise AssertionError("timed out")


@pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is not installed")
def test_real_pointer_drag_click_and_move_order(xvfb, monkeypatch):
    on_display(monkeypatch, xvfb)
    ctx = q.Context()
    window = q.Window_(q.iVec4(0, 0, W, H))
    scene = make_scene(window, window.create(q.EventManager_))
    sel = scene.sel
    units = []
    for x in (17, 19, 23):
        u = scene.um.create(q.Unit, scene.asset, q.Vec2(x, 20))
        u.canBeSelected = True
        u.speed = 4.0
        units.append(u)
    a, b, c = units
    seen = []
    listener = scene.em.create(Selecting, scene, seen)

    def script():
        yield from frames(10)
        r = [u.screenRect for u in units]
        # From above-left of a to below the gap between b and c: a and b, not c.
        x0, y0 = r[0].x - 6, r[0].y - 6
        x1, y1 = (r[1].x + r[1].z + r[2].x) // 2, r[1].y + r[1].w + 6
        assert r[1].x + r[1].z < x1 < r[2].x, [(v.x, v.z) for v in r]
        # After each action a few frames: SDL pumps what the pointer did before the next one.
        for action in (("mousemove", x0, y0), ("mousedown", 1), ("mousemove", x0 + 30, y0 + 5),
                       ("mousemove", x1, y1)):
            xdo(*action)
            yield from frames(3)
        xdo("mouseup", 1)
        yield from wait(lambda: "drag" in seen)
        assert sel.selection == [a, b], sel.selection

        # A click a little off c's right edge picks c alone.
        xdo("mousemove", r[2].x + r[2].z + 2, r[2].y + r[2].w // 2)
        yield from frames(3)
        xdo("click", 1)
        yield from wait(lambda: "click" in seen)
        assert sel.selection == [c], sel.selection

        # Back to a and b; then a right press on the ground at c's feet sends them there.
        sel.select(q.iVec4(x0, y0, x1 - x0, y1 - y0), False)
        assert sel.selection == [a, b]
        xdo("mousemove", r[2].x + r[2].z // 2, r[2].y + r[2].w - 1)
        yield from frames(3)
        xdo("click", 3)
        yield from wait(lambda: "order" in seen)
        t = listener.target
        assert abs(t.x - 23) < 0.6 and abs(t.y - 20) < 0.6, (t.x, t.y)
        yield from wait(lambda: a.speed == 0 and b.speed == 0)
        for u in (a, b):
            assert q.distance(u.position, t) < 0.5, (u.position, t)
        assert c.position == q.Vec2(23, 20)
    run_script(scene, script, frames=100000)
    assert seen == ["drag", "click", "order"], seen
    del ctx
