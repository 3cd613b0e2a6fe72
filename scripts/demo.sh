#!/usr/bin/env bash
# Installs what is missing, builds, lays out a demo room (a copy of the room
# server's program folder with a room in it) and starts the central stand-in
# and the room server from that folder. Ctrl+C stops both.
#
# Only one room server runs on a machine: a second ZVProxy hands its command
# line to the running one through the single-instance channel and ends. So
# this script refuses to start while a room server runs, and it never
# deletes the room folder of a running demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$root/build}
room=${ZV_DEMO_ROOM:-$build/demo-room}
tmp=${TMPDIR:-/tmp}
channel="$tmp/zazizevovid" # ZVProxy's single-instance channel (a local socket)
marker=.zvdemo-room         # marks a folder this script made

# The process that listens on the single-instance channel, if any.
channel_owner() {
  python3 - "$channel" <<'PY'
import os, sys
path = sys.argv[1]
inodes = set()
try:
    with open("/proc/net/unix") as table:
        next(table)
        for line in table:
            fields = line.split()
            if len(fields) >= 8 and fields[7] == path and fields[5] == "01":
                inodes.add(fields[6])
except OSError:
    pass
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
            if link.startswith("socket:[") and link[8:-1] in inodes:
                print(pid, os.readlink(f"/proc/{pid}/exe"))
                sys.exit(0)
    except OSError:
        pass
PY
}

already_running() { # pid and program of the running room server
  echo "A room server is already running on this machine: $1 (pid $2)." >&2
  echo "A second ZVProxy would hand over to it through its single-instance channel ($channel) and end." >&2
  echo "Stop it first: Ctrl+C in the terminal of its demo, 退出考试代理 in its tray menu, or: kill $2" >&2
  exit 1
}

# One demo per machine: the lock is held until this script ends.
lock="$tmp/zvdemo.lock"
exec 9>>"$lock"
if ! flock -n 9; then
  holder=$(cat "$lock.pid" 2>/dev/null || true)
  already_running "a run of scripts/demo.sh" "${holder:-?}"
fi
echo $$ > "$lock.pid"
owner=$(channel_owner)
if [ -n "$owner" ]; then
  already_running "${owner#* }" "${owner%% *}"
fi

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
folder="$build/programs/ZVProxy"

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

