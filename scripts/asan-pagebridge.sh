#!/usr/bin/env bash
# Builds the client tests with AddressSanitizer and UBSan and runs the
# legacy exam bridge (control instances, requirement window, countdown,
# give-up and time-up) and the page services (downloads, printing, tool
# pages, updater) under them. The CI build is not sanitized; run this by
# hand, then remove the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_ASAN_BUILD:-$root/build-asan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=ON >/dev/null
cmake --build "$build" -j"${ZV_JOBS:-3}" --target tst_client
export QT_QPA_PLATFORM=offscreen ZV_TEST_SOURCE_DIR="$root" ZV_BUILD_DIR="$build"
# Qt and QtWebKit keep process-wide objects until exit; leaks are not what
# is checked here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$build/tests/client/tst_client" -class tst_LegacyExam
"$build/tests/client/tst_client" -class tst_PageServices
echo "AddressSanitizer: legacy exam bridge and page services clean."
