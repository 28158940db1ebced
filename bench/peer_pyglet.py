"""N moving 32x32 alpha sprites drawn by pyglet (one OpenGL sprite batch), headless through EGL.

Usage: peer_pyglet.py N FRAMES. Prints one line: pyglet N=... frames=... fps=... ms/frame=...
"""
import random
import sys
import time

import pyglet

pyglet.options["headless"] = True
pyglet.options["vsync"] = False
pyglet.options["debug_gl"] = False

WIDTH, HEIGHT, SIZE = 1280, 720, 32


def main(count, frames):
    window = pyglet.window.Window(WIDTH, HEIGHT, visible=False, vsync=False)
    image = pyglet.image.SolidColorImagePattern((200, 80, 40, 255)).create_image(SIZE, SIZE)
    batch = pyglet.graphics.Batch()
    rng = random.Random(1)
    sprites, speeds = [], []
    for _ in range(count):
        sprites.append(pyglet.sprite.Sprite(image, x=rng.uniform(0, WIDTH - SIZE), y=rng.uniform(0, HEIGHT - SIZE),
                                            batch=batch))
        speeds.append([rng.uniform(-2, 2), rng.uniform(-2, 2)])
    pyglet.gl.glClearColor(30 / 255, 60 / 255, 30 / 255, 1)
    start = time.perf_counter()
    for _ in range(frames):
        window.switch_to()
        window.dispatch_events()
        window.clear()
        for sprite, speed in zip(sprites, speeds):
            x, y = sprite.x + speed[0], sprite.y + speed[1]
            if not 0 <= x <= WIDTH - SIZE:
                speed[0] = -speed[0]
            if not 0 <= y <= HEIGHT - SIZE:
                speed[1] = -speed[1]
            sprite.update(x=x, y=y)
        batch.draw()
        window.flip()
    pyglet.gl.glFinish()
    elapsed = time.perf_counter() - start
    window.close()
    print(f"pyglet N={count} frames={frames} fps={frames / elapsed:.1f} ms/frame={1000 * elapsed / frames:.2f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000, int(sys.argv[2]) if len(sys.argv) > 2 else 120)
