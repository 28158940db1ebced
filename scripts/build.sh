#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize). Prints the build folder.
#   scripts/build.sh [--sanitize] [TARGET...]   no target: everything (module, native tests, benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
args=()
targets=()
for arg in "$@"; do
  if [ "$arg" = "--sanitize" ]; then
    dir=build-asan
    args+=(-DQUARN_SANITIZE=ON)
  else
    targets+=(--target "$arg")
  fi
done
# ccache, keyed on paths below the checkout, so clones and worktrees share compiled objects. Each
# target's precompiled header is written just before the files that read it, and ccache hashes its
# contents: without the sloppiness it would take the fresh header for one still being written.
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 "${args[@]}" >&2
fi
cmake --build "$dir" -j "${QUARN_JOBS:-$(nproc)}" ${targets[@]+"${targets[@]}"} >&2
echo "$dir"
