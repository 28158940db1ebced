"""What the rasteriser allows for the same pixels: N moving 32x32 alpha sprites as one instanced draw,
positions updated by numpy, drawn by moderngl into an offscreen framebuffer (EGL).

Usage: limit_moderngl.py N FRAMES. Prints one line: moderngl-instanced N=... frames=... fps=... ms/frame=...
"""
import sys
import time

import moderngl
import numpy as np

WIDTH, HEIGHT, SIZE = 1280, 720, 32

VERTEX = """#version 330
in vec2 corner;
in vec2 offset;
uniform vec2 screen;
out vec2 uv;
void main() {
    uv = corner;
    gl_Position = vec4((offset + corner * 32.0) / screen * 2.0 - 1.0, 0.0, 1.0);
}
"""
FRAGMENT = """#version 330
in vec2 uv;
uniform sampler2D sprite;
out vec4 colour;
void main() {
    colour = texture(sprite, uv);
    if (colour.a < 0.5) discard;
}
"""


def main(count, frames):
    ctx = moderngl.create_standalone_context(backend="egl", require=330)
    target = ctx.simple_framebuffer((WIDTH, HEIGHT))
    target.use()
    pixels = np.zeros((SIZE, SIZE, 4), np.uint8)
    pixels[:] = (200, 80, 40, 255)
    texture = ctx.texture((SIZE, SIZE), 4, pixels.tobytes())
    texture.use(0)
    program = ctx.program(vertex_shader=VERTEX, fragment_shader=FRAGMENT)
    program["screen"].value = (WIDTH, HEIGHT)
    corners = ctx.buffer(np.array([0, 0, 1, 0, 0, 1, 1, 1], "f4").tobytes())
    rng = np.random.default_rng(1)
    positions = np.column_stack([rng.uniform(0, WIDTH - SIZE, count), rng.uniform(0, HEIGHT - SIZE, count)]).astype("f4")
    speeds = rng.uniform(-2, 2, (count, 2)).astype("f4")
    limit = np.array([WIDTH - SIZE, HEIGHT - SIZE], "f4")
    offsets = ctx.buffer(reserve=count * 8, dynamic=True)
    vao = ctx.vertex_array(program, [(corners, "2f", "corner"), (offsets, "2f/i", "offset")])
    ctx.enable(moderngl.BLEND)
    start = time.perf_counter()
    for _ in range(frames):
        positions += speeds
        bounce = (positions < 0) | (positions > limit)
        speeds[bounce] = -speeds[bounce]
        offsets.write(positions.tobytes())
        target.clear(30 / 255, 60 / 255, 30 / 255)
        vao.render(moderngl.TRIANGLE_STRIP, instances=count)
        ctx.finish()
    elapsed = time.perf_counter() - start
    print(f"moderngl-instanced N={count} frames={frames} fps={frames / elapsed:.1f} ms/frame={1000 * elapsed / frames:.2f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000, int(sys.argv[2]) if len(sys.argv) > 2 else 120)
