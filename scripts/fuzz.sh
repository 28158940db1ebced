#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them for about a minute:
# the SLP reader from a seed corpus written by the test encoder, then the text parsers, then markdown.
#   scripts/fuzz.sh [SECONDS]   (default 60, split 4:1:1 between the three)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
total=${1:-60}
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 \
    -DQUARN_FUZZ=ON -DQUARN_NATIVE_TESTS=OFF >&2
fi
cmake --build "$dir" --target slp_fuzz text_fuzz markdown_fuzz slp_fuzz_corpus >&2

seeds="$dir/slp-seeds"
corpus="$dir/slp-corpus"
mkdir -p "$seeds" "$corpus" "$dir/text-corpus" "$dir/markdown-corpus" "$dir/artifacts"
"$dir/fuzz/slp_fuzz_corpus" "$seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
slp_time=$(( total * 4 / 6 ))
text_time=$(( total / 6 ))
markdown_time=$(( total - slp_time - text_time ))
"$dir/fuzz/slp_fuzz" -max_total_time="$slp_time" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/slp-" "$corpus" "$seeds"
"$dir/fuzz/text_fuzz" -max_total_time="$text_time" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/text-" "$dir/text-corpus"
"$dir/fuzz/markdown_fuzz" -max_total_time="$markdown_time" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/markdown-" "$dir/markdown-corpus" fuzz/markdown-seeds
echo "fuzz: no crash in ${total} s"
