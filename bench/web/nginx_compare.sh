#!/usr/bin/env bash
# Requests per second and p99 latency of the room server's HTTP engine beside
# nginx, both on 127.0.0.1: one 8 KiB static file and one small dynamic
# reply, keep-alive, with wrk at 16, 128 and 512 connections.
# Each figure is the median of ROUNDS runs, the two servers taking turns, so
# that a busy machine weighs on both alike; errors are summed over the runs.
#   bench/web/nginx_compare.sh [build folder]
#   env: DURATION seconds per run (default 5), ROUNDS (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${ZV_BUILD:-$root/build}}
host_bin=$build/bench/web/zvwebbench
duration=${DURATION:-5}
rounds=${ROUNDS:-3}
threads=4
[ -x "$host_bin" ] || { echo "missing $host_bin: build the tree first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is not installed" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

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

# The same 8 KiB file for both servers.
mkdir -p "$work/engine/zvproxydata" "$work/nginx/html" "$work/nginx/logs"
head -c 8192 /dev/urandom > "$work/engine/zvproxydata/static.bin"
cp "$work/engine/zvproxydata/static.bin" "$work/nginx/html/static.bin"
chmod -R a+rX "$work" # nginx workers run as an unprivileged user when started by root

engine_port=$(free_port)
nginx_port=$(free_port)
while [ "$nginx_port" = "$engine_port" ]; do nginx_port=$(free_port); done

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 65;
  default_type text/html;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/html;
    location = /dynamic { return 200 "+OK/student/studentindex.html"; }
  }
}
CONF

"$host_bin" "$engine_port" "$work/engine" > "$work/engine.log" 2>&1 &
pids+=($!)
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2> "$work/nginx/logs/stderr.log" &
pids+=($!)

wait_port() {
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1/static.bin" && return 0
    sleep 0.1
  done
  echo "server on port $1 did not come up" >&2
  return 1
}
wait_port "$engine_port"
wait_port "$nginx_port"
for port in "$engine_port" "$nginx_port"; do
  [ "$(curl -s "http://127.0.0.1:$port/static.bin" | cmp - "$work/engine/zvproxydata/static.bin" && echo same)" = same ] \
    || { echo "port $port does not serve the file" >&2; cat "$work"/*.log "$work"/nginx/logs/*.log >&2; exit 1; }
done

# One wrk run: prints "rps p99 errors".
measure() {
  local out rps p99 errors non2xx
  # HTTP/1.1 without a Connection header reads as "close" to the engine (it
  # looks for "live"), so both servers are asked for keep-alive explicitly.
  out=$(wrk -t"$threads" -c"$2" -d"${duration}s" --latency -H "Connection: keep-alive" \
    "http://127.0.0.1:$1$3")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Socket errors:/ {gsub(",", ""); print $4+$6+$8+$10}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  echo "${rps:-0} ${p99:-?} $(( ${errors:-0} + ${non2xx:-0} ))"
}

# The median run of a list of "rps p99 errors" lines, with the errors summed.
median() {
  sort -g | awk '{ line[NR] = $0; errors += $3 } END { split(line[int((NR + 1) / 2)], m, " "); print m[1], m[2], errors }'
}

printf '%-10s %6s | %12s %9s %6s | %12s %9s %6s | %6s\n' \
  target conns "engine req/s" "p99" errors "nginx req/s" "p99" errors ratio
for target in /static.bin /dynamic; do
  for conns in 16 128 512; do
    engine_runs=""
    nginx_runs=""
    for _ in $(seq 1 "$rounds"); do
      engine_runs+="$(measure "$engine_port" "$conns" "$target")"$'\n'
      nginx_runs+="$(measure "$nginx_port" "$conns" "$target")"$'\n'
    done
    read -r e_rps e_p99 e_err < <(printf '%s' "$engine_runs" | median)
    read -r n_rps n_p99 n_err < <(printf '%s' "$nginx_runs" | median)
    ratio=$(awk -v a="$e_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-10s %6s | %12s %9s %6s | %12s %9s %6s | %6s\n' \
      "${target#/}" "$conns" "$e_rps" "$e_p99" "$e_err" "$n_rps" "$n_p99" "$n_err" "$ratio"
  done
done
echo "(median of $rounds runs of $duration s, wrk -t$threads, keep-alive; nginx worker_processes auto;" \
     "engine: $(head -1 "$work/engine.log" | sed 's/^listening on [^ ]* with //');" \
     "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"
