"""Calls through the type stubs, each with what the runtime does with it: @runs when it runs,
@raises(error) when it raises. test_stubs runs every one against the runtime, so the table cannot
lie, and mypy checks this file: it must flag exactly the calls the runtime refuses. The few calls
where mypy cannot say what the runtime does are marked @stricter (the runtime takes it, mypy flags
it) or @looser(error) (the runtime refuses it, mypy passes it), each with why. A call's parameters
are objects of a small scene, made by the test from their names."""
import decimal
import os
import pathlib
import struct
import tempfile
from typing import Callable, Dict, List, Optional, Tuple, Type, TypeVar, Union, cast

import numpy as np

import quarnengine as q

from png_writer import write_png

Call = TypeVar("Call", bound=Callable[..., None])
# (call, the exception the runtime raises or None, whether mypy flags it)
CALLS: List[Tuple[Callable[..., None], Optional[Type[Exception]], bool]] = []


def runs(call: Call) -> Call:
    CALLS.append((call, None, False))
    return call


def raises(error: Type[Exception]) -> Callable[[Call], Call]:
    def mark(call: Call) -> Call:
        CALLS.append((call, error, True))
        return call
    return mark


def stricter(call: Call) -> Call:
    CALLS.append((call, None, True))
    return call


def looser(error: Type[Exception]) -> Callable[[Call], Call]:
    def mark(call: Call) -> Call:
        CALLS.append((call, error, False))
        return call
    return mark


# Parameters without a name (arg0, arg1...) are positional-only.
@runs
def set_height(hm: q.Heightmap) -> None:
    hm.setHeight(q.iVec2(1, 1), 0.5)


@raises(TypeError)
def set_height_by_keyword(hm: q.Heightmap) -> None:
    hm.setHeight(arg0=q.iVec2(1, 1), arg1=0.5)


@raises(TypeError)
def color_by_keyword() -> None:
    q.Color(arg0=200, arg1=50, arg2=40)


@raises(TypeError)
def vector_by_keyword() -> None:
    q.Vec3(arg0=1.0, arg1=2.0, arg2=3.0)


@raises(TypeError)
def create_by_keyword(units: q.UnitManager) -> None:
    units.create(arg0=q.Unit)


@raises(TypeError)
def add_timer_by_keyword(timers: q.TimerManager) -> None:
    timers.addTimer(arg0=lambda: None, arg1=1.0, arg2=False)


@raises(TypeError)
def bind_by_keyword() -> None:
    q.Delegate().bind(arg0=print)


@runs
def display_rect_by_keyword() -> None:
    q.Context.getDisplayRect(index=0)


@runs
def run_by_keyword(window: q.Window_) -> None:
    window.run(nbSteps=1)


# A list parameter takes any sequence; results are lists.
@runs
def heights_from_a_tuple(hm: q.Heightmap) -> None:
    hm.setHeights(tuple([0.5] * 25))


@runs
def heights_from_a_range(hm: q.Heightmap) -> None:
    hm.setHeights(range(25))


@runs
def texture_ids_from_a_tuple(hm: q.Heightmap) -> None:
    hm.setTextureIDs((0,) * 16)


@runs
def colors_from_a_tuple(hm: q.Heightmap) -> None:
    hm.setColors((q.Color(),) * 25)


@runs
def visible_types_from_a_tuple(units: q.UnitManager) -> None:
    units.setVisibleTypes(1, (2, 3), 5.0)


@runs
def animated_asset_from_tuples() -> None:
    q.AnimatedUnitAsset(("a.png",), (1.0,), (0.0,))


@runs
def asset_paths_set_from_a_tuple(asset: q.UnitAsset) -> None:
    asset.assetPaths = ("a.png",)


@runs
def replay_delays_set_from_a_tuple() -> None:
    q.AnimatedUnitAsset(["a.png"], [1.0], [0.0]).replayDelays = (500,)


