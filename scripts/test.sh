#!/usr/bin/env bash
# Set-up, build and the whole test suite: native (ctest) then Python (pytest).
#   scripts/test.sh              normal build
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
dir=$(bash scripts/build.sh "$@")
jobs=${QUARN_JOBS:-$(nproc)}

export QUARN_SOURCE_PATH="$root"
export SDL_VIDEODRIVER=offscreen
if [ "${1:-}" = "--sanitize" ]; then
  # Python itself is not instrumented: preload the runtime, and leave leak checks to native code.
  export QUARN_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Native tests check for leaks; the embedded interpreter's own allocations are suppressed.
  native_asan=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$root/tests/native/lsan.supp:print_suppressions=0"
  python_asan=detect_leaks=0:abort_on_error=1
fi

status=0
ASAN_OPTIONS="${native_asan:-${ASAN_OPTIONS:-}}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1

set +e
ASAN_OPTIONS="${python_asan:-${ASAN_OPTIONS:-}}" PYTHONPATH="$root/$dir" LD_PRELOAD="${QUARN_PRELOAD:-}" \
  /usr/bin/python3 -m pytest -q -n "$jobs" tests/python
rc=$?
set -e
# 5 means no test was collected: a broken suite, not a pass.
[ $rc -eq 0 ] || status=1
exit $status
