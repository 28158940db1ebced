#!/usr/bin/env bash
# Set-up, build the module and run the example game in a window. Without a display it runs under
# Xvfb for a fixed number of frames and writes a screenshot PNG (scripts/headless_example.py).
#   scripts/run.sh [game options]       e.g. --units 500 --seed 3
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
dir=$(bash scripts/build.sh quarnengine)  # the module only: scripts/test.sh builds the tests and benchmarks
export QUARN_SOURCE_PATH="$root"
export PYTHONPATH="$root/$dir${PYTHONPATH:+:$PYTHONPATH}"
# The game runs in the build folder: Dear ImGui keeps its window layout (imgui.ini) in the
# working folder, and the checkout's root is where the tests and other programs start.
cd "$root/$dir"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec /usr/bin/python3 "$root/examples/game.py" "$@"
fi
exec /usr/bin/python3 "$root/scripts/headless_example.py" --screenshot "$root/$dir/example-screenshot.png" "$@"
