#!/usr/bin/env bash
# Fuzzes psdscan with libFuzzer for a while (seconds, default 600), under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   load       every input loaded (memory and file) and every getter asked
#   composite  every input that loads also composited (blend routines,
#              adjustments, effects), canvases of every declared size, under
#              a 1 GB memory limit (the compositor keeps to the load's budget)
# Builds its own clang binary outside the main build; seeds from the test
# fixtures and crashers. Findings land in bench/psdscan/work/<target>-artifacts
# (the load target: work/artifacts): fix the fault, then keep the file in
# tests/data/psdscan/crashers under a name that says what it tests.
# Usage: psdscan-fuzz.sh [load|composite] [SECONDS]
set -euo pipefail
target=${1:-load}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench/psdscan
work=$bench/work
case "$target" in
load) corpus=$work/corpus artifacts=$work/artifacts limit=2048 ;;
composite) corpus=$work/composite-corpus artifacts=$work/composite-artifacts limit=1024 ;;
*) echo "usage: $0 [load|composite] [SECONDS]" >&2; exit 2 ;;
esac
binary=$work/psdfuzz-$target
mkdir -p "$corpus" "$artifacts"

clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/psdscan" $(pkg-config --cflags libart-2.0) \
  "$root"/psdscan/*.cpp "$bench/fuzz_$target.cpp" \
  -ljpeg -lz $(pkg-config --libs libart-2.0) -lpthread -o "$binary"

cp -n "$root"/tests/data/psdscan/*.psd "$root"/tests/data/psdscan/crashers/*.psd \
  "$root"/tests/data/psdscan/current/*.psd "$corpus/" 2>/dev/null || true
if [ "$target" = composite ]; then
  # Seeds above 1 M pixels: the fixtures with only the header's canvas size
  # edited.
  for f in "$root"/tests/data/psdscan/*.psd; do
    for side in 1100 8000 30000; do
      python3 - "$f" "$corpus/$(basename "$f" .psd)-at-$side.psd" "$side" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[14:22] = struct.pack('>II', int(sys.argv[3]), int(sys.argv[3]))
open(sys.argv[2], 'wb').write(b)
PY
    done
  done
fi

before=$(ls "$artifacts" | wc -l)
set +e
"$binary" "$corpus" -dict="$bench/psd.dict" -max_total_time="$seconds" \
  -max_len=65536 -rss_limit_mb="$limit" -malloc_limit_mb="$limit" -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" 2>&1 | tee "$work/fuzz-$target.log" \
  | grep --line-buffered -E '^#[0-9]+[[:space:]]+(pulse|DONE)|ERROR|SUMMARY|stat::'
status=${PIPESTATUS[0]}
set -e
after=$(ls "$artifacts" | wc -l)
echo "psdscan $target fuzz: ${seconds}s, exit $status, $((after - before)) new finding(s) in $artifacts"
exit "$status"
