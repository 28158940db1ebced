"""The image checks' cost against SDL_image's decode, per file, in two trees alternated.

    python3 bench/image_checks.py --tree NAME=FOLDER [--tree NAME=FOLDER ...] [--rounds N] FILE ...

bench/image_checks.cpp is compiled against each tree's engine/ImageHeader.cpp, XpmCheck.cpp and
CheckedFile.cpp (so an older tree without the benchmark is measured by the same code), then the
builds take turns, round after round, over the files. It prints, per file and tree, the median
check and decode times over all rounds and the check's share of the decode.
"""
import argparse
import collections
import os
import re
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = re.compile(r"^(\S*)\s+(\d+) bytes\s+check\s+([\d.]+) ms\s+decode\s+([\d.]+) ms.*?  (\S+)$")


def build(tree, out):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2", "SDL2_image", "libjpeg"], check=True,
                           capture_output=True, text=True).stdout.split()
    sources = [os.path.join(HERE, "image_checks.cpp")] + [os.path.join(tree, "engine", f) for f in
                                                          ("ImageHeader.cpp", "XpmCheck.cpp", "CheckedFile.cpp")]
    subprocess.run(["g++", "-std=c++17", "-O2", "-o", out, "-I", tree] + sources + flags, check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", action="append", required=True, help="NAME=FOLDER of a source tree")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=5, help="runs a file within a round")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        binaries = {}
        for named in args.tree:
            name, folder = named.split("=", 1)
            binaries[name] = os.path.join(tmp, name)
            build(folder, binaries[name])
        times = collections.defaultdict(lambda: ([], []))
        formats = {}
        for _ in range(args.rounds):
            for name, binary in binaries.items():
                out = subprocess.run([binary, "--runs", str(args.runs)] + args.files, check=True, capture_output=True,
                                     text=True).stdout
                for line in out.splitlines():
                    m = LINE.match(line)
                    if not m:
                        continue
                    fmt, size, check, decode, path = m.groups()
                    formats[path] = (fmt, int(size))
                    times[(name, path)][0].append(float(check))
                    times[(name, path)][1].append(float(decode))
    for path in args.files:
        fmt, size = formats.get(path, ("?", 0))
        print(f"{fmt} {size / 1e6:.2f} MB {path}")
        for name in binaries:
            check, decode = times[(name, path)]
            if not check:
                continue
            c, d = statistics.median(check), statistics.median(decode)
            print(f"  {name:>8}: check {c:8.3f} ms  decode {d:8.3f} ms  check/decode {100 * c / d:5.1f}%")


if __name__ == "__main__":
    main()
