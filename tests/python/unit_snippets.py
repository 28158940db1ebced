"""Code put before the unit snippets: a window, a 10 x 10 map, a unit manager, assets."""
from png_writer import PNG_WRITER

PRELUDE = PNG_WRITER + r'''
import gc, math, struct, tempfile, weakref, zlib, os, quarnengine as q
c = q.Context()
w = q.Window_(q.iVec2(64, 48))
h = w.create(q.Heightmap, q.iVec2(10, 10))
m = w.create(q.UnitManager, h)
plain = q.UnitAsset(q.Color(255, 0, 0), q.iVec2(4, 8))
tmp = tempfile.mkdtemp()

def png(path, width, height):
    """An opaque white RGBA image."""
    write_png(path, width, height, 6, [b"\xff" * (4 * width)] * height)
    return path

def sheet(name, frames, width=2, height=3):
    """An animation of `frames` frames over eight orientations: 5 * frames rects of width x height,
    side by side, anchored at their bottom centre."""
    image = png(os.path.join(tmp, name + ".png"), 5 * frames * width, height)
    text = os.path.join(tmp, name + ".txt")
    with open(text, "w") as f:
        for i in range(5 * frames):
            f.write(f"{i * width},0,{width},{height},{width // 2},{height}\n")
    return image + ":" + text

def animated(frames=10, seconds=1.0, delay=0.5):
    return q.AnimatedUnitAsset([sheet("walk%d" % frames, frames)], [seconds], [delay])

def freed(ref):
    gc.collect()
    return ref() is None
'''
