#!/usr/bin/env python3
"""The same picture drawn by this engine and by the tools a Python game programmer could pick
instead: N animated 32x32 sprites moving in a 1280x720 frame, headless, for N = 1,000, 10,000 and
50,000. Prints ms per frame of each, and each peer's time as a multiple of the engine's.

    /usr/bin/python3 bench/peers.py [--frames F] [--counts 1000,10000,50000] [--build build]

Each tool runs in its own process, one after the other. The machine is shared: compare only
figures of the same run."""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOLS = [  # (label, script)
    ("quarn", "peer_quarn.py"),
    ("moderngl", "limit_moderngl.py"),
    ("pygame", "peer_pygame.py"),
    ("pyglet", "peer_pyglet.py"),
]
LINE = re.compile(r"ms/frame=([0-9.]+)")


def frames_for(count, frames):
    """Fewer frames for larger counts keep the slow peers' runs short."""
    if frames:
        return frames
    return 120 if count <= 1000 else 60 if count <= 10000 else 20


def run(script, count, frames, build):
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("QUARN_SOURCE_PATH", ROOT)
    env["PYTHONPATH"] = os.path.join(ROOT, build) + os.pathsep + env.get("PYTHONPATH", "")
    env.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
    try:
        proc = subprocess.run(["/usr/bin/python3", os.path.join(HERE, script), str(count), str(frames)],
                              env=env, capture_output=True, text=True, timeout=900)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    match = LINE.search(proc.stdout)
    if proc.returncode != 0 or not match:
        # SDL's log lines come last; the Python error is the line before them.
        lines = [l for l in proc.stderr.strip().splitlines() if not l.startswith("INFO:")]
        last = (lines or ["no output"])[-1]
        return None, f"failed ({last})"
    return float(match.group(1)), proc.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=int, default=0, help="frames per run (default: by count)")
    parser.add_argument("--counts", default="1000,10000,50000")
    parser.add_argument("--build", default="build", help="build folder holding the quarnengine module")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    results = {}
    for count in counts:
        for label, script in TOOLS:
            ms, text = run(script, count, frames_for(count, args.frames), args.build)
            results[count, label] = ms
            print(f"  {text}" if ms is not None else f"  {label} N={count}: {text}", flush=True)
    print()
    print("ms per frame (in brackets: times the engine's ms per frame)")
    print(f"{'N':>7} " + " ".join(f"{label:>16}" for label, _ in TOOLS))
    for count in counts:
        engine = results[count, "quarn"]
        cells = []
        for label, _ in TOOLS:
            ms = results[count, label]
            if ms is None:
                cells.append(f"{'-':>16}")
            elif label == "quarn" or not engine:
                cells.append(f"{ms:>16.2f}")
            else:
                cells.append(f"{ms:>8.2f} ({ms / engine:4.2f}x)")
        print(f"{count:>7} " + " ".join(cells))
    return 0 if all(v is not None for v in results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
