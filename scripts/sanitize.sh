#!/usr/bin/env bash
# Builds one test binary with a sanitizer in its own tree and runs it:
#   bash scripts/sanitize.sh address|thread <test target> [test arguments]
# e.g. bash scripts/sanitize.sh thread tst_zvweb -class TestRoomReload
# The CI build is not sanitized; run this by hand where a change touches
# threads or memory. Exit status: the test's (a report fails the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?address or thread}
target=${2:?test target}
shift 2
case "$kind" in
  address) build=${ZV_ASAN_BUILD:-$root/build-asan} ;;
  thread) build=${ZV_TSAN_BUILD:-$root/build-tsan} ;;
  *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE="$kind" >/dev/null
# Tools the build runs (the stand-in's databases) are sanitized too; Qt keeps
# process-wide objects until exit, so leaks are not what is checked here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake --build "$build" -j"${ZV_JOBS:-4}" --target "$target"
binary=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n1)
export QT_QPA_PLATFORM=offscreen ZV_TEST_SOURCE_DIR="$root" ZV_BUILD_DIR="$build"
# Qt's own locks live in the uninstrumented Qt library; the suppressions name
# only Qt internals, never our code.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
"$binary" "$@"
