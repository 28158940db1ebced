"""Hostile arguments to every class, method, property and module function, found by
introspection, in child processes and four window states (hostile_sweep.py): no call may
crash, abort or hang the process."""
import inspect
import os
import subprocess
import sys

import pytest
import quarnengine as q

from conftest import _env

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
