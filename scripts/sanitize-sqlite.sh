#!/usr/bin/env bash
# Builds the data-layer tests with AddressSanitizer and UBSan, or with
# ThreadSanitizer, and runs the concurrency and crash tests of the keyed
# SQLite class and the standby journal under them (the test peers run
# sanitized too). Reports of every process go to <build>/sanitizer.<pid>.
# The CI build is not sanitized; run this by hand.
#   scripts/sanitize-sqlite.sh [address|thread]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
case "$kind" in
address)
  build=${ZV_ASAN_BUILD:-$root/build-asan}
  flags=(-DZV_SANITIZE=ON)
  ;;
thread)
  build=${ZV_TSAN_BUILD:-$root/build-tsan}
  tsan=-fsanitize=thread
  flags=("-DCMAKE_C_FLAGS=$tsan" "-DCMAKE_CXX_FLAGS=$tsan" "-DCMAKE_EXE_LINKER_FLAGS=$tsan"
         "-DCMAKE_SHARED_LINKER_FLAGS=$tsan" "-DCMAKE_MODULE_LINKER_FLAGS=$tsan")
  ;;
*)
  echo "usage: $0 [address|thread]" >&2
  exit 2
  ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j"${ZV_JOBS:-4}" --target tst_zvdata zvsqlitepeer
export QT_QPA_PLATFORM=offscreen ZV_TEST_SOURCE_DIR="$root" ZV_BUILD_DIR="$build"
rm -f "$build"/sanitizer.*
log="log_path=$build/sanitizer"
# Qt keeps process-wide objects until exit; leaks are not what is checked here.
export ASAN_OPTIONS="detect_leaks=0:$log" UBSAN_OPTIONS="print_stacktrace=1:$log"
export TSAN_OPTIONS="second_deadlock_stack=1:$log"
test=$build/tests/server/data/tst_zvdata
status=0
"$test" -class TstTzvSqlitectrol testZeroByteIsRefusedAtOnce testWriteblobWaitsForLockedFile \
  testKeyChangeWhileTwoThreadsWriteLosesNothing testKeyChangeWhileAnotherProcessWritesLosesNothing \
  testConnectionOpenedBeforeKeyChangeSeesOldFileOrNothing testKilledKeyChangeLeavesNoCopyAfterNextOpen \
  testBusyFileIsWaitedForByOtherProcesses testConcurrentWritersAllSucceed || status=1
"$test" -class TstTzvModelParent journalKeepsOnlyDoneStatementsOfAFailedText \
  journalFileThatCannotBeWrittenFollowsLater journalSettlesWhatADeadProcessLeft \
  journalAgreesWithDatabaseAfterKills nonFiniteNumbersAreStoredAsNull || status=1
if compgen -G "$build/sanitizer.*" >/dev/null; then
  cat "$build"/sanitizer.*
  echo "$kind sanitizer: reports above ($(ls "$build"/sanitizer.* | wc -l) files)."
  exit 1
fi
[ "$status" = 0 ] && echo "$kind sanitizer: keyed SQLite and journal tests clean."
exit "$status"