@runs
def heights_read_as_a_list(hm: q.Heightmap) -> None:
    hm.getHeights().append(1.0)


@runs
def asset_paths_read_as_a_list(asset: q.UnitAsset) -> None:
    asset.assetPaths.append("b.png")


@raises(TypeError)
def heights_from_a_set(hm: q.Heightmap) -> None:
    hm.setHeights({0.5})


@raises(TypeError)
def heights_from_a_generator(hm: q.Heightmap) -> None:
    hm.setHeights(h for h in [0.5] * 25)


@raises(TypeError)
def animated_asset_from_a_str() -> None:
    q.AnimatedUnitAsset("a.png", [1.0], [0.0])


@raises(TypeError)
def asset_paths_set_from_a_str(asset: q.UnitAsset) -> None:
    asset.assetPaths = "a.png"


# Paths are taken as open() takes them, a str, bytes or an os.PathLike, and read back as a str.
class Named:
    def __init__(self, path: bytes = b"named.png") -> None:
        self.path = path

    def __fspath__(self) -> bytes:
        return self.path


@runs
def asset_paths_as_bytes(asset: q.UnitAsset) -> None:
    q.UnitAsset(b"\xff.png")
    q.AnimatedUnitAsset([b"a.png", "b.png"], [], [])
    asset.assetPaths = [b"\xff.png", "b.png"]
    assert asset.assetPaths[0].encode("utf-8", "surrogateescape") == b"\xff.png"


@runs
def asset_path_as_a_path_object(asset: q.UnitAsset) -> None:
    q.UnitAsset(pathlib.Path("a.png"))
    q.UnitAsset(Named())
    q.AnimatedUnitAsset([pathlib.Path("a.png"), Named()], [], [])
    asset.assetPaths = (pathlib.Path("a.png"), Named(), b"b.png", "c.png")
    asset.assetPaths[1].upper()


@runs
def textures_from_path_objects(hm: q.Heightmap) -> None:
    with tempfile.TemporaryDirectory() as folder:
        image = pathlib.Path(folder) / "image.png"
        write_png(image, 2, 2, 6, [bytes(8)] * 2)
        q.Texture(image).filePath.upper()
        hm.loadTexture(Named(os.fsencode(image))) + 1


# A typed list is invariant: the stubs take a sequence of any kind of path, which a list of str is.
@runs
def asset_from_a_typed_list(asset: q.UnitAsset) -> None:
    paths: List[str] = ["a.png"]
    q.UnitAsset(paths)
    q.AnimatedUnitAsset(paths, [1.0], [0.0])
    asset.assetPaths = paths
    objects: List[pathlib.Path] = [pathlib.Path("a.png")]
    asset.assetPaths = objects
    either: List[Union[str, bytes]] = ["a.png", b"b.png"]
    asset.assetPaths = either


@raises(TypeError)
def asset_paths_set_from_bytes(asset: q.UnitAsset) -> None:
    asset.assetPaths = b"a.png"


# A mapping of int keys reads as a sequence to the stubs, which can't tell it from one by its members
# without refusing a typed Sequence; pybind11 refuses it.
@looser(TypeError)
def asset_paths_set_from_a_dict(asset: q.UnitAsset) -> None:
    paths: Dict[int, str] = {0: "a.png"}
    asset.assetPaths = paths


@raises(TypeError)
def asset_path_as_a_number() -> None:
    q.UnitAsset([pathlib.Path("a.png"), 3])


@raises(TypeError)
def texture_path_as_a_number() -> None:
    q.Texture(3)


