#!/usr/bin/env bash
# Composite time of psdscan's compositing facility beside @webtoon/psd (its
# composite image) and ImageMagick (convert FILE -flatten), pixels decoded in
# all, on a 4000 x 4000 document of 5 layers written at run time by ag-psd
# into bench/psdscan/work (never committed). psdscan also runs on one thread
# (the split, memory and difference lines name both runs).
# Usage: composite-bench.sh [RUNS]   (build folder: $ZV_BUILD, default <root>/build)
set -euo pipefail
runs=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ZV_BUILD:-$root/build}
work=$here/work
mkdir -p "$work"

[ -d "$here/node_modules/ag-psd" ] && [ -d "$here/node_modules/@webtoon/psd" ] \
  || (cd "$here" && npm install --no-audit --no-fund)
# A real ImageMagick (a stand-in named convert may come first on the path).
magick=""
for c in magick /usr/bin/convert convert-im6.q16 convert; do
  if command -v "$c" >/dev/null && "$c" -version 2>/dev/null | grep -q '^Version: ImageMagick'; then magick=$c; break; fi
done
if [ -z "$magick" ]; then
  apt-get update -qq && apt-get install -y -qq imagemagick >/dev/null
  magick=/usr/bin/convert
fi
node --max-old-space-size=8192 "$here/make-bench-files.js" "$work"
cmake --build "$build" --target psdcompositebench >/dev/null

file=$work/bench-4000x4000-5layers-modes.psd
results=$work/composite-results.txt
"$build/bench/psdscan/psdcompositebench" "$runs" "$file" > "$results"
"$build/bench/psdscan/psdcompositebench" "$runs" "$file" 1 | sed 's/^psdscan /psdscan-1-thread /' >> "$results"
node --max-old-space-size=8192 "$here/peers-composite.mjs" "$runs" "$file" >> "$results"

# ImageMagick: median wall time of RUNS flattens (after one warm-up).
magick_ms=()
"$magick" "$file" -flatten null:
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$magick" "$file" -flatten null:
  magick_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
done
im=$(printf '%s\n' "${magick_ms[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int(NR / 2) + 1] }')

p=$(awk '$1 == "psdscan" { print $3 }' "$results")
w=$(awk '$1 == "webtoon" { print $3 }' "$results")
printf '%-36s %10s %10s %12s %16s\n' "file (median ms of $runs)" psdscan webtoon imagemagick "psdscan/faster"
ratio=$(awk -v p="$p" -v w="$w" -v i="$im" 'BEGIN { m = w < i ? w : i; printf "%.3f", p / m }')
printf '%-36s %10s %10s %12s %16s\n' "$(basename "$file")" "$p" "$w" "$im" "$ratio"
grep -E '^(psdscan-1-thread|split|memory|difference)' "$results" | sed "s|$work/||"
