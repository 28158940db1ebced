"""Number conversions at the Python boundary: heights from numpy arrays and lists, and per-call
numbers, for one or more builds, alternated round by round so that each build meets the same load.

    QUARN_SOURCE_PATH=. SDL_VIDEODRIVER=offscreen GALLIUM_NOOP=1 python3 bench/conversion_bench.py [ROUNDS] BUILD...

Each BUILD is a build folder holding the module. Prints, per case and build, the best time over the
rounds (each round's figure is itself the best of several repeats). "convert" cases hand setHeights
one value more than the terrain has, so that only the conversion runs before its IndexError."""
import os
import subprocess
import sys
import time

CASES = ["convert float32", "convert int32", "convert float64", "convert float32 strided", "convert Python ints",
         "convert Python floats", "setHeights 513x513 float32", "per item __float__ MRO 2",
         "per item __float__ MRO 12", "per item __float__ MRO 42", "Vec2(float32, float32)", "unit.speed = 4",
         "iVec2(int, int)"]
UNITS = {"per item": "ns", "Vec2": "ns", "unit.speed": "ns", "iVec2": "ns"}


def best(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def measure():
    """Runs in the child: prints one line per case, its figure in ms or ns."""
    import numpy as np

    import quarnengine as q

    context = q.Context()
    window = q.Window_(q.iVec2(64, 48))
    big = window.create(q.Heightmap, q.iVec2(1024, 1024))
    small = window.create(q.Heightmap, q.iVec2(512, 512))
    n = 1025 * 1025 + 1

    def refused(values):
        def call():
            try:
                big.setHeights(values)
            except (ValueError, IndexError):
                pass
        return call

    def floats_of_depth(depth):
        base = type("Number", (), {"__float__": lambda self: 1.5})
        for i in range(depth - 2):
            base = type(f"Number{i}", (base,), {})
        return [base() for _ in range(100_000)]

    units = window.create(q.UnitManager, small)
    unit = units.create(q.Unit, q.UnitAsset(q.Color("#c83228"), q.iVec2(4, 4)), q.Vec2(1, 1))
    f32 = np.float32(1.5)
    calls = 200_000

    def per_call(call):
        return best(call, 5) / calls * 1e9

    figures = {
        "convert float32": best(refused(np.arange(n, dtype=np.float32)), 7) * 1e3,
        "convert int32": best(refused(np.arange(n, dtype=np.int32)), 7) * 1e3,
        "convert float64": best(refused(np.arange(n, dtype=np.float64)), 7) * 1e3,
        "convert float32 strided": best(refused(np.arange(2 * n, dtype=np.float32)[::2]), 7) * 1e3,
        "convert Python ints": best(refused(list(range(n))), 7) * 1e3,
        "convert Python floats": best(refused([float(i) for i in range(n)]), 7) * 1e3,
        "setHeights 513x513 float32": best(lambda: small.setHeights(np.ones(513 * 513, dtype=np.float32)), 15) * 1e3,
    }
    for depth in (2, 12, 42):
        values = floats_of_depth(depth)
        figures[f"per item __float__ MRO {depth}"] = best(refused(values), 7) / len(values) * 1e9

    def vec2():
        for _ in range(calls):
            q.Vec2(f32, f32)

    def speed():
        for _ in range(calls):
            unit.speed = 4

    def ivec2():
        for _ in range(calls):
            q.iVec2(3, 4)

    figures["Vec2(float32, float32)"] = per_call(vec2)
    figures["unit.speed = 4"] = per_call(speed)
    figures["iVec2(int, int)"] = per_call(ivec2)
    for case in CASES:
        print(f"{case}\t{figures[case]:.4f}")


def unit_of(case):
    return next((u for prefix, u in UNITS.items() if case.startswith(prefix)), "ms")


def main():
    args = sys.argv[1:]
    rounds = int(args.pop(0)) if args and args[0].isdigit() else 5
    builds = [os.path.abspath(b) for b in args] or [os.path.abspath("build")]
    results = {b: {c: [] for c in CASES} for b in builds}
    for r in range(rounds):
        for build in builds:
            env = dict(os.environ, PYTHONPATH=build)
            out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child"], env=env, check=True,
                                 capture_output=True, text=True).stdout
            for line in out.splitlines():
                case, figure = line.split("\t")
                results[build][case].append(float(figure))
        print(f"round {r + 1} of {rounds} done", file=sys.stderr)
    width = max(len(c) for c in CASES)
    print(f"{'case':{width}}  " + "  ".join(f"{os.path.basename(os.path.dirname(b)) or b:>16}" for b in builds)
          + ("  ratio to the first" if len(builds) > 1 else ""))
    for case in CASES:
        figures = [min(results[b][case]) for b in builds]
        ratios = "  ".join(f"{f / figures[0]:.2f}x" for f in figures[1:])
        print(f"{case:{width}}  " + "  ".join(f"{f:13.2f} {unit_of(case):2}" for f in figures) + f"  {ratios}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--child"]:
        measure()
    else:
        main()
