#!/usr/bin/env bash
# Set-up, build and run the example game in a window. Without a display it runs under Xvfb for a
# fixed number of frames and writes a screenshot PNG (scripts/headless_example.py).
#   scripts/run.sh [game options]       e.g. --units 500 --seed 3
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
dir=$(bash scripts/build.sh quarnengine)  # the module only: tests and benchmarks are built by scripts/test.sh
export QUARN_SOURCE_PATH="$root"
export PYTHONPATH="$root/$dir${PYTHONPATH:+:$PYTHONPATH}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec /usr/bin/python3 examples/game.py "$@"
fi
exec /usr/bin/python3 scripts/headless_example.py --screenshot "$root/$dir/example-screenshot.png" "$@"
