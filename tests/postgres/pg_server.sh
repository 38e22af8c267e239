#!/usr/bin/env bash
# A PostgreSQL server of the test run, in the manner of tests/x11/x_server.sh:
#   pg_server.sh start STATE   initdb into a fresh folder below /tmp as an unprivileged user
#                              (postgres where the run is root), pg_ctl start with its Unix socket
#                              in that folder, a free port and no TCP listening; the roles of the
#                              tests; STATE/conninfo says how to reach it
#   pg_server.sh stop STATE    stops it and removes its folder
# Where PostgreSQL is absent, start writes the reason to STATE/skipped and the tests that need
# the server skip with it.
set -u
action=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"

skip() { echo "$*" >"$state/skipped"; echo "skipped: $*"; exit 0; }

find_bin() {
  if command -v initdb >/dev/null 2>&1; then dirname "$(command -v initdb)"; return; fi
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { echo "$d"; return; }
  done
}

as_owner() {   # runs a command as the server's user
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/work" ] || return 0
  local work bin
  work=$(cat "$state/work"); bin=$(cat "$state/bin")
  [ -d "$work/data" ] && as_owner "$bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$work"
  rm -f "$state/work" "$state/bin" "$state/conninfo" "$state/skipped"
}

case $action in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac

stop   # what an earlier run left
rm -f "$state/skipped"
bin=$(find_bin)
[ -n "$bin" ] || skip "PostgreSQL is not installed (initdb and pg_ctl not found; scripts/setup.sh installs postgresql)"
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || skip "running as root and there is no user postgres to run the server as"
  command -v runuser >/dev/null || skip "running as root and runuser is missing"
fi
psql=$bin/psql
[ -x "$psql" ] || psql=$(command -v psql)

work=$(mktemp -d /tmp/qb3fdz-pg-XXXXXX)
chmod 0711 "$work"   # the socket is reached by path; the folder is not listed
[ "$(id -u)" -eq 0 ] && chown postgres: "$work"
echo "$work" >"$state/work"
echo "$bin" >"$state/bin"

fail() { echo "FAIL: $*"; [ -f "$work/server.log" ] && cat "$work/server.log"; stop; exit 1; }

# --no-sync: a test cluster needs no flushes, and initdb's flush of every file would hold up the
# tests that time their own flushes (the crash-safety test) while the run starts.
as_owner "$bin/initdb" -D "$work/data" -U postgres -A trust -E UTF8 --locale=C --no-sync >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log"; fail "initdb"; }
# A port that nothing on the machine listens on, though the server takes none: its socket's name.
port=
for _ in $(seq 50); do
  p=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
  port=$p; break
done
[ -n "$port" ] || fail "no free port"
# The server's durability is not what the tests look at: no flushes, so that they stay quick
# (QB3FDZ_PG_DURABLE=1 keeps them, for a benchmark against the embedded history, which flushes).
quick="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
[ "${QB3FDZ_PG_DURABLE:-}" = 1 ] && quick=
as_owner "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
  -o "-k $work -p $port -c listen_addresses= $quick -c max_connections=200" \
  start >/dev/null 2>&1 || fail "pg_ctl start"
conninfo="host=$work port=$port"
"$psql" -X -q -v ON_ERROR_STOP=1 "$conninfo dbname=postgres user=postgres" <<'SQL' >"$work/roles.log" 2>&1 || { cat "$work/roles.log"; fail "roles"; }
CREATE ROLE qb3fdz_owner LOGIN CREATEDB;
CREATE ROLE engineers NOLOGIN;
CREATE ROLE alice LOGIN IN ROLE engineers;
CREATE ROLE bob LOGIN IN ROLE engineers;
CREATE ROLE carol LOGIN IN ROLE engineers;
CREATE ROLE outsider LOGIN;
SQL
echo "$conninfo" >"$state/conninfo"
echo "PostgreSQL ($bin) on $work, port $port"
