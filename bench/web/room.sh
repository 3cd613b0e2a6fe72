# Sourced by the web benchmarks: a work folder removed at exit together with
# the processes listed in pids, a free port on 127.0.0.1, and the room server
# program run on a demo room as on a school machine.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# lay_out_room BUILD PORT: $work/room, a copy of the program folder with a
# demo room served on PORT and no central service (the program starts
# without one); sets room.
lay_out_room() {
  local folder=$1/programs/ZVProxy f
  for f in "$folder/ZVProxy" "$1/tools/demoroom/zvdemoroom" "$folder/data.db"; do
    [ -e "$f" ] || { echo "missing $f: build the tree first" >&2; exit 1; }
  done
  room=$work/room
  mkdir -p "$room"
  cp -a "$folder/." "$room/"
  "$1/tools/demoroom/zvdemoroom" room "$room" "$2" "$folder/data.db" "http://127.0.0.1:9/" \
    > "$work/demoroom.log" 2>&1
}

# start_room [CPUS]: starts ZVProxy in $room (pinned to CPUS when given), its
# output in $work/engine.log; sets engine_pid and lists it in pids. A private
# TMPDIR keeps its single-instance socket apart from other runs.
start_room() {
  local pin=()
  [ -n "${1:-}" ] && pin=(taskset -c "$1")
  mkdir -p "$work/tmp"
  ( cd "$room" && exec env -u ZV_APPDIR TMPDIR="$work/tmp" ZV_LINKPORT="$(free_port)" QT_QPA_PLATFORM=offscreen \
      ZV_ROOM_CONFIRM=1 "${pin[@]}" "$room/ZVProxy" ) > "$work/engine.log" 2>&1 &
  engine_pid=$!
  pids+=("$engine_pid")
}
