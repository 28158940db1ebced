#!/usr/bin/env python3
"""The same picture drawn by this engine and by the tools a Python game programmer could pick
instead: N animated 32x32 sprites moving in a 1280x720 frame, headless, for N = 1,000, 10,000 and
50,000. Prints ms per frame of each, and each peer's time as a multiple of the engine's.

    /usr/bin/python3 bench/peers.py [--frames F] [--counts 1000,10000,50000] [--build build] [--noop]
    /usr/bin/python3 bench/peers.py --against OTHER [--repeat R] [--counts ...] [--noop]

Each tool runs in its own process, one after the other. The machine is shared: compare only
figures of the same run.

--noop runs every tool with GALLIUM_NOOP=1: Mesa then draws nothing, and what is left of a frame
is its CPU work (Python's, the tool's and the GL API's), what a machine with a GPU also pays.

--against OTHER compares two builds of the engine alone: runs of this build and of OTHER (a folder
below the repository holding the module, and the shaders/ and res/ it was built with) alternate R
times for each count, and the medians are printed, with this build's as a multiple of OTHER's."""
import argparse
import os
import re
import statistics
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


def run(script, count, frames, build, noop=False, source=None):
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    if source:
        env["QUARN_SOURCE_PATH"] = source
    env.setdefault("QUARN_SOURCE_PATH", ROOT)
    if noop:
        env["GALLIUM_NOOP"] = "1"
    env["PYTHONPATH"] = os.path.join(ROOT, build) + os.pathsep + env.get("PYTHONPATH", "")
    env.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
    try:
        proc = subprocess.run(["/usr/bin/python3", os.path.join(HERE, script), str(count), str(frames)],
                              env=env, capture_output=True, text=True, timeout=900)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    match = LINE.search(proc.stdout)
    if proc.returncode < 0:
        return None, f"crashed (signal {-proc.returncode})"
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
    parser.add_argument("--noop", action="store_true", help="run every tool with GALLIUM_NOOP=1 (CPU work only)")
    parser.add_argument("--against", help="compare the engine of --build with the one of this folder, alternated")
    parser.add_argument("--repeat", type=int, default=5, help="alternated runs of each build with --against")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    if args.against:
        return compare(args, counts)
    results, failures = {}, {}
    for count in counts:
        for label, script in TOOLS:
            ms, text = run(script, count, frames_for(count, args.frames), args.build, args.noop)
            results[count, label] = ms
            if ms is None:
                failures[count, label] = text.split(" ")[0]
            print(f"  {text}" if ms is not None else f"  {label} N={count}: {text}", flush=True)
    print()
    print("ms per frame (in brackets: times the engine's ms per frame)" + (", GALLIUM_NOOP=1" if args.noop else ""))
    print(f"{'N':>7} " + " ".join(f"{label:>16}" for label, _ in TOOLS))
    for count in counts:
        engine = results[count, "quarn"]
        cells = []
        for label, _ in TOOLS:
            ms = results[count, label]
            if ms is None:
                cells.append(f"{failures[count, label]:>16}")
            elif label == "quarn" or not engine:
                cells.append(f"{ms:>16.2f}")
            else:
                cells.append(f"{ms:>8.2f} ({ms / engine:4.2f}x)")
        print(f"{count:>7} " + " ".join(cells))
    return 0 if all(v is not None for v in results.values()) else 1


def compare(args, counts):
    """The engine of two builds, run after run in turn, so both see the same load."""
    other = os.path.join(ROOT, args.against)
    source = other if os.path.isdir(os.path.join(other, "shaders")) else None
    builds = [(args.build, None), (args.against, source)]
    print(f"engine ms per frame, {args.build} and {args.against} alternated {args.repeat} times"
          + (", GALLIUM_NOOP=1" if args.noop else ""))
    failed = False
    for count in counts:
        times = {b: [] for b, _ in builds}
        for _ in range(args.repeat):
            for build, src in builds:
                ms, text = run("peer_quarn.py", count, frames_for(count, args.frames), build, args.noop, src)
                if ms is None:
                    print(f"  {build} N={count}: {text}", flush=True)
                    failed = True
                else:
                    times[build].append(ms)
        mine, theirs = times[args.build], times[args.against]
        if mine and theirs:
            a, b = statistics.median(mine), statistics.median(theirs)
            print(f"{count:>7}  {args.build} {a:8.2f}  {args.against} {b:8.2f}  ratio {a / b:5.3f}  "
                  f"(runs: {' '.join(f'{m:.2f}' for m in mine)} | {' '.join(f'{m:.2f}' for m in theirs)})", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
