#!/usr/bin/env bash
# The whole exam room against one room server: 100, 500 and 1000 simulated
# candidates all at once (log in, start, paper, answers, hand-in scored at
# once, score), then 1000 beginning over 30 seconds. Prints, per run, the
# requests per second, p50/p99/max per endpoint, the errors, the time from
# the first login to the last paper, the longest wait for a pool paper and
# the load average before and after (the machine may be shared).
#   bench/exam/run.sh [build folder]
#   env: NOBUILD=1 (takes the build folder as it is: builds nothing into it),
#        COUNTS ("100 500 1000"), METHOD (paper method, 1: the whole paper), ASSESS (0),
#        SPREAD (seconds for the last run, 30; 0 leaves it out),
#        ZV_SYNC_DELAY_MS (ms added to every sync of the server: a slow disk),
#        ZV_PACED_SECONDS (a human pace for that long, 60 in the paced runs),
#        ZV_PACED_TIME_MS (the paced time requests every that many ms, 30000),
#        ZV_PACED_NOWRITE=1 (the paced saves send rule values only, which the
#        server takes without storing: what the requests cost without commits)
#        ZV_TRACE_CALLS=1 (the server's path look-ups counted by strace; with
#        ZV_TRACE_PATHS=<file> each call and its path go to that file instead;
#        then the answer-database opens after the last paper are counted too),
#        RELOADS (k: instead of the exam, each count's room with every candidate
#        logged in and not started is loaded k times by the teacher's start of
#        the running batch, each load timed),
#        BOUND (1: first the floor under a save: one answer commit on SQLite
#        alone, with the same sync delay (one file; 1000 files on 10 threads,
#        kept open as the room server's connection pool keeps them, which is
#        the floor a save compares with, and opened for each commit, which
#        the pool spares a save), and its path look-ups under strace;
#        a POST on its own connection through an I/O thread and a job thread,
#        with and without that commit, at 20 and 100 a second),
#        END ("time batch": instead of all that, the end of an exam for the last
#        of COUNTS (1000 candidates): the time-up of a one-minute exam that all
#        began together (time), the teacher's 结束场次 a minute after the start
#        (batch); each saves to the end, then sends what the page carries and
#        hands in, and the room is checked; bench/exam/zvexambench.cpp),
#        RUNS (rounds of END, 1), PROXIES (ZVProxy program folders, each run in
#        turn in every round: an older build's beside this one's; this build's),
#        ZV_END_ANSWER_MS (the mean pause between a candidate's answers, 3000),
#        ZV_END_PHASE_MS (time: the starts that many ms after a whole second of
#        the room's count, 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${ZV_BUILD:-$root/build}}
counts=${COUNTS:-100 500 1000}
method=${METHOD:-1}
assess=${ASSESS:-0}
spread=${SPREAD:-30}
[ "${NOBUILD:-0}" != 0 ] || cmake --build "$build" --target zvexambench zvcommitbound zvroadbound >/dev/null
bench="$build/bench/exam/zvexambench"
if [ "${BOUND:-1}" != 0 ] && [ "${RELOADS:-0}" = 0 ] && [ -z "${END:-}" ]; then
  echo "the floor: one answer commit on SQLite alone, in the room server's journal mode (bench/exam/zvcommitbound.cpp)"
  preload=()
  [ "${ZV_SYNC_DELAY_MS:-0}" != 0 ] && preload=(env LD_PRELOAD="$build/bench/exam/libzvslowsync.so")
  "${preload[@]}" "$build/bench/exam/zvcommitbound" 2000
  # A room's candidates on the job threads: kept-open connections, as the
  # room server's pool keeps them (the floor of a save), then each file
  # opened for its commit (what the pool spares).
  "${preload[@]}" "$build/bench/exam/zvcommitbound" 28000 1000 10
  "${preload[@]}" "$build/bench/exam/zvcommitbound" 28000 1000 10 reopen
  if command -v strace >/dev/null; then
    calls=$(strace -f -c -q -e trace=stat,lstat,newfstatat,statx,readlink,readlinkat,access,faccessat,faccessat2,open,openat \
      "$build/bench/exam/zvcommitbound" 2000 2>&1 >/dev/null | awk '$NF == "total" { print $4 }')
    echo "path look-ups and opens under strace: ${calls:-?} for 2000 commits (with the file's creation)"
  fi
  for rate in 20 100; do
    "${preload[@]}" "$build/bench/exam/zvroadbound" "$rate" 20 1000
    "${preload[@]}" "$build/bench/exam/zvroadbound" "$rate" 20 1000 commit
  done
  echo
fi
quiet() { grep -vE '这里退出|QStandardPaths|port.bat|ConsoleWindowClass|This plugin' || true; }
if [ -n "${END:-}" ]; then
  status=0
  for round in $(seq "${RUNS:-1}"); do
    for mode in $END; do
      for programs in ${PROXIES:-$build/programs/ZVProxy}; do
        echo "round $round, $mode, $programs"
        began=$(date +%s)
        ZV_END=$mode ZV_PROXY_FOLDER=$programs "$bench" "${counts##* }" "$method" "$assess" 2>&1 | quiet || status=1
        echo "the run took $(($(date +%s) - began)) s"
        echo
      done
    done
  done
  exit $status
fi
if [ "${RELOADS:-0}" != 0 ]; then
  for n in $counts; do
    ZV_RELOADS="$RELOADS" "$bench" "$n" "$method" "$assess" 2>&1 | quiet
    echo
  done
  exit 0
fi
for n in $counts; do
  "$bench" "$n" "$method" "$assess" 2>&1 | quiet
  echo
done
last=${counts##* }
if [ "$spread" != 0 ]; then
  "$bench" "$last" "$method" "$assess" "$spread" 2>&1 | quiet
fi
