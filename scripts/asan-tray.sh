#!/usr/bin/env bash
# Builds the start-up tests with AddressSanitizer and UBSan and runs the
# tray quit (confirmation, exitapp, teardown joining every thread) and the
# failed starts under them. The CI build is not sanitized; run this by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_ASAN_BUILD:-$root/build-asan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=ON >/dev/null
cmake --build "$build" -j"${ZV_JOBS:-4}" --target tst_zvapp ZVProxy
export QT_QPA_PLATFORM=offscreen ZV_TEST_SOURCE_DIR="$root" ZV_BUILD_DIR="$build"
# Qt keeps process-wide objects until exit; leaks are not what is checked here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$build/tests/server/app/tst_zvapp" -class tst_Startup
echo "AddressSanitizer: start-up and tray quit clean."