# Fonts take every kind of path.
@runs
def fonts_from_bytes_and_path_objects(ui: q.UIManager_) -> None:
    ui.setDefaultFont(b"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15)
    ui.setDefaultFont(pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 15,
                      b"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf")
    ui.setH1Font(b"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 20)


@raises(TypeError)
def font_from_a_number(ui: q.UIManager_) -> None:
    ui.setDefaultFont(15, 15)


# None where it is a normal answer or value, and nowhere else.
@runs
def no_texture_is_none(hm: q.Heightmap) -> None:
    assert hm.getTexture(3) is None


@raises(AttributeError)
def no_texture_has_no_path(hm: q.Heightmap) -> None:
    hm.getTexture(3).filePath


@raises(AttributeError)
def no_texture_at_a_point_has_no_path(hm: q.Heightmap) -> None:
    hm.getTexture(q.Vec2(0.5, 0.5)).filePath


@runs
def camera_locked_and_unlocked(camera: q.HeightmapCamera, unit: q.Unit) -> None:
    camera.lockedOnUnit = unit
    camera.lockedOnUnit = None


@raises(AttributeError)
def camera_locked_on_nothing(camera: q.HeightmapCamera) -> None:
    camera.lockedOnUnit.speed


@raises(AttributeError)
def no_selectable_unit(selector: q.UnitSelector) -> None:
    selector.getSelectableUnit(q.iVec2(0, 0), 1.0).speed


@runs
def elements_without_filter(units: q.UnitManager) -> None:
    units.getElements(None)


@runs
def target_cleared(unit: q.Unit) -> None:
    unit.setTarget(None)


@raises(ValueError)
def no_camera(window: q.Window_) -> None:
    window.camera = None


@raises(ValueError)
def none_selected(selector: q.UnitSelector) -> None:
    selector.addToSelection(None)


@raises(ValueError)
def no_heightmap(units: q.UnitManager) -> None:
    units.heightmap = None


@raises(TypeError)
def timer_without_callback() -> None:
    q.Timer(None, 1.0, False, False)


@raises(AttributeError)
def timer_without_callback_added(timers: q.TimerManager) -> None:
    timers.addTimer(q.Timer()).isActive()


@runs
def timer_added_and_checked(timers: q.TimerManager) -> None:
    timer = timers.addTimer(q.Timer(lambda: None, 1.0, False, False))
    assert timer is not None
    timer.isActive()


@runs
def timer_added_from_its_callback(timers: q.TimerManager) -> None:
    timers.addTimer(lambda: None, 1.0, False).isActive()
    timers.addAbsoluteTimer(lambda: None, 1.0, False).isActive()


# Classes without constructor.
@raises(TypeError)
def clock_made() -> None:
    q.Clock()


@raises(TypeError)
def component_made() -> None:
    q.Component()


@raises(TypeError)
def manager_made() -> None:
    q.Manager()


@raises(TypeError)
def managed_element_made() -> None:
    q.ManagedElement()


@raises(TypeError)
def event_made() -> None:
    q.SDL_Event()


@raises(TypeError)
def component_subclass_without_constructor_made() -> None:
    class Mine(q.Component):
        pass
    Mine()


@runs
def static_clock() -> None:
    q.Clock.getAbsoluteTime() + 1


@runs
def test_manager_made() -> None:
    q.TestManager().create(q.TestManagedElement).delete()


# The vector functions take the float vectors and return floats.
@runs
def length_is_a_float() -> None:
    q.length(q.Vec2(3, 4)).is_integer()


@runs
def length2_and_distance_add_up() -> None:
    q.length2(q.Vec3(1, 2, 3)) + q.distance(q.Vec4(0, 0, 0, 0), q.Vec4(1, 1, 1, 1))


@runs
def distance2_and_dot_add_up() -> None:
    q.distance2(q.Vec2(0, 0), q.Vec2(1, 1)) + q.dot(q.Vec3(1, 2, 3), q.Vec3(4, 5, 6))


@runs
def oriented_angles_add_up() -> None:
    q.orientedAngle(q.Vec2(1, 0), q.Vec2(0, 1)) + q.orientedAngle(q.Vec3(1, 0, 0), q.Vec3(0, 1, 0), q.Vec3(0, 0, 1))


@raises(AttributeError)
def length_is_no_str() -> None:
    q.length(q.Vec2(3, 4)).upper()


@raises(TypeError)
def distance_of_no_vectors() -> None:
    q.distance(1, "x")


@raises(TypeError)
def length_of_an_int_vector() -> None:
    q.length(q.iVec2(3, 4))


@raises(TypeError)
def dot_of_mixed_sizes() -> None:
    q.dot(q.Vec2(1, 2), q.Vec3(1, 2, 3))


@raises(TypeError)
def oriented_angle_of_3d_vectors_without_axis() -> None:
    q.orientedAngle(q.Vec3(1, 0, 0), q.Vec3(0, 1, 0))


@raises(TypeError)
def length_by_keyword() -> None:
    q.length(v=q.Vec2(3, 4))


# Each manager lists, filters and makes elements of its own kind.
@runs
def units_listed_as_units(units: q.UnitManager) -> None:
    units.getElements()[0].speed


@runs
def units_filtered_as_units(units: q.UnitManager) -> None:
    units.getElements(lambda u: u.speed == 0)


@runs
def units_filtered_by_the_truth_of_any_answer(units: q.UnitManager) -> None:
    units.getElements(lambda u: u.displayableText)


@raises(AttributeError)
def units_filtered_by_what_units_lack(units: q.UnitManager) -> None:
    units.getElements(lambda u: u.nosuch)


@runs
def unit_made_as_a_unit(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(q.Unit, asset, q.Vec2(1, 1)).speed


@runs
def listeners_listed_as_listeners(events: q.EventManager_) -> None:
    events.getElements()[0].active


@runs
def elements_listed_as_elements(ui: q.UIManager_) -> None:
    ui.getElements()[0].enabled


@runs
def component_made_as_its_class(window: q.Window_) -> None:
    window.create(q.Heightmap, q.iVec2(2, 2)).getNbCells()


@raises(RuntimeError)
def unit_manager_making_an_element(units: q.UnitManager, asset: q.UnitAsset, ui: q.UIManager_) -> None:
    units.create(lambda manager, asset: ui.getElements()[0], asset)


@raises(RuntimeError)
def window_making_an_element(window: q.Window_, ui: q.UIManager_) -> None:
    window.create(lambda w: ui.getElements()[0])


@raises(RuntimeError)
def event_manager_making_an_element(events: q.EventManager_, ui: q.UIManager_) -> None:
    events.create(lambda m: ui.getElements()[0])


@raises(TypeError)
def interface_making_a_unit(ui: q.UIManager_, asset: q.UnitAsset) -> None:
    ui.create(q.Unit, asset, q.Vec2(1, 1))


# Callbacks are called as the stubs say: a timer's without arguments.
@runs
def timer_called_without_arguments(timers: q.TimerManager, window: q.Window_) -> None:
    timers.addTimer(lambda: None, 0.0, False)
    window.run(1)


@raises(TypeError)
def timer_taking_an_argument(timers: q.TimerManager, window: q.Window_) -> None:
    timers.addTimer(lambda step: None, 0.0, False)
    window.run(1)


# A select filter's answer counts by its truth.
@runs
def selection_filtered_by_the_truth_of_any_answer(selector: q.UnitSelector) -> None:
    selector.select(q.iVec4(0, 0, 64, 48), False, lambda u: 1)
    selector.select(q.iVec4(0, 0, 64, 48), True, lambda u: u.displayableText)


@raises(TypeError)
def selection_filtered_by_none(selector: q.UnitSelector) -> None:
    selector.select(q.iVec4(0, 0, 64, 48), False, None)


@raises(TypeError)
def selection_filtered_by_a_number(selector: q.UnitSelector) -> None:
    selector.select(q.iVec4(0, 0, 64, 48), False, 1)


@runs
def delegate_bound(unit: q.Unit) -> None:
    unit.onStoppedMoving.bind(lambda *args: None)


# The hooks the engine calls on a subclass, with their signatures; run_once runs the window with
# an event queued, so that listeners and interface elements are called.
@runs
def listener_taking_events(events: q.EventManager_, window: q.Window_,
                           run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> bool:
            return False
    events.create(Hooked)
    run_once(window)


@runs
def listener_returning_none(events: q.EventManager_, window: q.Window_,
                            run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> None:
            pass
    events.create(Hooked)
    run_once(window)


@raises(TypeError)
def listener_without_event_parameter(events: q.EventManager_, window: q.Window_,
                                     run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_) -> bool:
            return False
    events.create(Hooked)
    run_once(window)


@raises(RuntimeError)
def listener_returning_a_str(events: q.EventManager_, window: q.Window_,
                             run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> str:
            return "taken"
    events.create(Hooked)
    run_once(window)


@runs
def element_building_frames(ui: q.UIManager_, window: q.Window_, run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.UIElement):
        def buildFrame(self) -> None:
            pass
    ui.create(Hooked)
    run_once(window)


# An override reaches the base hook through super(), which does what no override does.
@runs
def listener_calling_its_base(events: q.EventManager_, window: q.Window_,
                              run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> Optional[bool]:
            assert super().handleEvent_(window, event) is False
            return super().handleEvent_(window, event)
    events.create(Hooked)
    run_once(window)


@runs
def element_calling_its_base(ui: q.UIManager_, window: q.Window_, run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.UIElement):
        def buildFrame(self) -> None:
            super().buildFrame()
    ui.create(Hooked)
    run_once(window)


@raises(AttributeError)
def listener_calling_a_base_hook_misnamed(events: q.EventManager_, window: q.Window_,
                                          run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventListener_):
        def handleEvent_(self, window: q.Window_, event: q.SDL_Event) -> Optional[bool]:
            return super().handleEvent(window, event)
    events.create(Hooked)
    run_once(window)


@raises(AttributeError)
def element_calling_a_base_hook_misnamed(ui: q.UIManager_, window: q.Window_,
                                         run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.UIElement):
        def buildFrame(self) -> None:
            super().build()
    ui.create(Hooked)
    run_once(window)


@raises(TypeError)
def element_building_frames_with_a_parameter(ui: q.UIManager_, window: q.Window_,
                                             run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.UIElement):
        def buildFrame(self, frame: int) -> None:
            pass
    ui.create(Hooked)
    run_once(window)


@runs
def event_manager_processing_events(window: q.Window_, run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventManager_):
        def _processEvent(self, window: q.Window_, event: q.SDL_Event) -> bool:
            return q.EventManager_._processEvent(self, window, event)
    window.create(Hooked)
    run_once(window)


@raises(TypeError)
def event_manager_processing_without_window(window: q.Window_, run_once: Callable[[q.Window_], None]) -> None:
    class Hooked(q.EventManager_):
        def _processEvent(self, event: q.SDL_Event) -> bool:
            return False
    window.create(Hooked)
    run_once(window)


# An event record is read and written through the buffer it is (this mypy knows no buffer type).
@runs
def event_read(event: q.SDL_Event) -> None:
    struct.unpack_from("<I", memoryview(cast(bytes, event)))[0] + 1


@runs
def event_written(event: q.SDL_Event) -> None:
    memoryview(cast(bytes, event))[4] = 1


# Numbers: an int parameter takes what has __index__ (numpy's integers), a float parameter what has
# __float__ or __index__; results are int and float.
class Index:
    def __index__(self) -> int:
        return 3


class Whole:
    def __int__(self) -> int:
        return 3


@runs
def numpy_integers_as_ints(window: q.Window_) -> None:
    q.iVec2(np.int64(3), np.int64(4))
    q.uVec3(np.uint8(1), np.int32(2), np.int16(3))
    window.run(np.int64(1))


@runs
def numpy_numbers_as_floats() -> None:
    q.Vec3(np.float32(1.5), np.int64(2), np.float64(3))
    q.Color(np.float32(0.5), np.float64(0.5), np.int8(1))


@runs
def index_as_a_float() -> None:
    q.Vec2(Index())


@runs
def numpy_numbers_as_arguments(hm: q.Heightmap, camera: q.HeightmapCamera) -> None:
    hm.setHeight(q.iVec2(1, 1), np.float32(0.5))
    hm.setTextureID(q.iVec2(np.int64(1), 1), np.uint8(0))
    camera.translateInCameraCoordinates(np.float64(1), np.int64(2))


@runs
def numpy_numbers_set_as_properties(unit: q.Unit, window: q.Window_) -> None:
    unit.speed = np.int64(2)
    unit.type = np.int8(1)
    unit.position.x = np.float32(2)
    window.simulationStepTime = np.int64(16)


@runs
def colour_set_from_numpy_numbers() -> None:
    q.Color().rgb = (np.uint8(200), np.int64(50), 40)


# A colour's channels are set from any sequence of as many.
@runs
def colour_set_from_lists_and_arrays() -> None:
    color = q.Color()
    color.rgb = [4, 5, 6]
    color.rgba = np.array([4, 5, 6, 7], dtype=np.uint8)
    color.rgbf = [0.5, 0.25, 1]
    color.rgbaf = np.ones(4)


@raises(TypeError)
def colour_set_from_two_ints() -> None:
    q.Color().rgb = (4, 5)


@raises(TypeError)
def colour_set_from_strs() -> None:
    q.Color().rgb = ["4", "5", "6"]


# A type checker tells the length of a tuple only.
@looser(TypeError)
def colour_set_from_a_list_of_two() -> None:
    q.Color().rgb = [4, 5]


@runs
def results_are_ints_and_floats(unit: q.Unit) -> None:
    q.iVec2(np.int64(3), 4).x.bit_length()
    q.Vec2(np.int64(3), 4).x.is_integer()
    unit.speed = np.int64(2)
    unit.speed.is_integer()


@raises(TypeError)
def float_as_an_int() -> None:
    q.iVec2(1.5, 2)


@raises(TypeError)
def numpy_float_as_an_int() -> None:
    q.iVec2(np.float64(3), 4)


@raises(TypeError)
def float_set_as_an_int(unit: q.Unit) -> None:
    unit.type = 1.5


@raises(TypeError)
def complex_as_a_float() -> None:
    q.Vec2(1j)


@raises(TypeError)
def whole_as_a_float() -> None:
    q.Vec2(Whole())


@raises(TypeError)
def str_as_a_float(unit: q.Unit) -> None:
    unit.speed = "2"


# An int comes from __index__ only: numpy's float32, a Decimal or Whole are no ints, as a float is not.
@raises(TypeError)
def float32_as_an_int() -> None:
    q.iVec2(np.float32(2.5), 1)


@raises(TypeError)
def decimal_as_an_int() -> None:
    q.Chrono(decimal.Decimal("2.5"))


@raises(TypeError)
def whole_as_an_int() -> None:
    q.iVec2(Whole())


@raises(TypeError)
def numpy_float_array_as_ints(units: q.UnitManager) -> None:
    units.setVisibleTypes(1, np.array([2.5, 3.0], dtype=np.float32), 5.0)


# numpy's complex numbers have a __float__ (which drops the imaginary part with a warning); the
# runtime refuses them as it refuses a complex, which a type checker can't tell from a float.
@looser(TypeError)
def numpy_complex_as_a_float() -> None:
    q.Vec2(np.complex64(1 + 2j))


# numpy's stubs give every array of numbers a __float__, which at run time works for one item only.
@looser(TypeError)
def number_from_an_array(hm: q.Heightmap) -> None:
    hm.setHeight(q.iVec2(1, 1), np.zeros(3))


# Lists of numbers also take numpy's arrays of them, told by their dtype.
@runs
def heights_from_numpy_arrays(hm: q.Heightmap) -> None:
    hm.setHeights(np.zeros(25))
    hm.setHeights(np.arange(25))
    hm.setHeights(np.zeros(25, dtype=np.float32))
    hm.setHeights([np.float32(0.5)] * 25)


@runs
def texture_ids_from_numpy_integer_arrays(hm: q.Heightmap) -> None:
    hm.setTextureIDs(np.zeros(16, dtype=np.int64))
    hm.setTextureIDs(np.arange(16, dtype=np.uint8) % 2)


@runs
def heightmap_made_from_numpy_arrays(window: q.Window_) -> None:
    window.create(q.Heightmap, q.iVec2(2, 2), np.zeros(9), np.zeros(4, dtype=np.int32))


@runs
def durations_from_numpy_arrays() -> None:
    asset = q.AnimatedUnitAsset(["a.png"], np.ones(1), np.zeros(1))
    asset.replayDelays = np.zeros(1, dtype=np.int64)
    asset.animDurations = np.ones(1, dtype=np.float32)


@runs
def visible_types_from_a_numpy_array(units: q.UnitManager) -> None:
    units.setVisibleTypes(np.int64(1), np.array([2, 3]), np.float32(5))


@runs
def heights_from_a_bytearray(hm: q.Heightmap) -> None:
    hm.setHeights(bytearray(25))


@runs
def heights_from_a_column(hm: q.Heightmap) -> None:
    hm.setHeights(np.zeros((25, 1)))


@raises(TypeError)
def texture_ids_from_a_numpy_float_array(hm: q.Heightmap) -> None:
    hm.setTextureIDs(np.zeros(16))


# A list of bools takes each item by its truth, and numpy's arrays of bools.
@runs
def navigation_from_bool_arrays_and_ints(hm: q.Heightmap) -> None:
    hm.setNavigation(np.ones(16, dtype=bool))
    hm.setNavigation([1] * 16)
    hm.setNavigation([True, np.bool_(False), 0.5, 2] * 4)


@raises(TypeError)
def navigation_from_strs(hm: q.Heightmap) -> None:
    hm.setNavigation(["yes"] * 16)


@raises(TypeError)
def heights_from_a_dict(hm: q.Heightmap) -> None:
    hm.setHeights({i: 0.5 for i in range(25)})


@raises(TypeError)
def heights_from_a_str(hm: q.Heightmap) -> None:
    hm.setHeights("0" * 25)


@raises(TypeError)
def heights_from_a_number(hm: q.Heightmap) -> None:
    hm.setHeights(np.float64(0.5))


# numpy's stubs give no shape: a 2-D array passes mypy, and the runtime reads it as a list of rows,
# which only a column of one number a row gets through.
@looser(TypeError)
def heights_from_a_square_array(hm: q.Heightmap) -> None:
    hm.setHeights(np.zeros((5, 5)))


# numpy's stubs give its strings a __float__; pybind11 finds none, as numpy's str_ takes the number
# slots of str.
@looser(TypeError)
def heights_from_a_numpy_str_array(hm: q.Heightmap) -> None:
    hm.setHeights(np.array(["0.5"] * 25, dtype=np.str_))


# To typeshed bytes is a sequence of int; pybind11 refuses it as a list.
@looser(TypeError)
def texture_ids_from_bytes(hm: q.Heightmap) -> None:
    hm.setTextureIDs(bytes(16))


# pybind11 reads any object of __len__ and __getitem__ (but a dict) as a list; the stubs take a
# sequence or an array that names its items' class, so that an array of floats is no list of ints.
class Heights:
    def __len__(self) -> int:
        return 25

    def __getitem__(self, index: int) -> float:
        if index >= 25:
            raise IndexError(index)
        return 0.5


@stricter
def heights_from_len_and_getitem(hm: q.Heightmap) -> None:
    hm.setHeights(Heights())


# The create family calls its class or factory with the manager and the further arguments: they
# are typed from the constructor, each overload of it, and by position only.
class Soldier(q.Unit):
    def __init__(self, manager: q.UnitManager, asset: q.UnitAsset, hp: int) -> None:
        super().__init__(manager, asset, q.Vec2(1, 1))
        self.hp = hp


class Ranked(q.EventListener_):
    """A listener of seven arguments after its manager, one past the overloads of each arity."""

    def __init__(self, manager: q.EventManager_, a: int, b: int, c: int, d: int, e: int, f: int, g: int) -> None:
        super().__init__(manager)
        self.rank = a + b + c + d + e + f + g


@runs
def heightmap_made_by_each_constructor(window: q.Window_) -> None:
    window.create(q.Heightmap, q.iVec2(2, 2)).getNbCells()
    window.create(q.Heightmap, q.iVec2(2, 2), [0.0] * 9).getNbCells()
    window.create(q.Heightmap, q.iVec2(2, 2), [0.0] * 9, [0] * 4).getNbCells()


@runs
def brush_and_plot_made_by_each_constructor(window: q.Window_, hm: q.Heightmap, ui: q.UIManager_) -> None:
    window.create(q.HeightmapSelector, hm).size
    window.create(q.HeightmapSelector, hm, q.iVec2(2, 2)).size
    ui.create(q.Plot, "a").title
    ui.create(q.Plot, "b", np.int64(0)).title


@runs
def element_made_at_a_position(units: q.UnitManager, asset: q.UnitAsset, ui: q.UIManager_) -> None:
    units.createAt(q.Unit, 0, asset, q.Vec2(1, 1)).speed
    ui.createAt(q.Plot, np.int64(0), "a", 0).title


@runs
def subclass_made_from_its_own_arguments(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(Soldier, asset, 10).hp + 1


@runs
def factory_made(events: q.EventManager_) -> None:
    def make(manager: q.EventManager_, active: bool) -> q.EventListener_:
        listener = q.EventListener_(manager)
        listener.active = active
        return listener
    events.create(make, False).active


@runs
def element_of_many_arguments_made(events: q.EventManager_) -> None:
    events.create(Ranked, 1, 2, 3, 4, 5, 6, 7).rank + 1


@raises(TypeError)
def heightmap_made_from_a_tuple(window: q.Window_) -> None:
    window.create(q.Heightmap, (4, 4))


@raises(TypeError)
def heightmap_made_from_too_many_arguments(window: q.Window_) -> None:
    window.create(q.Heightmap, q.iVec2(2, 2), [0.0] * 9, [0] * 4, True)


@raises(TypeError)
def unit_made_without_position(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(q.Unit, asset)


# A unit manager loads the asset, its first argument, before it makes the unit.
@raises(RuntimeError)
def unit_made_from_swapped_arguments(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(q.Unit, q.Vec2(1, 1), asset)


@raises(IndexError)
def unit_made_by_a_factory_without_asset(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(lambda manager: q.Unit(manager, asset, q.Vec2(1, 1)))


@raises(TypeError)
def unit_made_at_no_position(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.createAt(q.Unit, asset, q.Vec2(1, 1))


@raises(TypeError)
def subclass_made_from_its_base_arguments(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(Soldier, asset)


@raises(TypeError)
def subclass_made_with_a_keyword(units: q.UnitManager, asset: q.UnitAsset) -> None:
    units.create(Soldier, asset, hp=10)


@raises(TypeError)
def factory_given_a_wrong_argument(events: q.EventManager_) -> None:
    def make(manager: q.EventManager_, active: bool) -> q.EventListener_:
        listener = q.EventListener_(manager)
        listener.active = active
        return listener
    events.create(make, "yes")


@raises(TypeError)
def element_of_many_arguments_missing_one(events: q.EventManager_) -> None:
    events.create(Ranked, 1, 2, 3, 4, 5, 6)


# Past the sixth argument a ParamSpec takes the rest, and with it keywords (mypy requires its
# **kwargs), which create refuses.
@looser(TypeError)
def element_of_many_arguments_given_a_keyword(events: q.EventManager_) -> None:
    events.create(Ranked, 1, 2, 3, 4, 5, 6, g=7)
