"""The unit scene as fixtures: a 64 x 48 window, a 10 x 10 map, its unit manager, a plain asset, and
makers of sprite sheets and animated assets. Import the fixtures a test module uses; its tests carry
`@pytest.mark.forked`."""
import gc

import pytest

import quarnengine as q
from png_writer import write_png
from window_scene import context  # noqa: F401  (a fixture the ones below need)


@pytest.fixture
def window(context):  # noqa: F811
    return q.Window_(q.iVec2(64, 48))


@pytest.fixture
def heightmap(window):
    return window.create(q.Heightmap, q.iVec2(10, 10))


@pytest.fixture
def manager(window, heightmap):
    return window.create(q.UnitManager, heightmap)


@pytest.fixture
def plain():
    """A plain red 4 x 8 asset; the manager loads it when it makes a unit of it."""
    return q.UnitAsset(q.Color(255, 0, 0), q.iVec2(4, 8))


@pytest.fixture
def sheet(tmp_path):
    """sheet(name, frames, width=2, height=3): an animation of `frames` frames over eight
    orientations, 5 * frames opaque white rects of width x height side by side, anchored at their
    bottom centre; returns its "image:rects" path."""
    def make(name, frames, width=2, height=3):
        image = tmp_path / (name + ".png")
        write_png(image, 5 * frames * width, height, 6, [b"\xff" * (4 * 5 * frames * width)] * height)
        rects = tmp_path / (name + ".txt")
        rects.write_text("".join("%d,0,%d,%d,%d,%d\n" % (i * width, width, height, width // 2, height)
                                 for i in range(5 * frames)))
        return "%s:%s" % (image, rects)
    return make


@pytest.fixture
def animated(sheet):
    """animated(frames=10, seconds=1.0, delay=0.5): an AnimatedUnitAsset of one such sheet."""
    def make(frames=10, seconds=1.0, delay=0.5):
        return q.AnimatedUnitAsset([sheet("walk%d" % frames, frames)], [seconds], [delay])
    return make


def freed(ref):
    gc.collect()
    return ref() is None
