#!/usr/bin/env bash
# Load time of psdscan beside ag-psd and @webtoon/psd (npm) on two generated
# documents, layer pixels decoded by all three. The documents are written by
# ag-psd into bench/psdscan/work (never committed).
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
results=$work/results.txt
"$build/bench/psdscan/psdbench" "$runs" "${files[@]}" > "$results"
node --max-old-space-size=8192 "$here/peers.mjs" "$runs" "${files[@]}" >> "$results"

printf '%-34s %10s %10s %10s %14s\n' "file (median ms of $runs)" psdscan ag-psd webtoon "psdscan/faster"
for f in "${files[@]}"; do
  ms() { awk -v p="$1" -v f="$f" '$1 == p && $2 == f { print $3 }' "$results"; }
  p=$(ms psdscan); a=$(ms ag-psd); w=$(ms webtoon)
  ratio=$(awk -v p="$p" -v a="$a" -v w="$w" 'BEGIN { m = a < w ? a : w; printf "%.3f", p / m }')
  printf '%-34s %10s %10s %10s %14s\n' "$(basename "$f")" "$p" "$a" "$w" "$ratio"
done
