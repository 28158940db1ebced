"""Import, load-time globals and the module's shape. Nothing here imports the engine at the top: a
fresh interpreter runs some of these functions before the engine is loaded."""
import ctypes
import importlib.util
import os

import pytest

from conftest import run_fresh

sdl = ctypes.CDLL("libSDL2-2.0.so.0")


def test_import_creates_nothing_and_has_no_docstring():
    import quarnengine as q
    assert q.__doc__ is None
    assert sdl.SDL_WasInit(0) == 0, "SDL must not be started by the import"


def test_event_type_registration_failure_fails_the_import(isolated):
    # Exhaust SDL's user event range (32768..65535) but one, so the second type fails. Only a fresh
    # interpreter loads the module anew.
    r = isolated("""
        import ctypes
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        assert sdl.SDL_RegisterEvents(65535 - 32768) == 32768
        try:
            import quarnengine
        except ImportError as e:
            print("ImportError", e)
        else:
            print("imported")
    """)
    r.check()
    assert r.stdout.startswith("ImportError"), r.stdout


def import_after_pygame():
    os.environ["PYGAME_HIDE_SUPPORT_PROMPT"] = "1"
    import pygame  # noqa: F401
    # Its import alone, without pygame.init(), took every user event type there is.
    assert sdl.SDL_RegisterEvents(1) == -1
    with pytest.raises(ImportError, match=r"^SDL could not register the engine's user event types: SDL's user "
                                          r"event range is used up \(pygame reserves all of it when it is "
                                          r"imported\): import quarnengine before pygame"):
        import quarnengine  # noqa: F401


@pytest.mark.skipif(importlib.util.find_spec("pygame") is None, reason="pygame is not installed")
def test_importing_the_engine_after_pygame_fails_and_says_what_to_do():
    run_fresh(import_after_pygame).check()


def import_in_a_subinterpreter():
    import _xxsubinterpreters as interpreters
    import importlib
    import sys
    if os.environ["QUARN_TEST_MAIN_FIRST"] == "1":
        import quarnengine  # noqa: F401
    sub = interpreters.create()
    for _ in range(2):
        with pytest.raises(interpreters.RunFailedError,
                           match=r"^<class 'ImportError'>: quarnengine runs only in the main interpreter: "):
            interpreters.run_string(sub, "import quarnengine")
    interpreters.destroy(sub)
    # The main interpreter imports it, and imports it anew, as before.
    import quarnengine as q
    assert q.iVec2(1, 2).y == 2
    del sys.modules["quarnengine"]
    import quarnengine as again
    assert again.Window_ is q.Window_ and again.iVec2(3, 4).x == 3
    assert importlib.reload(again).Chrono is q.Chrono


@pytest.mark.parametrize("main_first", [False, True], ids=["before the main interpreter", "after it"])
def test_a_subinterpreter_import_raises_ImportError(main_first):
    run_fresh(import_in_a_subinterpreter, env={"QUARN_TEST_MAIN_FIRST": str(int(main_first))}, timeout=60).check()


# Everything the module holds once every subsystem is in, in registration order.
REGISTRATION_ORDER = [
    "length", "length2", "distance", "distance2", "dot", "orientedAngle",
    "Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4",
    "ManagedElement", "Manager", "TestManagedElement", "TestManager", "Camera", "Component",
    "Context", "Window_", "Clock", "Chrono", "Color", "Delegate", "Timer", "TimerManager",
    "SDL_Event", "EventListener_", "EventManager_",
    "EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
    "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END",
    "Heightmap", "HeightmapCamera", "HeightmapSelector", "Unit", "UnitVector", "UnitAsset",
    "AnimatedUnitAsset", "UnitManager", "UnitSelector", "UIElement", "Plot", "InGameText", "DebugFPS",
    "UIManager_", "image", "image_button", "image_button_fixed_ratio", "Texture",
]


def test_module_holds_the_whole_registration_table_in_order():
    import quarnengine as q
    names = [n for n in vars(q) if not (n.startswith("__") and n.endswith("__"))]
    assert names == REGISTRATION_ORDER
    kinds = {"class": [], "function": [], "constant": []}
    for n in names:
        value = getattr(q, n)
        kinds["class" if isinstance(value, type) else "constant" if isinstance(value, int) else "function"].append(n)
    assert (len(kinds["class"]), len(kinds["function"]), len(kinds["constant"])) == (41, 9, 7), kinds


def test_every_class_can_be_subclassed_at_once():
    import quarnengine as q
    for name in REGISTRATION_ORDER:
        cls = getattr(q, name, None)
        if isinstance(cls, type):
            assert issubclass(type("Sub" + name, (cls,), {}), cls)


def test_event_type_constants_are_the_first_user_event_types():
    import quarnengine as q
    names = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
             "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]
    assert [(type(getattr(q, n)), getattr(q, n)) for n in names] == [(int, 32768 + i) for i in range(7)]
