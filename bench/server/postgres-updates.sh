#!/usr/bin/env bash
# Only the PostgreSQL "update-256" rows of side-by-side.sh, pinned the same
# way, for looking into them: one, two and four servers on one database, at
# 64 and 256 connections, with keep-alive and with a new connection a
# request, each row ROUNDS times in turn so that drift shows. The updates go
# to 256 players fetched with "getid": a test of the waits for players' row
# locks, which the public's spread over a million players seldom meets (for
# that, scale-out.sh). Then, with PACED, the
# same servers at a pace instead of as fast as they answer: "C:D" runs C
# connections each waiting D ms after every answer (paced-updates.lua), and
# gives the rate that reached along with the latencies.
# Rows: requests/s (the sum over the servers), p50/p99/p99.9 in ms (the
# worst server's), refused answers and socket errors.
# With STATS=1 the database counts its statements: the writers' statements,
# the games in each (a batch) and the time each took, and the scans of each
# table, printed at the end.
# Usage: bench/server/postgres-updates.sh BUILD_DIR [SECONDS] [ROUNDS]
#   SERVERS="1 2 4" CONNECTIONS="64 256" MODES="keep-alive new" PACED="128:5"
#   SERVER_CPUS (default 0-5), WRK_CPUS (default 6-9), as side-by-side.sh.
# Run it in a network namespace of its own:
#   unshare -n bash -c 'ip link set lo up && bench/server/postgres-updates.sh build'
set -euo pipefail
build=${1:?usage: postgres-updates.sh BUILD_DIR [SECONDS] [ROUNDS]}
seconds=${2:-3}
rounds=${3:-3}
server_cpus=${SERVER_CPUS:-0-5}
wrk_cpus=${WRK_CPUS:-6-9}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
name="postgres-updates"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk taskset
[ -x "$build/server/snake-server" ] || { echo "postgres-updates: build snake-server in $build first" >&2; exit 1; }
pin
make_work snake-postgres-updates

pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
postgres=$(taskset -c "$server_cpus" "$here/postgres.sh" start "$work/pg")
psql=("$pg_bin/psql" -qX -h "$work/pg" -U snake postgres)
if [ "${STATS:-0}" = 1 ]; then
  "${psql[@]}" -c "ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'" \
    -c "ALTER SYSTEM SET track_wal_io_timing = on"
  as=()
  [ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  taskset -c "$server_cpus" "${as[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w restart > /dev/null
  "${psql[@]}" -c "CREATE EXTENSION pg_stat_statements"
fi

for i in 1 2 3 4; do
  start_server "$build/server/snake-server" 127.0.2.$i "$postgres" "$work/server-$i.log" "${open_server[@]}"
done
for i in 1 2 3 4; do
  wait_for 127.0.2.$i
done
# 256 player ids, fetched as the game does, from the servers in turn.
fetch_ids "$work/ids" 127.0.2.{1..4}

# run SERVERS CONNECTIONS MODE [DELAY]: one wrk per server, the connections
# and wrk's threads split evenly between them.
run() {
  local servers=$1 connections=$2 mode=$3 delay=${4:-} i wrks=()
  local each=$((connections / servers))
  local threads
  threads=$(wrk_threads_each "$servers")
  local extra=()
  [ "$mode" = new ] && extra=(-H "Connection: close")
  local script=("$here/store-requests.lua" update "$work/ids")
  [ -z "$delay" ] || script=("$here/paced-updates.lua" "$work/ids" "$delay")
  for i in $(seq "$servers"); do
    taskset -c "$wrk_cpus" wrk -t "$threads" -c "$each" -d "${seconds}s" --timeout 5s "${extra[@]}" \
      -s "${script[0]}" "http://127.0.2.$i:7777/" -- "${script[@]:1}" > "$work/wrk-$i.out" 2>&1 &
    wrks+=($!)
  done
  wait "${wrks[@]}"
  local label="$connections $mode"
  [ -z "$delay" ] || label="$connections paced-${delay}ms"
  wrk_totals "$work"/wrk-*.out | awk -v row="$servers $label" '{ split(row, f, " ")
    printf "%7s %5s %-14s %9d %8.2f %8.2f %8.2f %s\n", f[1], f[2], f[3], $1, $2, $3, $4, $5 + $6 }'
  rm -f "$work"/wrk-*.out
}

echo "servers and PostgreSQL on cpus $server_cpus ($server_threads threads each), wrk on cpus $wrk_cpus" \
  "($wrk_threads threads), ${seconds} s a row, $rounds round(s)"
printf "%7s %5s %-14s %9s %8s %8s %8s %s\n" servers conns mode requests/s "p50 ms" "p99 ms" "p99.9 ms" refused+errors
for round in $(seq "$rounds"); do
  echo "round $round at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for connections in ${CONNECTIONS:-64 256}; do
    for mode in ${MODES:-keep-alive new}; do
      for servers in ${SERVERS:-1 2 4}; do run "$servers" "$connections" "$mode"; done
    done
  done
  for pace in ${PACED:-}; do
    for servers in ${SERVERS:-1 2 4}; do run "$servers" "${pace%%:*}" keep-alive "${pace#*:}"; done
  done
done
echo "done at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "${STATS:-0}" = 1 ]; then
  # record_scores answers a row per game and one per changed player, so a
  # batch is about half its rows.
  "${psql[@]}" -c "SELECT calls, round(rows::numeric / calls, 1) AS rows_a_call,
      round(mean_exec_time::numeric, 3) AS mean_ms, round(max_exec_time::numeric, 2) AS max_ms,
      left(regexp_replace(query, '\s+', ' ', 'g'), 40) AS statement
    FROM pg_stat_statements WHERE calls > 100 ORDER BY total_exec_time DESC" \
    -c "SELECT relname, seq_scan, seq_tup_read, idx_scan, n_tup_upd, n_tup_hot_upd FROM pg_stat_user_tables ORDER BY relname" \
    -c "SELECT wal_records, wal_sync, round(wal_sync_time::numeric / NULLIF(wal_sync, 0), 3) AS ms_a_sync FROM pg_stat_wal"
fi
for log in "$work"/server-*.log; do
  grep -H " error " "$log" | head -3 || true
done
