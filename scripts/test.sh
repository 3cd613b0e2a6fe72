#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

# The tree builds with Make's generator as well: when the build above used
# another one, a second build with Make lays out the program folders.
if ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$build/CMakeCache.txt"; then
  make_build="$build/make-check"
  cmake -S "$root" -B "$make_build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >/dev/null
  mapfile -t folders < <(cmake --build "$make_build" --target help | grep -o 'zvfolder_[A-Za-z0-9_]*' | sort -u)
  cmake --build "$make_build" -j"$(nproc)" --target "${folders[@]}"
fi

# Services the tests need (a private MariaDB) run only for this test run.
services="$root/scripts/test-services.sh"
if [ -f "$services" ]; then
  bash "$services" start
  trap 'bash "$services" stop' EXIT
  # shellcheck disable=SC1090
  source "$build/test-services.env"
fi

if ! ctest --test-dir "$build" --output-on-failure -j"$(nproc)"; then
  # The failing checks again, last, where a cut log still shows them.
  echo "== failed checks"
  grep -hE -A1 "^(FAIL!|XPASS)|Received a fatal error|Totals:.* [1-9][0-9]* failed" \
    "$build/Testing/Temporary/LastTest.log" | head -60 || true
  exit 1
fi