alive() { # running (an ended child that was not waited for yet is not)
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

pids=()
stop() { # ends what this script started; exits with $1
  trap - INT TERM EXIT
  if [ "${#pids[@]}" -gt 0 ]; then
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
      for _ in $(seq 300); do alive "$pid" || break; sleep 0.1; done
      if alive "$pid"; then
        echo "pid $pid did not end within 30 s of SIGTERM; killing it." >&2
        kill -KILL "$pid" 2>/dev/null || true
      fi
      wait "$pid" 2>/dev/null || true
    done
    pids=()
    echo "Stopped."
  fi
  exit "$1"
}
trap 'stop 0' INT TERM
trap 'stop $?' EXIT

# A fresh room: only a folder this script made (or an empty one) is replaced.
if [ -e "$room" ] && [ ! -e "$room/$marker" ] && [ -n "$(ls -A "$room" 2>/dev/null)" ]; then
  echo "$room is not a demo room (no $marker in it); set ZV_DEMO_ROOM to a new or empty folder." >&2
  exit 1
fi
rm -rf "$room"
mkdir -p "$room"
touch "$room/$marker"
cp -a "$folder/." "$room/"

# The central stand-in on any free port; its first line is the port.
"$build/tools/central/zvcentral" 0 --host 127.0.0.1 > "$room/zvcentral.out" 2>&1 9>&- &
pids+=($!)
for _ in $(seq 50); do [ -s "$room/zvcentral.out" ] && break; sleep 0.1; done
central_port=$(head -n1 "$room/zvcentral.out")
[ -n "$central_port" ] || { echo "The central stand-in did not start; see $room/zvcentral.out" >&2; stop 1; }

http_port=$(free_port 8080 8081 8088)
link_port=$(free_port 5555)
accounts=$("$build/tools/demoroom/zvdemoroom" room "$room" "$http_port" "$folder/data.db" \
  "http://127.0.0.1:$central_port/")
# The room's data come as a school's do: the whole-database synchronisation
# from the central stand-in (its school, room, every batch, 重考 included,
# and paper), run by the room server's set-up wizard without a window.
if ! "$build/tools/demoroom/zvdemosync" "$room" > "$room/zvdemosync.out" 2>&1; then
  echo "The synchronisation from the central stand-in failed; see $room/zvdemosync.out" >&2
  tail -n 20 "$room/zvdemosync.out" >&2
  stop 1
fi

[ "$link_port" = 5555 ] || export ZV_LINKPORT="$link_port"
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  export ZV_ROOM_CONFIRM=1 # nobody can answer the confirmation page
fi
# The room server runs from its folder, as on a school machine.
env -u ZV_APPDIR "$room/ZVProxy" > "$room/zvproxy.out" 2>&1 9>&- &
server=$!
pids+=($server)

# Started means: it answers on its port. Until then, say why when it ends.
started=
for _ in $(seq 600); do
  if ! alive "$server"; then
    code=0; wait "$server" || code=$?
    owner=$(channel_owner)
    if [ "$code" = 0 ] && [ -n "$owner" ]; then
      already_running "${owner#* }" "${owner%% *}"
    fi
    echo "The room server ended at its start (exit code $code). Its output, $room/zvproxy.out:" >&2
    tail -n 20 "$room/zvproxy.out" >&2
    stop 1
  fi
  if [ "$(python3 - "$http_port" <<'PY'
import sys, urllib.request
try:
    print(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/networkcheck.ashx", timeout=1).read().decode())
except Exception:
    print("")
PY
)" = "OK+" ]; then
    started=1
    break
  fi
  sleep 0.1
done
if [ -z "$started" ]; then
  echo "The room server runs but does not answer on port $http_port (a message may be waiting on its screen)." >&2
  echo "Its output, $room/zvproxy.out:" >&2
  tail -n 20 "$room/zvproxy.out" >&2
  stop 1
fi

echo "Room server:     http://127.0.0.1:$http_port/login.html (pid $server, folder $room)"
while read -r kind code password name; do
  case "$kind" in
    teacher) echo "Teacher account: $code / $password (the room's account, also the demo school's at the central stand-in)" ;;
    candidate) echo "Candidate:       $code / $password ($name)" ;;
    second) echo "Candidate:       $code / $password ($name, 第二场, once the teacher starts it)" ;;
  esac
done <<< "$accounts"
echo "Client link:     port $link_port; central stand-in: http://127.0.0.1:$central_port/"
# An exam client folder whose configuration names this room server: JQ
# started from it opens the server's login page.
if [ -x "$build/programs/JQ/JQ" ]; then
  client="$room/jq"
  mkdir -p "$client"
  cp -a "$build/programs/JQ/." "$client/"
  sed -i "s#url=\"http://127.0.0.1/\"#url=\"http://127.0.0.1:$http_port/\"#" "$client/config/app.xml"
  # The question export reads its images from the stand-in's object storage.
  sed -i "s#<config #<config objectstoreurl=\"http://127.0.0.1:$central_port/quvoma/\" #" "$client/config/config.xml"
  # The task programs of operation questions, each in its folder beside the
  # client's (where the assessment component looks for them).
  for task in zvip zvie zvwrite; do
    if [ -x "$build/programs/$task/$task" ]; then
      mkdir -p "$room/$task"
      cp -a "$build/programs/$task/." "$room/$task/"
    fi
  done
  echo "Exam client:     $client/JQ (opens the room server's login page)"
fi
echo "Press Ctrl+C to stop."
wait "$server" || true
stop 0
