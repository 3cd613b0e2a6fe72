#!/usr/bin/env bash
# Requests per second, p99 latency and CPU time per request of the room
# server program (ZVProxy on a demo room) beside nginx on 127.0.0.1: one
# 8 KiB static file and one small dynamic reply (/checkproxy.ashx, answered
# by the dispatcher), with keep-alive and with a connection per request, at
# 16, 128 and 512 connections.
# Both servers are pinned to the same processors (SERVER_CPUS), wrk to the
# others (CLIENT_CPUS). Each figure is the median of ROUNDS runs, the two
# servers taking turns, so that a busy machine weighs on both alike; errors
# are summed over the runs. CPU per request is the server's user + system
# time from /proc over the run, divided by the requests wrk counted.
#   bench/web/nginx_compare.sh [build folder]
#   env: DURATION seconds per run (default 5), ROUNDS (default 3),
#        SERVER_CPUS (default 0-3), CLIENT_CPUS (default 4-7),
#        MODES ("keep close"), TARGETS ("static dynamic"), CONNS ("16 128 512"),
#        SERVER=harness measures the engine with a trivial handler instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${ZV_BUILD:-$root/build}}
duration=${DURATION:-5}
rounds=${ROUNDS:-3}
server_cpus=${SERVER_CPUS:-0-3}
client_cpus=${CLIENT_CPUS:-4-7}
modes=${MODES:-keep close}
targets=${TARGETS:-static dynamic}
conn_list=${CONNS:-16 128 512}
server_kind=${SERVER:-program}
threads=4

# wrk and nginx come from Debian packages.
missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v nginx >/dev/null || missing+=(nginx-light)
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# shellcheck source=bench/web/room.sh
source "$root/bench/web/room.sh"

engine_port=$(free_port)
nginx_port=$(free_port)
while [ "$nginx_port" = "$engine_port" ]; do nginx_port=$(free_port); done

mkdir -p "$work/nginx/html" "$work/nginx/logs"
head -c 8192 /dev/urandom > "$work/nginx/html/static.bin"

# The server under test.
if [ "$server_kind" = harness ]; then
  host_bin=$build/bench/web/zvwebbench
  [ -x "$host_bin" ] || { echo "missing $host_bin: build the tree first" >&2; exit 1; }
  mkdir -p "$work/engine/zvproxydata"
  cp "$work/nginx/html/static.bin" "$work/engine/zvproxydata/static.bin"
  taskset -c "$server_cpus" "$host_bin" "$engine_port" "$work/engine" > "$work/engine.log" 2>&1 &
  engine_pid=$!
  pids+=("$engine_pid")
  dynamic_target=/dynamic
else
  lay_out_room "$build" "$engine_port"
  cp "$work/nginx/html/static.bin" "$room/zvproxydata/static.bin"
  start_room "$server_cpus"
  dynamic_target=/checkproxy.ashx
fi

server_count=$(taskset -c "$server_cpus" nproc)
chmod -R a+rX "$work" # nginx workers run as an unprivileged user when started by root
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $server_count;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 8192; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 65;
  default_type text/html;
  server {
    listen 127.0.0.1:$nginx_port backlog=4096;
    root $work/nginx/html;
    location = /dynamic { return 200 "+OK"; }
  }
}
CONF
taskset -c "$server_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' \
  2> "$work/nginx/logs/stderr.log" &
nginx_pid=$!
pids+=("$nginx_pid")

