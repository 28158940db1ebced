"""Shared fixtures. Anything that touches process-wide state (SDL, GL contexts, event
types, palettes) runs through `run_isolated`, in a fresh interpreter."""
import os
import shutil
import subprocess
import sys
import textwrap
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _env(extra=None):
    env = dict(os.environ)
    env.setdefault("QUARN_SOURCE_PATH", ROOT)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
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


def run_isolated(code, env=None, timeout=120, args=()):
    """Runs `code` in a fresh /usr/bin/python3; returns a Result with returncode, stdout, stderr."""
    proc = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        env=_env(env), capture_output=True, text=True, timeout=timeout)
    return Result(proc)


@pytest.fixture
def isolated():
    return run_isolated


@pytest.fixture(scope="session")
def xvfb():
    """A private X server for tests that need real input focus. Yields its DISPLAY."""
    if not shutil.which("Xvfb"):
        pytest.skip("Xvfb is not installed")
    for n in range(90 + os.getpid() % 50, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    display = f":{n}"
    proc = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            pytest.fail("Xvfb did not start")
        time.sleep(0.05)
    yield display
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()


@pytest.fixture(autouse=True)
def own_folder(tmp_path, monkeypatch):
    """Each test runs in a folder of its own: Dear ImGui reads and writes its settings file
    (imgui.ini) in the working folder, so none left in the checkout changes a test's layout."""
    monkeypatch.chdir(tmp_path)
