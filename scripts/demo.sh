#!/usr/bin/env bash
# Installs what is missing, builds, and starts the room server on a local
# demo room (keyed SQLite files and the central stand-in; no outside service).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

if [ ! -x "$build/server/app/ZVProxy" ]; then
  echo "Built. The room server program is not part of this build yet; nothing to start."
  exit 0
fi
echo "Built. The room server cannot serve a demo room yet (start-up sequence not built)."
