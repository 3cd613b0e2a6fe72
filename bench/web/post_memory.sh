#!/usr/bin/env bash
# Peak resident memory of the room server program (ZVProxy on a demo room)
# while it takes large POST bodies at once: COUNT bodies of SIZE_MIB MiB each
# (default eight of 64 MiB) to a student endpoint, sent together by curl on
# 127.0.0.1. Prints the program's resting resident size, its peak during the
# bodies (VmHWM, reset before they start), the limit of pending bodies
# ("[web] pendingbodies", 256 MiB by default) and the replies by status; the
# peak should stay within the resting size plus the limit.
#   bench/web/post_memory.sh [build folder]
#   env: COUNT (default 8), SIZE_MIB (default 64, at most 64: larger bodies get 413)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${ZV_BUILD:-$root/build}}
count=${COUNT:-8}
size_mib=${SIZE_MIB:-64}
limit_mib=256

command -v curl >/dev/null || { echo "missing curl (apt-get install curl)" >&2; exit 1; }

# shellcheck source=bench/web/room.sh
source "$root/bench/web/room.sh"
port=$(free_port)
lay_out_room "$build" "$port"
start_room
server_pid=$engine_pid
for _ in $(seq 1 300); do
  [ "$(curl -s "http://127.0.0.1:$port/checkproxy.ashx" || true)" = "+OK" ] && break
  sleep 0.1
done
[ "$(curl -s "http://127.0.0.1:$port/checkproxy.ashx" || true)" = "+OK" ] \
  || { echo "the program did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

# A form body: the account first (the dispatcher reads from its last
# "usercode="), then one large value.
body=$work/body
printf 'usercode=bench&userpasswd=none&data=' > "$body"
head -c $((size_mib * 1024 * 1024 - $(stat -c %s "$body"))) /dev/zero | tr '\0' 'a' >> "$body"

status_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }
sleep 1 # let start-up work settle
resting=$(status_kib VmRSS)
echo 5 > "/proc/$server_pid/clear_refs" # VmHWM starts again from the resident size

codes=$work/codes
senders=()
for _ in $(seq 1 "$count"); do
  curl -s -o /dev/null -w '%{http_code}\n' -H 'Expect:' -H 'Content-Type: application/x-www-form-urlencoded' \
    --data-binary @"$body" "http://127.0.0.1:$port/student/bench.ashx" >> "$codes" &
  senders+=($!)
done
wait "${senders[@]}" || true
peak=$(status_kib VmHWM)

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "bodies:          $count x $size_mib MiB at once"
echo "replies:         $(sort "$codes" | uniq -c | awk '{ printf "%s%s x %s", sep, $1, $2; sep = ", " }')"
echo "resting RSS:     $(mib "$resting") MiB"
echo "peak RSS:        $(mib "$peak") MiB (+$(mib $((peak - resting))) MiB)"
echo "pending limit:   $limit_mib MiB"
if [ $((peak - resting)) -le $((limit_mib * 1024)) ]; then
  echo "within the limit plus the resting size"
else
  echo "BEYOND the limit plus the resting size"
fi
