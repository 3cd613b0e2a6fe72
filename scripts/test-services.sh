#!/usr/bin/env bash
# Services the tests need, private to one test run:
#   start  a MariaDB server under a temp folder (own socket, free port on
#          127.0.0.1), the test databases and user, an ODBC set-up whose
#          "SQL SERVER" driver is the MariaDB ODBC driver, and
#          $ZV_BUILD/test-services.env with the variables the tests read;
#   stop   ends that server and removes the folder.
# No system service is used or touched. Works as root (the server runs with
# --user=root) and as an ordinary user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$root/build}
state="$build/test-services.state"
envfile="$build/test-services.env"

db_user=zvtest
db_password='zv=Test-41'   # holds "=" on purpose: connection texts must keep it whole
db_name=zvtest
db_name2=zvtest2

log() { echo "test-services: $*" >&2; }

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return 0; fi
  done
  return 1
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local port tries=0
  while [ $tries -lt 200 ]; do
    port=$((20000 + RANDOM % 40000))
    if ! port_in_use "$port"; then echo "$port"; return 0; fi
    tries=$((tries + 1))
  done
  return 1
}

maodbc_path() {
  local lib
  for lib in /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so /usr/lib64/libmaodbc.so; do
    [ -f "$lib" ] && { echo "$lib"; return 0; }
  done
  lib=$(dpkg -L odbc-mariadb 2>/dev/null | grep 'libmaodbc\.so$' | head -n1 || true)
  [ -n "$lib" ] && { echo "$lib"; return 0; }
  return 1
}

stop_services() {
  [ -f "$state" ] || return 0
  local dir pid
  dir=$(sed -n 's/^dir=//p' "$state")
  pid=$(sed -n 's/^pid=//p' "$state")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  case "$dir" in
    */zv-test-services.*) rm -rf "$dir" ;;
  esac
  rm -f "$state" "$envfile"
}

start_services() {
  stop_services
  mkdir -p "$build"
  local mariadbd install_db client
  mariadbd=$(find_tool mariadbd mysqld) || { log "mariadbd not found (package mariadb-server)"; return 1; }
  install_db=$(find_tool mariadb-install-db mysql_install_db) || { log "mariadb-install-db not found"; return 1; }
  client=$(find_tool mariadb mysql) || { log "mariadb client not found"; return 1; }

  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/zv-test-services.XXXXXX")
  mkdir -p "$dir/data" "$dir/odbc"
  local sock="$dir/mysqld.sock"
  local run_user
  run_user=$(id -un)

  if ! "$install_db" --no-defaults --user="$run_user" --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1; then
    log "mariadb-install-db failed:"; cat "$dir/install.log" >&2; rm -rf "$dir"; return 1
  fi

  local port pid="" attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port) || { log "no free port"; rm -rf "$dir"; return 1; }
    "$mariadbd" --no-defaults --user="$run_user" --datadir="$dir/data" \
      --socket="$sock" --port="$port" --bind-address=127.0.0.1 \
      --pid-file="$dir/mysqld.pid" --log-error="$dir/mysqld.err" \
      --skip-name-resolve --innodb-buffer-pool-size=32M --max-connections=50 \
      >/dev/null 2>&1 &
    pid=$!
    printf 'dir=%s\npid=%s\n' "$dir" "$pid" >"$state"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      "$client" --no-defaults --protocol=socket --socket="$sock" -uroot -e 'select 1' >/dev/null 2>&1 && break 2
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "MariaDB did not answer in time:"; tail -n 20 "$dir/mysqld.err" >&2 || true
      stop_services; return 1
    fi
    log "MariaDB did not start on port $port (attempt $attempt), retrying"
  done
  kill -0 "$pid" 2>/dev/null || { log "MariaDB failed:"; tail -n 20 "$dir/mysqld.err" >&2 || true; stop_services; return 1; }

  "$client" --no-defaults --protocol=socket --socket="$sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS \`$db_name\` CHARACTER SET utf8mb4;
CREATE DATABASE IF NOT EXISTS \`$db_name2\` CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$db_user'@'localhost' IDENTIFIED BY '$db_password';
CREATE USER IF NOT EXISTS '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
-- Other suites may create databases of their own named zvtest...
GRANT ALL PRIVILEGES ON \`zvtest%\`.* TO '$db_user'@'localhost', '$db_user'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL

  # The system's connection text names the driver "SQL SERVER"; here it is the
  # MariaDB ODBC driver (production points it at FreeTDS, see the README).
  local driver
  if driver=$(maodbc_path); then
    sed "s|^Driver=.*|Driver=$driver|" "$root/tests/data/odbc/odbcinst.ini" >"$dir/odbc/odbcinst.ini"
  else
    log "MariaDB ODBC driver not found (package odbc-mariadb); ODBC tests will fail"
    cp "$root/tests/data/odbc/odbcinst.ini" "$dir/odbc/odbcinst.ini"
  fi
  : >"$dir/odbc/odbc.ini"

  cat >"$envfile" <<ENV
export ZV_MYSQL_HOST=127.0.0.1
export ZV_MYSQL_PORT=$port
export ZV_MYSQL_SOCKET='$sock'
export ZV_MYSQL_USER=$db_user
export ZV_MYSQL_PASSWORD='$db_password'
export ZV_MYSQL_DB=$db_name
export ZV_MYSQL_DB2=$db_name2
export ODBCSYSINI='$dir/odbc'
export ODBCINSTINI=odbcinst.ini
ENV
  log "MariaDB on 127.0.0.1:$port (socket $sock); environment in $envfile"
}

case "${1:-}" in
  start) start_services ;;
  stop) stop_services ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
