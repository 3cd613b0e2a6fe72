#!/usr/bin/env bash
# Installs what is missing, builds, writes a demo room and starts the central
# stand-in and the room server on it. Ctrl+C stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

room=${ZV_DEMO_ROOM:-$build/demo-room}
free_port() { # the first of the given ports that nobody listens on, else any free one
  python3 - "$@" <<'PY'
import socket, sys
for p in [int(a) for a in sys.argv[1:]] + [0]:
    s = socket.socket()
    try:
        s.bind(("0.0.0.0", p)); print(s.getsockname()[1]); break
    except OSError:
        pass
    finally:
        s.close()
PY
}

pids=()
stop() {
  trap - INT TERM EXIT
  [ "${#pids[@]}" -gt 0 ] || exit 0
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  echo "Stopped."
  exit 0
}
trap stop INT TERM EXIT

# The central stand-in on any free port; its first line is the port.
"$build/tools/central/zvcentral" 0 --host 127.0.0.1 > "$build/zvcentral.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$build/zvcentral.out" ] && break; sleep 0.1; done
central_port=$(head -n1 "$build/zvcentral.out")

http_port=$(free_port 8080 8081 8088)
link_port=$(free_port 5555)
rm -rf "$room"
mkdir -p "$room"
"$build/tools/demoroom/zvdemoroom" room "$room" "$http_port" "$build/server/app/data.db" \
  "http://127.0.0.1:$central_port/"
cp -r "$build/server/app/zvproxydata/." "$room/zvproxydata/"

export ZV_APPDIR="$room"
[ "$link_port" = 5555 ] || export ZV_LINKPORT="$link_port"
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  export ZV_ROOM_CONFIRM=1 # nobody can answer the confirmation page
fi
"$build/server/app/ZVProxy" &
pids+=($!)

echo "Room server:     http://127.0.0.1:$http_port/login.html"
echo "Demo login:      demo01 / 123456 (also demo02, demo03)"
echo "Proctor login:   demo / 123456"
echo "Client link:     port $link_port; central stand-in: http://127.0.0.1:$central_port/"
echo "Press Ctrl+C to stop."
wait "${pids[1]}"
