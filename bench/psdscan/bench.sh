#!/usr/bin/env bash
# Load time of psdscan beside ag-psd and @webtoon/psd (npm), layer pixels
# decoded by all three, on two large generated documents and on a corpus of
# 160 small and mid-sized ones (one pass loads each once), psdscan on its
# default threads and on one. The documents are written by ag-psd into
# bench/psdscan/work (never committed).
# Usage: bench.sh [RUNS]   (build folder: $ZV_BUILD, default <root>/build)
set -euo pipefail
runs=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ZV_BUILD:-$root/build}
work=$here/work
mkdir -p "$work"

[ -d "$here/node_modules/ag-psd" ] && [ -d "$here/node_modules/@webtoon/psd" ] \
  || (cd "$here" && npm install --no-audit --no-fund)
node --max-old-space-size=8192 "$here/make-bench-files.js" "$work"
cmake --build "$build" --target psdbench >/dev/null

files=("$work/bench-4000x4000-5layers.psd" "$work/bench-2000x2000-100layers.psd")
corpus=("$work"/small-docs/*.psd)
small="small-corpus-${#corpus[@]}-docs"
results=$work/results.txt
bench=$build/bench/psdscan/psdbench
{
  "$bench" "$runs" "${files[@]}"
  "$bench" -p "$small" "$runs" "${corpus[@]}"
  "$bench" -t 1 "$runs" "${files[@]}" | sed 's/^psdscan /psdscan-1 /'
  "$bench" -t 1 -p "$small" "$runs" "${corpus[@]}" | sed 's/^psdscan /psdscan-1 /'
  node --max-old-space-size=8192 "$here/peers.mjs" "$runs" "${files[@]}"
  node --max-old-space-size=8192 "$here/peers.mjs" --pass "$small" "$runs" "${corpus[@]}"
} > "$results"

printf '%-34s %9s %9s %9s %9s %9s %9s\n' "median ms of $runs" psdscan 1-thread ag-psd webtoon "/ag-psd" "/1-thread"
for f in "${files[@]}" "$small"; do
  ms() { awk -v p="$1" -v f="$f" '$1 == p && $2 == f { print $3 }' "$results"; }
  p=$(ms psdscan); p1=$(ms psdscan-1); a=$(ms ag-psd); w=$(ms webtoon)
  printf '%-34s %9s %9s %9s %9s %9s %9s\n' "$(basename "$f")" "$p" "$p1" "$a" "$w" \
    "$(awk -v p="$p" -v a="$a" 'BEGIN { printf "%.3f", p / a }')" \
    "$(awk -v p="$p" -v q="$p1" 'BEGIN { printf "%.2f", p / q }')"
done