wait_port() {
  for _ in $(seq 1 300); do
    curl -s -o /dev/null "http://127.0.0.1:$1/static.bin" && return 0
    sleep 0.1
  done
  echo "server on port $1 did not come up" >&2
  cat "$work"/*.log >&2 || true
  return 1
}
wait_port "$engine_port"
wait_port "$nginx_port"
for port in "$engine_port" "$nginx_port"; do
  curl -s "http://127.0.0.1:$port/static.bin" | cmp -s - "$work/nginx/html/static.bin" \
    || { echo "port $port does not serve the file" >&2; cat "$work"/*.log "$work"/nginx/logs/*.log >&2; exit 1; }
done
[ "$(curl -s "http://127.0.0.1:$engine_port$dynamic_target")" = "+OK" ] \
  || [ "$server_kind" = harness ] || { echo "the program does not answer $dynamic_target" >&2; exit 1; }

# User + system clock ticks of a process and its children processes (nginx
# workers); threads are counted in their process.
cpu_ticks() {
  local total=0 pid
  for pid in "$1" $(pgrep -P "$1" || true); do
    [ -r "/proc/$pid/stat" ] || continue
    total=$(( total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat") ))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)

# One wrk run: prints "rps p99 errors cpu-us-per-request".
measure() {
  local port=$1 pid=$2 conns=$3 target=$4 mode=$5 out rps p99 errors non2xx requests before after
  local header="Connection: keep-alive"
  [ "$mode" = close ] && header="Connection: close"
  before=$(cpu_ticks "$pid")
  out=$(taskset -c "$client_cpus" wrk -t"$threads" -c"$conns" -d"${duration}s" --latency \
    -H "$header" "http://127.0.0.1:$port$target")
  after=$(cpu_ticks "$pid")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  errors=$(awk '/Socket errors:/ {gsub(",", ""); print $4+$6+$8+$10}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  awk -v r="${rps:-0}" -v p="${p99:-?}" -v e="$(( ${errors:-0} + ${non2xx:-0} ))" \
      -v t="$(( after - before ))" -v n="${requests:-0}" -v hz="$hz" \
      'BEGIN { printf "%s %s %d %.1f\n", r, p, e, (n > 0 ? t * 1e6 / hz / n : 0) }'
}

# The median run (by req/s) of "rps p99 errors cpu" lines, errors summed, CPU median.
median() {
  sort -g | awk '{ line[NR] = $0; errors += $3; cpu[NR] = $4 }
    END { split(line[int((NR + 1) / 2)], m, " "); n = asort(cpu);
          print m[1], m[2], errors, cpu[int((n + 1) / 2)] }'
}

printf '%-7s %-5s %5s | %9s %8s %4s %6s | %9s %8s %4s %6s | %5s %5s\n' \
  target mode conns "zv req/s" p99 err "us/req" "ngx req/s" p99 err "us/req" ratio cpu
for target in $targets; do
  for mode in $modes; do
    for conns in $conn_list; do
      e_path=/static.bin; n_path=/static.bin
      [ "$target" = dynamic ] && { e_path=$dynamic_target; n_path=/dynamic; }
      engine_runs=""
      nginx_runs=""
      for _ in $(seq 1 "$rounds"); do
        engine_runs+="$(measure "$engine_port" "$engine_pid" "$conns" "$e_path" "$mode")"$'\n'
        nginx_runs+="$(measure "$nginx_port" "$nginx_pid" "$conns" "$n_path" "$mode")"$'\n'
      done
      read -r e_rps e_p99 e_err e_cpu < <(printf '%s' "$engine_runs" | median)
      read -r n_rps n_p99 n_err n_cpu < <(printf '%s' "$nginx_runs" | median)
      ratio=$(awk -v a="$e_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      cpu=$(awk -v a="$e_cpu" -v b="$n_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      printf '%-7s %-5s %5s | %9s %8s %4s %6s | %9s %8s %4s %6s | %5s %5s\n' \
        "$target" "$mode" "$conns" "$e_rps" "$e_p99" "$e_err" "$e_cpu" "$n_rps" "$n_p99" "$n_err" "$n_cpu" \
        "$ratio" "$cpu"
    done
  done
done
echo "(median of $rounds runs of $duration s; servers on processors $server_cpus ($server_count)," \
     "wrk -t$threads on $client_cpus; nginx $server_count workers; server: $server_kind;" \
     "ratio = zv/nginx req/s, cpu = zv/nginx CPU per request; $(nproc) processors," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg))"
