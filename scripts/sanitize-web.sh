#!/usr/bin/env bash
# Builds the HTTP engine's tests (server/web and the completion-port
# stand-in in platform) with AddressSanitizer + UBSan and with
# ThreadSanitizer, each in its own build folder, and runs them. The CI
# build is not sanitized; run this by hand after changing the engine.
#   scripts/sanitize-web.sh [asan|tsan]...   (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kinds=("$@")
[ "${#kinds[@]}" -gt 0 ] || kinds=(asan tsan)
export QT_QPA_PLATFORM=offscreen ZV_TEST_SOURCE_DIR="$root"
status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      build=${ZV_ASAN_BUILD:-$root/build-asan}
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=ON >/dev/null
      # Qt keeps process-wide objects until exit; leaks are not what is checked here.
      export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
      ;;
    tsan)
      build=${ZV_TSAN_BUILD:-$root/build-tsan}
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
        -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
      # Qt's own library is not instrumented: its QMutex locking is unseen.
      export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 report_signal_unsafe=0"
      ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
  esac
  cmake --build "$build" -j"${ZV_JOBS:-4}" --target tst_zvweb tst_zvplatform
  export ZV_BUILD_DIR="$build"
  for test in "$build/tests/platform/tst_zvplatform" "$build/tests/server/web/tst_zvweb"; do
    if "$test" > "$build/$(basename "$test").log" 2>&1; then
      echo "$kind: $(basename "$test") passed"
    else
      echo "$kind: $(basename "$test") FAILED (see $build/$(basename "$test").log)"
      status=1
    fi
    grep -c "WARNING: ThreadSanitizer\|ERROR: AddressSanitizer\|runtime error" "$build/$(basename "$test").log" \
      | sed "s/^/$kind: $(basename "$test") sanitizer reports: /"
  done
done
exit $status
