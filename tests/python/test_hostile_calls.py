"""Hostile arguments to every class, method, property and module function, found by
introspection, in child processes and four window states (hostile_sweep.py): no call may
crash, abort or hang the process."""
import copy
import inspect
import os
import pickle
import subprocess
import sys

import pytest
import quarnengine as q

from conftest import _env
from png_writer import write_png

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 240


def targets():
    classes = [n for n, c in inspect.getmembers(q, inspect.isclass) if c.__module__ == "quarnengine"]
    return ["module"] + classes


@pytest.mark.parametrize("target", targets())
def test_hostile_calls_never_kill_the_process(target, tmp_path):
    progress = tmp_path / "progress"
    env = _env({"PYTHONFAULTHANDLER": "1"})
    # Huge requests must fail as allocation errors, not as sanitizer aborts.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":allocator_may_return_null=1"
    try:
        proc = subprocess.run([sys.executable, os.path.join(HERE, "hostile_sweep.py"), target, str(progress)],
                              env=env, cwd=tmp_path, capture_output=True, text=True, timeout=TIMEOUT)
        outcome = f"exit {proc.returncode}"
        tail = proc.stderr[-3000:]
    except subprocess.TimeoutExpired as e:
        outcome, tail = f"hang past {TIMEOUT} s", (e.stderr or b"")[-3000:]
    lines = progress.read_text().splitlines() if progress.exists() else []
    last = lines[-1] if lines else "(before the first call)"
    assert last.startswith("done"), f"{outcome} at: {last}\n{tail}"
    accepted = [line for line in lines if line.startswith("accepted uninitialised")]
    assert not accepted, "\n".join(accepted[:20])


def engine_classes():
    return [c for _, c in inspect.getmembers(q, inspect.isclass) if c.__module__ == "quarnengine"]


@pytest.mark.parametrize("cls", engine_classes(), ids=lambda c: c.__name__)
def test_an_uninitialised_instance_refuses_its_members(cls):
    bare = cls.__new__(cls)
    names = [n for n in dir(cls) if not n.startswith("__")]
    for name in names:
        with pytest.raises(TypeError, match="never initialised"):
            getattr(bare, name)
    if names:
        with pytest.raises(TypeError, match="never initialised"):
            setattr(bare, names[0], None)


@pytest.mark.parametrize("cls", [q.Camera, q.HeightmapCamera, q.UnitVector, q.Vec2, q.Color],
                         ids=lambda c: c.__name__)
def test_constructors_refuse_an_uninitialised_instance(cls):
    with pytest.raises(TypeError, match="never initialised"):
        cls(cls.__new__(cls))


def test_the_camera_copy_copies_and_refuses_none():
    with pytest.raises(TypeError):
        q.Camera(None)
    source = q.Camera()
    source.lerpTimeMs = 7
    assert q.Camera(source).lerpTimeMs == 7


@pytest.mark.parametrize("use", [len, iter, list, lambda v: v[0], lambda v: v.__getitem__(0),
                                 lambda v: 1 in v, lambda v: v.__setitem__(0, None)],
                         ids=["len", "iter", "list", "index", "getitem", "in", "setitem"])
def test_an_uninitialised_list_refuses_its_slots(use):
    bare = q.UnitVector.__new__(q.UnitVector)
    assert "uninitialised" in repr(bare)
    with pytest.raises(TypeError, match="never initialised"):
        use(bare)
    assert len(q.UnitVector()) == 0


# Pickle's protocols 0 and 1 build the nearest base the interpreter did not make, here pybind11's
# common base, which has no native object to allocate: the attempt must be a TypeError, not an abort.
REFUSED_COPIES = [pytest.param(lambda o: pickle.dumps(o, p), id=f"pickle {p}") for p in range(pickle.HIGHEST_PROTOCOL + 1)]
REFUSED_COPIES += [pytest.param(copy.copy, id="copy"), pytest.param(copy.deepcopy, id="deepcopy")]


@pytest.mark.forked
@pytest.mark.parametrize("how", REFUSED_COPIES)
def test_engine_objects_refuse_pickling_and_copies(how, context, tmp_path):
    write_png(str(tmp_path / "t.png"), 2, 1, 6, [b"\xff" * 8])
    window = q.Window_(q.iVec2(32, 32))
    terrain = window.create(q.Heightmap, q.iVec2(2, 2))
    units = window.create(q.UnitManager, terrain)
    unit = units.create(q.Unit, q.UnitAsset(q.Color(1, 2, 3), q.iVec2(2, 2)), q.Vec2(1, 1))
    timers = window.create(q.TimerManager)
    objects = [q.Vec2(1, 2), q.Color(1, 2, 3), unit, window, context, q.UnitVector([unit]), q.Delegate(),
               timers.addTimer(lambda: None, 1.0, False), q.Texture(str(tmp_path / "t.png")), q.Chrono(5)]
    for obj in objects:
        with pytest.raises(TypeError):
            how(obj)
    assert unit.position == q.Vec2(1, 1)


@pytest.mark.forked
@pytest.mark.parametrize("cls", engine_classes(), ids=lambda c: c.__name__)
def test_uninitialised_instances_refuse_the_old_pickle_protocols(cls):
    for protocol in (0, 1):
        with pytest.raises(TypeError):
            pickle.dumps(cls.__new__(cls), protocol)


@pytest.mark.forked
def test_the_common_base_and_its_direct_subclasses_cannot_be_made():
    base = q.Vec2.__base__
    assert base is q.Color.__base__

    class Bare(base):
        pass

    for cls in (base, Bare):
        with pytest.raises(TypeError, match=f"^cannot create '{cls.__name__}' instances: no engine class"):
            cls()
    class Derived(q.Vec2):
        pass

    assert Derived(1, 2).y == 2
