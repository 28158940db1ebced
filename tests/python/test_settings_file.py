"""Dear ImGui reads its settings file (imgui.ini) from the working folder. A file left in the
checkout's root, as a game run from there leaves one, must not change what the tests see: the
suite runs each test in a folder of its own. Shown on a copy of the checkout's test layout, so
that the real checkout is left alone while other tests run."""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Puts the interface's default window, where markdown text lands, far from its default place.
HOSTILE_SETTINGS = """[Window][Debug##Default]
Pos=250,200
Size=40,30
Collapsed=1
"""

# A picture test as the suite writes them: markdown in the default window, read back.
LAYOUT_TEST = '''
import ctypes

import pytest
import quarnengine as q

W, H = 320, 240


@pytest.mark.forked
def test_text_stands_in_the_default_window():
    gl = ctypes.CDLL("libGL.so.1")
    context = q.Context()
    window = q.Window_(q.iVec2(W, H))
    ui = window.create(q.UIManager_)
    ui.setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15)
    shots = []

    class Page(q.UIElement):
        def buildFrame(self):
            buf = (ctypes.c_ubyte * (W * H * 4))()
            gl.glBindFramebuffer(0x8CA8, 0)
            gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, buf)
            shots.append(bytes(buf))
            ui.markdown("# Heading\\nSome text in the default window")

    ui.create(Page)
    window.run(6)
    img = shots[-1]
    # Dear ImGui's default window opens at (60, 60): its text lies in the top-left quarter.
    white = sum(min(img[o:o + 3]) > 200 for y in range(70, 130) for x in range(60, 300)
                for o in [((H - 1 - y) * W + x) * 4])
    assert white > 100, white
'''


def run_copy(tmp_path, with_conftest):
    checkout = tmp_path / ("checkout" if with_conftest else "bare")
    tests = checkout / "tests" / "python"
    tests.mkdir(parents=True)
    if with_conftest:
        shutil.copy(os.path.join(ROOT, "tests", "python", "conftest.py"), tests / "conftest.py")
    (tests / "test_layout.py").write_text(LAYOUT_TEST)
    (checkout / "imgui.ini").write_text(HOSTILE_SETTINGS)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    env.setdefault("QUARN_SOURCE_PATH", ROOT)
    proc = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests/python"],
                          cwd=checkout, env=env, capture_output=True, text=True, timeout=300)
    return proc, (checkout / "imgui.ini").read_text()


def test_a_settings_file_in_the_checkout_root_changes_no_test(tmp_path):
    proc, left = run_copy(tmp_path, with_conftest=True)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert left == HOSTILE_SETTINGS, "the test wrote its settings into the checkout"
    # The same test run in the checkout's root lays its window out from the file, and fails:
    # the file above was really in the way.
    bare, _ = run_copy(tmp_path, with_conftest=False)
    assert bare.returncode == 1, bare.stdout + bare.stderr
    assert "assert white > 100" in bare.stdout
