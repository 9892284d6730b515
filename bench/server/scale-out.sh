#!/usr/bin/env bash
# Several servers on one PostgreSQL database, as a deployment scales out:
# "update" for a player at random out of PLAYERS (default a million, filled
# by fill-store), with one, two and four servers, each process on cores of
# its own: PostgreSQL on POSTGRES_CPUS, the Nth server on the Nth set of
# SERVER_CPUS, wrk on WRK_CPUS. Each row starts its servers afresh (so that
# they count only each other on the database), warms them for WARMUP
# seconds, then measures; ROUNDS rounds go through every row, the counts
# of servers in the order given in odd rounds and the other way in even
# ones, so that a drift of the machine through a round favours none. Each
# row: updates/s (the sum over the servers), p50/p99/p99.9 in ms (the
# worst server's), the database's CPU (in cores, all its processes), the
# servers' CPU (in cores, all of them), its score statements a second and
# the games in each, and refused answers and socket errors.
# With BINARIES="A B ...", each row is run with each snake-server binary in
# turn (for a change side by side with the build before it), in the other
# order every other round.
# Usage: bench/server/scale-out.sh BUILD_DIR [SECONDS] [ROUNDS] [PLAYERS]
#   SERVERS="1 2 4" CONNECTIONS="64 256 2000" OPTIONS="--db-writers 1 ..."
#   POSTGRES_CPUS (default 0-3), SERVER_CPUS (default "4-5 6-7 8-9 10-11"),
#   WRK_CPUS (default 12-14), WARMUP (default 2).
# Run it in a network namespace of its own:
#   unshare -n bash -c 'ip link set lo up && bench/server/scale-out.sh build'
set -euo pipefail
build=${1:?usage: scale-out.sh BUILD_DIR [SECONDS] [ROUNDS] [PLAYERS]}
seconds=${2:-5}
rounds=${3:-3}
players=${4:-1000000}
warmup=${WARMUP:-2}
postgres_cpus=${POSTGRES_CPUS:-0-3}
read -r -a server_cpu_sets <<< "${SERVER_CPUS:-4-5 6-7 8-9 10-11}"
wrk_cpus=${WRK_CPUS:-12-14}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
name="scale-out"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk taskset
[ -x "$build/server/snake-server" ] && [ -x "$build/bench/fill-store" ] \
  || { echo "scale-out: build snake-server and fill-store in $build first" >&2; exit 1; }
read -r -a binaries <<< "${BINARIES:-$build/server/snake-server}"
read -r -a options <<< "${OPTIONS:-}"
for servers in ${SERVERS:-1 2 4}; do
  [ "$servers" -le "${#server_cpu_sets[@]}" ] \
    || { echo "scale-out: $servers servers need as many sets of SERVER_CPUS" >&2; exit 1; }
done
server_cpus=${server_cpu_sets[0]}
pin
make_work snake-scale-out

pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
postgres=$(taskset -c "$postgres_cpus" "$here/postgres.sh" start "$work/pg")
psql=("$pg_bin/psql" -qAtX -h "$work/pg" -U snake postgres)
# pg_stat_statements counts the writers' statements.
"${psql[@]}" -c "ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'"
as=()
[ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
taskset -c "$postgres_cpus" "${as[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w restart \
  > /dev/null
"${psql[@]}" -c "CREATE EXTENSION pg_stat_statements"
postmaster=$(head -1 "$work/pg/data/postmaster.pid")

echo "filling the database with $players players of three games each..."
taskset -c "$postgres_cpus" "$build/bench/fill-store" "$postgres" "$players" 3 "$work/ids"
# The fill's own aftermath (its rows' first vacuum, a checkpoint of a
# gigabyte of new pages) is done before the first row, not during it: the
# first rows of a run measured a third of the others' rate without this.
"${psql[@]}" -c "VACUUM ANALYZE" -c "CHECKPOINT"

# The CPU time of the given processes, in clock ticks (user and system).
process_ticks() {
  local pid total=0 fields
  for pid in "$@"; do
    fields=$(cut -d' ' -f14,15 "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + ${fields% *} + ${fields#* }))
  done
  echo "$total"
}
# The CPU time of every PostgreSQL process.
postgres_ticks() {
  # shellcheck disable=SC2046
  process_ticks "$postmaster" $(cat "/proc/$postmaster/task/$postmaster/children")
}
# The score statements so far, and the games in them (each answers a row a
# game and one a changed player: the games are the scores' inserted rows).
statements() {
  "${psql[@]}" -c "SELECT COALESCE(sum(calls), 0) FROM pg_stat_statements WHERE query LIKE '%INSERT INTO scores%'"
}

# run ROUND BINARY SERVERS CONNECTIONS: SERVERS servers, each on its own
# cores, one wrk each with an even share of the connections and threads.
run() {
  local round=$1 label=$2 servers=$3 connections=$4 i started=() wrks=()
  local binary=${binaries[$label]}
  for i in $(seq "$servers"); do
    server_cpus=${server_cpu_sets[$((i - 1))]}
    start_server "$binary" "127.0.5.$i" "$postgres" "$work/server-$i.log" "${open_server[@]}" "${options[@]}"
    started+=("$server_started")
  done
  for i in $(seq "$servers"); do wait_for "127.0.5.$i"; done
  local each=$((connections / servers))
  local threads
  threads=$(wrk_threads_each "$servers")
  # wrk_pass SECONDS: one wrk a server, the summaries in wrk-N.out.
  wrk_pass() {
    wrks=()
    for i in $(seq "$servers"); do
      taskset -c "$wrk_cpus" wrk -t "$threads" -c "$each" -d "${1}s" --timeout 5s -s "$here/store-requests.lua" \
        "http://127.0.5.$i:7777/" -- update "$work/ids" random > "$work/wrk-$i.out" 2>&1 &
      wrks+=($!)
    done
    wait "${wrks[@]}"
  }
  wrk_pass "$warmup"
  local ticks_before server_ticks_before statements_before
  ticks_before=$(postgres_ticks)
  server_ticks_before=$(process_ticks "${started[@]}")
  statements_before=$(statements)
  wrk_pass "$seconds"
  local ticks=$(($(postgres_ticks) - ticks_before)) calls=$(($(statements) - statements_before))
  local server_ticks=$(($(process_ticks "${started[@]}") - server_ticks_before))
  local totals
  totals=$(wrk_totals "$work"/wrk-*.out)
  rm -f "$work"/wrk-*.out
  for i in "${started[@]}"; do kill -TERM "$i"; done
  for i in "${started[@]}"; do wait "$i" || true; done
  pids=()
  echo "$round $label $servers $connections $totals $ticks $calls $server_ticks" \
    | awk -v hz="$(getconf CLK_TCK)" -v seconds="$seconds" '{
        games = $5 * seconds
        printf "%5s %-12s %7s %5s %9d %8.2f %8.2f %8.2f %6.2f %6.2f %8d %6.1f %s\n", $1, $2, $3, $4, $5, $6, $7,
          $8, $11 / hz / seconds, $13 / hz / seconds, $12 / seconds, $12 ? games / $12 : 0, $9 + $10 }' \
    | tee -a "$work/results"
}

echo "PostgreSQL on cpus $postgres_cpus, servers on ${server_cpu_sets[*]} ($server_threads threads each)," \
  "wrk on $wrk_cpus ($wrk_threads threads), ${seconds} s a row after ${warmup} s, $rounds round(s)," \
  "$players players, options: ${options[*]:-none}"
for label in "${!binaries[@]}"; do echo "binary $label: ${binaries[$label]}"; done
printf "%5s %-12s %7s %5s %9s %8s %8s %8s %6s %6s %8s %6s %s\n" round binary servers conns updates/s "p50 ms" \
  "p99 ms" "p99.9 ms" "pg cpu" "srv cpu" "stmts/s" games refused+errors
for round in $(seq "$rounds"); do
  echo "round $round at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for connections in ${CONNECTIONS:-64 256 2000}; do
    read -r -a counts <<< "${SERVERS:-1 2 4}"
    [ $((round % 2)) = 1 ] || mapfile -t counts < <(printf '%s\n' "${counts[@]}" | tac)
    for servers in "${counts[@]}"; do
      # The binaries in turn, first to last in odd rounds and last to
      # first in even ones, so that neither always comes first.
      order=("${!binaries[@]}")
      [ $((round % 2)) = 1 ] || mapfile -t order < <(printf '%s\n' "${order[@]}" | tac)
      for label in "${order[@]}"; do run "$round" "$label" "$servers" "$connections"; done
    done
  done
done
echo "done at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for log in "$work"/server-*.log; do
  grep -H " error " "$log" | head -3 || true
done
