"""Real image files through the engine's image loading, with two builds compared in one run.

    python3 bench/image_bounds.py --build NAME=FOLDER [--build NAME=FOLDER ...] [--rounds N] [FOLDER ...]

Every file under the folders (default /usr/share) whose name ends in an image extension is loaded
as a unit asset image, one after another in a worker process of each build; the builds take turns,
round after round, so that the machine's load falls alike on each. It reports, by format, how many
files each build loaded or refused and the median time of a load, and lists each file that a build
refuses where another loads it. A file that kills a worker is noted and skipped.

    python3 bench/image_bounds.py --reference --list PATHS --build NAME=FOLDER ...

with --list reads the files from PATHS, one a line, in place of the folders; with --reference each
file that a build refuses is also decoded by SDL_image itself (through pygame) and by Pillow, each
in a process of its own, and the counts by format say how many refusals SDL_image misreads: it
fails, crashes, or gives other pixels than Pillow. A refusal where SDL_image gives Pillow's pixels
is listed as a file the engine should load.

    python3 bench/image_bounds.py --peak --build NAME=FOLDER ... FILE ...

loads each file once in a fresh process of each build and reports its outcome, time and the
process's peak memory.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

EXTENSIONS = {"png", "jpg", "jpeg", "gif", "bmp", "tga", "pcx", "xpm", "ppm", "pgm", "pbm", "pnm", "tif", "tiff",
              "webp", "ico", "cur", "lbm", "iff", "qoi", "xv"}


def worker(paths_file, start):
    """Loads the files listed from line `start` on, printing one JSON line each."""
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    import quarnengine as q

    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    with open(paths_file) as f:
        paths = f.read().split("\0")[start:]
    for i, path in enumerate(paths):
        if not path:
            continue
        print(json.dumps({"index": start + i, "start": True}), flush=True)
        began = time.perf_counter()
        try:
            q.UnitAsset(path).load()
            outcome = "loaded"
        except Exception as e:  # noqa: BLE001 - the text is what is reported
            outcome = str(e)
        print(json.dumps({"index": start + i, "seconds": time.perf_counter() - began, "outcome": outcome}), flush=True)
    del window, context


def peak(path):
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    import quarnengine as q

    context = q.Context()
    window = q.Window_(q.iVec2(32, 24))
    began = time.perf_counter()
    try:
        q.UnitAsset(path).load()
        outcome = "loaded"
    except Exception as e:  # noqa: BLE001
        outcome = str(e)
    seconds = time.perf_counter() - began
    print(json.dumps({"seconds": seconds, "outcome": outcome,
                      "peak_mib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
    del window, context


def run_worker(build, paths_file, count):
    """Each file's (seconds, outcome) in one build, restarting past a file that kills the worker."""
    results, start = {}, 0
    env = dict(os.environ, PYTHONPATH=build)
    while start < count:
        proc = subprocess.Popen([sys.executable, __file__, "--worker", paths_file, str(start)], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        last = None
        for line in proc.stdout:
            record = json.loads(line)
            if record.get("start"):
                last = record["index"]
            else:
                results[record["index"]] = (record["seconds"], record["outcome"])
                last = None
        proc.wait()
        if last is None:
            break
        results[last] = (None, f"killed the process ({proc.returncode})")
        start = last + 1
    return results


def reference_one(path):
    """Prints SDL_image's verdict on one file as JSON: its pixels against Pillow's."""
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ["PYGAME_HIDE_SUPPORT_PROMPT"] = "1"
    import pygame
    try:
        surface = pygame.image.load(path)
    except Exception as e:  # noqa: BLE001
        print(json.dumps({"sdl": "fails: " + str(e)}))
        return
    sdl = pygame.image.tostring(surface, "RGBA")
    try:
        from PIL import Image
        with Image.open(path) as image:
            pil = image.convert("RGBA").tobytes()
            size = image.size
    except Exception as e:  # noqa: BLE001
        print(json.dumps({"sdl": f"decodes {surface.get_width()} x {surface.get_height()}; Pillow fails: {e}"}))
        return
    same = size == surface.get_size() and pil == sdl
    print(json.dumps({"sdl": ("same pixels as Pillow" if same else
                              f"decodes {surface.get_width()} x {surface.get_height()}, other pixels than Pillow's "
                              f"{size[0]} x {size[1]}")}))


def reference(path):
    out = subprocess.run([sys.executable, __file__, "--reference-one", path], capture_output=True, text=True, timeout=120)
    if out.returncode != 0 or not out.stdout.strip():
        return f"SDL_image crashes ({out.returncode})"
    return json.loads(out.stdout.strip().splitlines()[-1])["sdl"]


def format_of(path):
    return os.path.splitext(path)[1][1:].lower()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", required=True, help="NAME=FOLDER of quarnengine")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--peak", action="store_true")
    parser.add_argument("--reference", action="store_true", help="decode each refused file with SDL_image itself")
    parser.add_argument("--list", help="a file of paths, one a line, in place of the folders")
    parser.add_argument("where", nargs="*", default=["/usr/share"])
    args = parser.parse_args()
    builds = dict(b.split("=", 1) for b in args.build)
    if args.peak:
        for path in args.where:
            for name, folder in builds.items():
                out = subprocess.run([sys.executable, __file__, "--peak-one", path], env=dict(os.environ, PYTHONPATH=folder),
                                     capture_output=True, text=True)
                record = json.loads(out.stdout.strip().splitlines()[-1]) if out.returncode == 0 else {
                    "outcome": f"killed ({out.returncode})", "seconds": None, "peak_mib": None}
                print(f"{os.path.basename(path)} [{name}]: {record['peak_mib']} MiB peak, {record['seconds']} s: "
                      f"{record['outcome'][:160]}")
        return
    paths = []
    if args.list:
        with open(args.list) as f:
            paths = [p for p in f.read().splitlines() if p and format_of(p) in EXTENSIONS and os.path.isfile(p)]
    for where in ([] if args.list else args.where):
        for root, _, files in os.walk(where):
            paths += [os.path.join(root, f) for f in files
                      if format_of(f) in EXTENSIONS and os.path.isfile(os.path.join(root, f))]
    paths.sort()
    paths_file = f"/tmp/image_bounds_paths.{os.getpid()}"
    with open(paths_file, "w") as f:
        f.write("\0".join(paths))
    times = {name: {} for name in builds}
    outcomes = {name: {} for name in builds}
    for _ in range(args.rounds):
        for name, folder in builds.items():
            for index, (seconds, outcome) in run_worker(folder, paths_file, len(paths)).items():
                times[name].setdefault(index, []).append(seconds)
                outcomes[name][index] = outcome
    os.unlink(paths_file)
    print(f"{len(paths)} files")
    for fmt in sorted({format_of(p) for p in paths}):
        indices = [i for i, p in enumerate(paths) if format_of(p) == fmt]
        line = f"{fmt:5} {len(indices):6} files"
        for name in builds:
            loaded = sum(outcomes[name].get(i) == "loaded" for i in indices)
            medians = [statistics.median(times[name][i]) for i in indices if None not in times[name].get(i, [None])]
            line += (f" | {name}: {loaded} loaded, {len(indices) - loaded} not, median "
                     f"{statistics.median(medians) * 1000 if medians else 0:.3f} ms")
        print(line)
    for name in builds:
        every = [statistics.median(t) for t in times[name].values() if None not in t]
        print(f"{name}: median load {statistics.median(every) * 1000:.3f} ms over {len(every)} files")
    if args.reference:
        verdicts = {}
        for i, p in enumerate(paths):
            if any(outcomes[name].get(i) != "loaded" for name in builds):
                verdicts[i] = reference(p)
        for fmt in sorted({format_of(p) for p in paths}):
            indices = [i for i, p in enumerate(paths) if format_of(p) == fmt]
            for name in builds:
                refused = [i for i in indices if outcomes[name].get(i) != "loaded"]
                whole = [i for i in refused if verdicts[i] == "same pixels as Pillow"]
                print(f"{fmt:5} {name}: {len(indices)} files, {len(indices) - len(refused)} loaded, {len(refused)} refused, "
                      f"of which SDL_image misreads {len(refused) - len(whole)} and reads {len(whole)} as Pillow does")
        for name in builds:
            for i, verdict in sorted(verdicts.items()):
                if outcomes[name].get(i) != "loaded":
                    print(f"{name} refuses {paths[i]}: {outcomes[name][i][:160]!r}; SDL_image: {verdict}")
    first = next(iter(builds))
    for name in builds:
        for i, p in enumerate(paths):
            if outcomes[name].get(i) != "loaded" and outcomes[first].get(i) != outcomes[name].get(i):
                print(f"{name} differs from {first} on {p}: {outcomes[first].get(i)[:100]!r} -> "
                      f"{outcomes[name].get(i)[:200]!r}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--worker"]:
        worker(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1:2] == ["--reference-one"]:
        reference_one(sys.argv[2])
    elif sys.argv[1:2] == ["--peak-one"]:
        peak(sys.argv[2])
    else:
        main()
