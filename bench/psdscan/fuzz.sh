#!/usr/bin/env bash
# Fuzzes the psdscan load with libFuzzer for a while (seconds, default 600).
# Builds its own clang binary outside the main build; seeds from the test
# fixtures and crashers. Findings land in bench/psdscan/work/artifacts: fix the
# fault, then keep the file in tests/data/psdscan/crashers under a name that
# says what it tests.
set -euo pipefail
seconds=${1:-600}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$here/work
mkdir -p "$work/corpus" "$work/artifacts"

clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/psdscan" "$root"/psdscan/*.cpp "$here/fuzz_load.cpp" \
  -ljpeg -lz -o "$work/psdfuzz"

cp -n "$root"/tests/data/psdscan/*.psd "$root"/tests/data/psdscan/crashers/*.psd \
  "$root"/tests/data/psdscan/current/*.psd "$work/corpus/" 2>/dev/null || true

before=$(ls "$work/artifacts" | wc -l)
set +e
"$work/psdfuzz" "$work/corpus" -dict="$here/psd.dict" -max_total_time="$seconds" \
  -max_len=65536 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" 2>&1 | tee "$work/fuzz.log" | grep --line-buffered -E '^#[0-9]+[[:space:]]+(pulse|DONE)|ERROR|SUMMARY|stat::'
status=${PIPESTATUS[0]}
set -e
after=$(ls "$work/artifacts" | wc -l)
echo "psdscan fuzz: ${seconds}s, exit $status, $((after - before)) new finding(s) in $work/artifacts"
exit "$status"
