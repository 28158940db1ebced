"""N moving 32x32 alpha sprites drawn by pygame (SDL software blits), headless.

Usage: peer_pygame.py N FRAMES. Prints one line: pygame N=... frames=... fps=... ms/frame=...
"""
import os
import random
import sys
import time

os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame

WIDTH, HEIGHT, SIZE = 1280, 720, 32


def main(count, frames):
    pygame.display.init()  # no audio: the mixer only adds noise here
    screen = pygame.display.set_mode((WIDTH, HEIGHT))
    sprite = pygame.Surface((SIZE, SIZE), pygame.SRCALPHA)
    pygame.draw.circle(sprite, (200, 80, 40, 255), (SIZE // 2, SIZE // 2), SIZE // 2 - 2)
    sprite = sprite.convert_alpha()
    rng = random.Random(1)
    # x, y, vx, vy per sprite
    state = [[rng.uniform(0, WIDTH - SIZE), rng.uniform(0, HEIGHT - SIZE), rng.uniform(-2, 2), rng.uniform(-2, 2)]
             for _ in range(count)]
    start = time.perf_counter()
    for _ in range(frames):
        screen.fill((30, 60, 30))
        for s in state:
            s[0] += s[2]
            s[1] += s[3]
            if not 0 <= s[0] <= WIDTH - SIZE:
                s[2] = -s[2]
            if not 0 <= s[1] <= HEIGHT - SIZE:
                s[3] = -s[3]
        screen.blits([(sprite, (s[0], s[1])) for s in state], doreturn=False)
        pygame.display.flip()
    elapsed = time.perf_counter() - start
    pygame.quit()
    print(f"pygame N={count} frames={frames} fps={frames / elapsed:.1f} ms/frame={1000 * elapsed / frames:.2f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000, int(sys.argv[2]) if len(sys.argv) > 2 else 120)
