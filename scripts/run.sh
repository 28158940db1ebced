#!/usr/bin/env bash
# Set-up, build and run the example game.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
dir=$(bash scripts/build.sh)
export QUARN_SOURCE_PATH="$root"
# No display: render offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
PYTHONPATH="$root/$dir" exec /usr/bin/python3 examples/demo.py "$@"
