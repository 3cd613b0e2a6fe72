#!/usr/bin/env bash
# The whole-database synchronisation of a big school: the central stand-in
# on a copy of its demo school with 5,000 generated candidates (20 KB photo
# each) and a 200-question paper; curl fetches the two databases first, then
# the benchmark downloads them through the wizard's download and rebuilds
# proxy.db, printing each step's time, the total and the peak memory. Goal:
# at most 3 x curl + 2 s. Prints the load average too (the machine may be
# shared).
#   bench/setup/run.sh [build folder]
#   env: STUDENTS (5000), PHOTOBYTES (20480), QUESTIONS (200),
#        NOBUILD=1 (takes the build folder as it is: builds nothing into it)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${ZV_BUILD:-$root/build}}
[ "${NOBUILD:-0}" != 0 ] || cmake --build "$build" -j3 --target zvsetupbench zvcentral zvschooldb >/dev/null
work=$(mktemp -d)
central_pid=
cleanup() {
  [ -n "$central_pid" ] && kill "$central_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$build/tools/central/demo" "$work/data"
"$build/tools/schooldb/zvschooldb" "$work/data" --students "${STUDENTS:-5000}" \
  --photobytes "${PHOTOBYTES:-20480}" --questions "${QUESTIONS:-200}"
admin=$(ls "$work/data/document/config")
account=$(basename "$(ls "$work/data/document/config/$admin"/*.db)" .db)
"$build/tools/central/zvcentral" 0 --data "$work/data" >"$work/port" &
central_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(head -1 "$work/port")/"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
ls -l "$work/data/document/paper.db" "$work/data/document/config/$admin/$account.db" | awk '{print $5, $9}'
start=$(date +%s.%N)
curl -s -o /dev/null "${base}document/config/$admin/$account.db"
curl -s -o /dev/null "${base}document/paper.db"
end=$(date +%s.%N)
curl_ms=$(echo "($end - $start) * 1000 / 1" | bc)
echo "curl both files  $curl_ms ms"
report=$("$build/bench/setup/zvsetupbench" "$base" "$admin" "$account" 2>&1 | grep -vE '这里退出|QStandardPaths|This plugin' || true)
echo "$report"
total=$(echo "$report" | awk '$1 == "total" { print $2 }')
echo "goal: total at most 3 x curl + 2 s = $((3 * curl_ms + 2000)) ms; total ${total:-?} ms"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
