"""Shared fixtures. Tests that touch process-wide state (SDL, GL contexts, event types, palettes)
are marked `forked`: each runs in a child that pytest forks, and the pytest process itself never
starts SDL, so every fork begins clean. `run_isolated` runs code in a fresh interpreter, for the
few tests that must watch a process die; `run_fresh` runs a test module's function there, for those
that must import the module anew."""
import ctypes
import gc
import glob
import os
import shutil
import subprocess
import sys
import textwrap
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Read by SDL when a Context starts and by the engine when it loads resources: set before either.
os.environ.setdefault("QUARN_SOURCE_PATH", ROOT)
os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")

_PYTEST_PID = os.getpid()
_sdl = ctypes.CDLL("libSDL2-2.0.so.0")

# Mesa's software GL driver is mapped here once, so that each fork finds it loaded rather than
# loading it again, a large part of making a first window. Loading it starts nothing.
for _driver in glob.glob("/usr/lib/*/dri/swrast_dri.so"):
    ctypes.CDLL(_driver)


def _env(extra=None):
    env = dict(os.environ)
    if extra:
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
    return env


class Result:
    def __init__(self, proc):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr

    def check(self):
        assert self.returncode == 0, f"exit {self.returncode}\nstdout:\n{self.stdout}\nstderr:\n{self.stderr}"
        return self


def run_isolated(code, env=None, timeout=120, args=(), cwd=None):
    """Runs `code` in a fresh /usr/bin/python3 (in the folder cwd, else the test's own); returns a
    Result with returncode, stdout, stderr."""
    proc = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        env=_env(env), capture_output=True, text=True, timeout=timeout, cwd=cwd)
    return Result(proc)


def run_fresh(function, env=None, timeout=120, cwd=None):
    """Runs `function`, defined at the top level of a test module, in a fresh /usr/bin/python3 (in
    the folder cwd, else the test's own), for a test that must load the engine anew; the module must
    not import the engine at its top. An assertion that fails there fails the Result's check()."""
    folder = os.path.dirname(os.path.abspath(sys.modules[function.__module__].__file__))
    code = (f"import sys; sys.path.insert(0, {folder!r}); "
            f"from {function.__module__} import {function.__name__}; {function.__name__}()")
    return run_isolated(code, env, timeout, cwd=cwd)


@pytest.fixture
def isolated():
    return run_isolated


@pytest.fixture(autouse=True)
def _pytest_process_keeps_sdl_stopped():
    """A test that starts SDL in the pytest process would leave it started in every later fork."""
    yield
    if os.getpid() == _PYTEST_PID:
        assert _sdl.SDL_WasInit(0) == 0, "this test started SDL in the pytest process: mark it forked"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Fails a test that made a Context in the pytest process, even one that is gone by its end."""
    report = (yield).get_result()
    if (os.getpid() == _PYTEST_PID and report.when == "call" and report.passed
            and "Initializing Quarn Engine" in report.capstderr):
        report.outcome = "failed"
        report.longrepr = "this test made a Context in the pytest process: mark it forked"


@pytest.fixture
def context(request):
    """A Context, in the process of a forked test. Every engine object the test's fixtures made is
    released before it, while the output is still captured."""
    assert os.getpid() != _PYTEST_PID, "a test that makes a Context must be marked forked"
    import quarnengine as q
    ctx = q.Context()
    yield ctx
    request.node.funcargs.clear()  # the fixtures that hold windows and their parts are torn down
    del ctx
    gc.collect()


@pytest.fixture
def window(context):
    """A small window; its camera and GL context are ready, nothing has run."""
    import quarnengine as q
    return q.Window_(q.iVec2(64, 64))


# One X server per pytest process, started there (not in a fork, where it would be lost with the
# fork) before the first test that asks for it, and stopped when the session ends.
_xserver = {}


def _start_xvfb():
    if not shutil.which("Xvfb"):
        return None
    for n in range(90 + os.getpid() % 50, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    # -noreset: by default the server resets when its last client leaves, and drops every client
    # that connects during the reset, so a Context made just after another one ended would fail.
    proc = subprocess.Popen(["Xvfb", f":{n}", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            return "failed"
        time.sleep(0.05)
    _xserver["proc"] = proc
    return f":{n}"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    if "xvfb" in item.fixturenames and "display" not in _xserver:
        _xserver["display"] = _start_xvfb()
    forked = item.get_closest_marker("forked") is not None
    if forked:
        # The fork's collections then skip the pytest process's own objects: walking them all
        # would copy most of its memory into the fork, a large part of each test's time.
        gc.freeze()
    yield
    if forked:
        gc.unfreeze()
        # The fork tore down what the next test does not share, but only in the fork: do it here too,
        # or a module that ends with a forked test stays set up in this process.
        item.session._setupstate.teardown_exact(nextitem)


def pytest_sessionfinish(session):
    proc = _xserver.pop("proc", None)
    if proc and os.getpid() == _PYTEST_PID:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()


@pytest.fixture
def xvfb():
    """A private X server for tests that need real input focus. Gives its DISPLAY."""
    display = _xserver.get("display")
    if display is None:
        pytest.skip("Xvfb is not installed")
    if display == "failed":
        pytest.fail("Xvfb did not start")
    return display


@pytest.fixture
def x11(xvfb, monkeypatch):
    """Points SDL at the private X server: ask for it before `context`, which starts SDL."""
    monkeypatch.setenv("DISPLAY", xvfb)
    monkeypatch.setenv("SDL_VIDEODRIVER", "x11")
    return xvfb


@pytest.fixture(autouse=True)
def own_folder(tmp_path, monkeypatch):
    """Each test runs in a folder of its own: Dear ImGui reads and writes its settings file
    (imgui.ini) in the working folder, so none left in the checkout changes a test's layout."""
    monkeypatch.chdir(tmp_path)
