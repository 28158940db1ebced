"""Terrain frames with edits, two builds compared in one run.

    python3 bench/heightmap_edits.py --build NAME=FOLDER [--build NAME=FOLDER ...] [--rounds N] [--noop]

Runs each build's heightmap_rebuild in turns, round after round, so that the machine's load falls
alike on each, and prints per build, size and edit kind the median over rounds of the frame and
of its update, with the frame against the frame without an edit. --noop runs under
GALLIUM_NOOP=1, which leaves only the CPU's part of the frame: the update, since the frames are
then not drawn.
"""
import argparse
import collections
import os
import statistics
import subprocess


def run(folder, noop):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    env.setdefault("QUARN_SOURCE_PATH", os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if noop:
        env["GALLIUM_NOOP"] = "1"
    out = subprocess.run([os.path.join(folder, "heightmap_rebuild")], env=env, check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines()[1:]:
        cells, kind, _, frame, _, update = line.split()
        yield (int(cells), kind), float(frame), float(update)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", required=True, help="NAME=FOLDER of a build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--noop", action="store_true")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.build]
    frames = collections.defaultdict(list)
    updates = collections.defaultdict(list)
    for _ in range(args.rounds):
        for name, folder in builds:
            for key, frame, update in run(folder, args.noop):
                frames[name, key].append(frame)
                updates[name, key].append(update)
    print("GALLIUM_NOOP=1" if args.noop else "llvmpipe", f"{args.rounds} rounds, medians in ms")
    print(f"{'build':>8} {'cells':>6} {'kind':>13} {'frame':>9} {'vs none':>8} {'update':>9}")
    for name, _ in builds:
        keys = sorted({k for n, k in frames if n == name}, key=lambda k: (k[0], list(frames).index((name, k))))
        for key in keys:
            frame = statistics.median(frames[name, key])
            none = statistics.median(frames[name, (key[0], "none")])
            update = statistics.median(updates[name, key])
            versus = f"{frame / none - 1:+8.1%}" if not args.noop else f"{'-':>8}"
            print(f"{name:>8} {key[0]:>6} {key[1]:>13} {frame:9.3f} {versus} {update:9.3f}")


if __name__ == "__main__":
    main()
