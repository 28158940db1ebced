#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them for about a minute and a half:
# the SLP reader from a seed corpus written by the test encoder, image decoding from small files of
# each format SDL_image decodes here (and what it kept, again under valgrind), then the text
# parsers, markdown, and font files seeded with Debian's fonts (whole and cut short).
#   scripts/fuzz.sh [SECONDS]   (default 90, split 3:3:1:1:1 between the five)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
total=${1:-90}
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 \
    -DQUARN_FUZZ=ON -DQUARN_NATIVE_TESTS=OFF >&2
fi
cmake --build "$dir" --target slp_fuzz text_fuzz markdown_fuzz font_fuzz image_fuzz image_replay slp_fuzz_corpus image_fuzz_corpus >&2

seeds="$dir/slp-seeds"
corpus="$dir/slp-corpus"
mkdir -p "$seeds" "$corpus" "$dir/text-corpus" "$dir/markdown-corpus" "$dir/font-corpus" "$dir/artifacts"
"$dir/fuzz/slp_fuzz_corpus" "$seeds"
image_seeds="$dir/image-seeds"
mkdir -p "$image_seeds" "$dir/image-corpus"
"$dir/fuzz/image_fuzz_corpus" "$image_seeds"
# A CFF OpenType font, a TrueType one without Latin glyphs, a TrueType text font, and cut copies.
font_seeds="$dir/font-seeds"
mkdir -p "$font_seeds"
cp /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf /usr/share/fonts/truetype/noto/NotoSansTamilSupplement-Regular.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$font_seeds/"
head -c 4096 /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc > "$font_seeds/cjk-head.ttc"
head -c 60000 /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf > "$font_seeds/cantarell-cut.otf"
head -c 380000 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf > "$font_seeds/dejavu-cut.ttf"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
slp_time=$(( total * 3 / 9 ))
image_time=$(( total * 3 / 9 ))
text_time=$(( total / 9 ))
font_time=$(( total / 9 ))
markdown_time=$(( total - slp_time - image_time - text_time - font_time ))
"$dir/fuzz/slp_fuzz" -max_total_time="$slp_time" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/slp-" "$corpus" "$seeds"
# The header check bounds each picture to 1024 a side here; a decoder that allocates far more
# than its picture shows as the malloc limit. libtiff's warnings on each damaged file are left out.
# A request glibc refuses (a size past the address space) gives the decoder NULL and the game a
# MemoryError, as in a real process: only what is granted is judged, by -malloc_limit_mb.
ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1" "$dir/fuzz/image_fuzz" -max_total_time="$image_time" -max_len=16384 -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=20 \
  -print_final_stats=1 -artifact_prefix="$dir/artifacts/image-" "$dir/image-corpus" "$image_seeds" 2> >(grep -v -e '^TIFF' -e '^SDL_image: ' >&2)
# SDL_image and its libraries are not instrumented: what the fuzzer kept runs again under
# valgrind, which sees a decoder that reads or writes past its own memory or reads bytes never set.
# The decoders' own complaints are left out; valgrind's go to a log of their own.
if ! valgrind -q --error-exitcode=1 --exit-on-first-error=yes --log-file="$dir/image-valgrind.log" \
    "$dir/fuzz/image_replay" "$dir/image-corpus" "$image_seeds" > "$dir/image-replay.log" 2>/dev/null; then
  cat "$dir/image-valgrind.log" >&2
  last=$(tail -n 1 "$dir/image-replay.log")
  cp "$last" "$dir/artifacts/image-valgrind-$(basename "$last")"
  echo "fuzz: valgrind found an error decoding $last (copied to $dir/artifacts/)" >&2
  exit 1
fi
echo "fuzz: valgrind found no error in the $(wc -l < "$dir/image-replay.log") image inputs kept"
"$dir/fuzz/text_fuzz" -max_total_time="$text_time" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/text-" "$dir/text-corpus"
"$dir/fuzz/markdown_fuzz" -max_total_time="$markdown_time" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/markdown-" "$dir/markdown-corpus" fuzz/markdown-seeds
# Debian's fonts are up to 1 MB; most executions end at the check, which is cheap.
"$dir/fuzz/font_fuzz" -max_total_time="$font_time" -max_len=1048576 -rss_limit_mb=2048 -timeout=30 \
  -print_final_stats=1 -artifact_prefix="$dir/artifacts/font-" "$dir/font-corpus" "$font_seeds"
echo "fuzz: no crash in ${total} s"
