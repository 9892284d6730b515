#!/usr/bin/env bash
# Every server figure in one run, each configuration in turn on the same
# pinned cores: nginx's fixed answer (the machine's HTTP ceiling), the
# server's own no-op, and "update" and "getid" (durable) on SQLite and on
# PostgreSQL with one, two and four servers on one database, at 64, 256 and
# 2,000 connections, with keep-alive and with a new connection a request;
# then the same on stores filled with a million players, "/leaderboard" and
# "/" included. On the filled stores each "update" is for one of their
# million players at random (fill-store's ids), as the public's games come;
# on the empty stores "update-256" spreads them over 256 ids fetched with
# "getid", a test of the waits for players' row locks, which a million
# players seldom meet. (Several servers each on cores of their own, over a
# million players: scale-out.sh.) The servers, nginx and PostgreSQL run on SERVER_CPUS, wrk on
# WRK_CPUS (taskset). ROUNDS rounds go through every row in the same order,
# so drift between them shows; the table gives each round's requests/s and
# the median of the rounds' p50/p99/p99.9 (with several servers, the sum of
# their rates and the worst server's latencies). Each count of servers on
# PostgreSQL is a group of servers of its own, with WRITERS writers a server
# ("SERVERS:WRITERS ...", default "1:4 2:4 4:4", the server's default).
# Usage: bench/server/side-by-side.sh BUILD_DIR [SECONDS] [ROUNDS] [PLAYERS]
#   defaults 5 s a row, 3 rounds, 1,000,000 players: about 40 minutes.
#   QUICK=1: 2 s a row, one round, 2,000 connections only with keep-alive,
#   and on the filled stores one server of each: about 4 minutes a round.
# Run it in a network namespace of its own, as root or not:
#   unshare -n bash -c 'ip link set lo up && bench/server/side-by-side.sh build'
set -euo pipefail
build=${1:?usage: side-by-side.sh BUILD_DIR [SECONDS] [ROUNDS] [PLAYERS]}
quick=${QUICK:-0}
if [ "$quick" = 1 ]; then
  seconds=${2:-2}
  rounds=${3:-1}
else
  seconds=${2:-5}
  rounds=${3:-3}
fi
players=${4:-1000000}
server_cpus=${SERVER_CPUS:-0-5}
wrk_cpus=${WRK_CPUS:-6-9}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
name="side-by-side"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk nginx taskset
[ -x "$build/server/snake-server" ] && [ -x "$build/bench/fill-store" ] \
  || { echo "side-by-side: build snake-server and fill-store in $build first" >&2; exit 1; }
pin
make_work snake-side-by-side

declare -A server_pid
# start_store_server NAME ADDRESS DATABASE [OPTION...]
start_store_server() {
  local server=$1 address=$2 database=$3
  shift 3
  start_server "$build/server/snake-server" "$address" "$database" "$work/server-$server.log" "${open_server[@]}" "$@"
  server_pid[$server]=$server_started
}

start_nginx 127.0.9.1 7777

postgres=$(taskset -c "$server_cpus" "$here/postgres.sh" start "$work/pg")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
"$pg_bin/createdb" -h "$work/pg" -U snake filled
postgres_filled=${postgres/\/postgres\?/\/filled?}

# The filled stores first, so that the fill runs on quiet servers.
echo "filling two stores with $players players of three games each..."
"$build/bench/fill-store" "$work/filled.db" "$players" 3 "$work/ids-sqlite-filled"
taskset -c "$server_cpus" "$build/bench/fill-store" "$postgres_filled" "$players" 3 "$work/ids-postgresql-filled"

start_store_server sqlite 127.0.1.1 "$work/empty.db"
start_store_server sqlite-filled 127.0.3.1 "$work/filled.db"
# Each count of servers on PostgreSQL is a group of its own, on a network
# of its own, each server with the writers WRITERS gives that count.
declare -A network=([nginx 1]=9 [sqlite 1]=1 [sqlite-filled 1]=3)
declare -A writers
for pair in ${WRITERS:-1:4 2:4 4:4}; do writers[${pair%%:*}]=${pair#*:}; done
group=10
addresses=(127.0.9.1 127.0.1.1 127.0.3.1)
for servers in 1 2 4; do
  for store in postgresql postgresql-filled; do
    database=$postgres
    [ "$store" = postgresql-filled ] && database=$postgres_filled
    network[$store $servers]=$group
    for i in $(seq "$servers"); do
      start_store_server "$store-$servers-$i" "127.0.$group.$i" "$database" --db-writers "${writers[$servers]}"
      addresses+=("127.0.$group.$i")
    done
    group=$((group + 1))
  done
done
for address in "${addresses[@]}"; do
  wait_for "$address" 7777
done
fetch_ids "$work/ids-sqlite" 127.0.1.1
fetch_ids "$work/ids-postgresql" "127.0.${network[postgresql 4]}."{1..4}

# The rows, in their order: STORE SERVERS ENDPOINT, with STORE's servers on
# 127.0.N.1 to 127.0.N.SERVERS.
rows=("nginx 1 noop" "sqlite 1 noop")
for endpoint in update-256 getid; do
  rows+=("sqlite 1 $endpoint" "postgresql 1 $endpoint" "postgresql 2 $endpoint" "postgresql 4 $endpoint")
done
filled_servers="1 2 4"
[ "$quick" = 1 ] && filled_servers=1
for endpoint in update getid leaderboard page; do
  rows+=("sqlite-filled 1 $endpoint")
  for n in $filled_servers; do rows+=("postgresql-filled $n $endpoint"); done
done

# run ROUND STORE SERVERS ENDPOINT CONNECTIONS MODE: one wrk per server,
# the connections and wrk's threads split evenly between them.
run() {
  local round=$1 store=$2 servers=$3 endpoint=$4 connections=$5 mode=$6 i wrks=()
  local each=$((connections / servers))
  local threads
  threads=$(wrk_threads_each "$servers")
  local extra=() requests=("$endpoint")
  [ "$mode" = new ] && extra=(-H "Connection: close")
  # update-256: in turn over the 256 fetched ids; update: a filled
  # store's player at random.
  case "$endpoint" in
  update-256) requests=(update "$work/ids-${store}") ;;
  update) requests=(update "$work/ids-${store}" random) ;;
  esac
  for i in $(seq "$servers"); do
    taskset -c "$wrk_cpus" wrk -t "$threads" -c "$each" -d "${seconds}s" --timeout 5s "${extra[@]}" \
      -s "$here/store-requests.lua" "http://127.0.${network[$store $servers]}.$i:7777/" -- "${requests[@]}" \
      > "$work/wrk-$i.out" 2>&1 &
    wrks+=($!)
  done
  wait "${wrks[@]}"
  echo "$round $store $servers $endpoint $connections $mode $(wrk_totals "$work"/wrk-*.out)" >> "$work/results"
  rm -f "$work"/wrk-*.out
}

echo "servers, nginx and PostgreSQL on cpus $server_cpus ($server_threads threads each), wrk on cpus $wrk_cpus" \
  "($wrk_threads threads), ${seconds} s a row, $rounds round(s), filled stores: $players players"
for round in $(seq "$rounds"); do
  echo "round $round at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for connections in 64 256 2000; do
    for mode in keep-alive new; do
      [ "$quick" = 1 ] && [ "$connections" = 2000 ] && [ "$mode" = new ] && continue
      for row in "${rows[@]}"; do
        # shellcheck disable=SC2086
        run "$round" $row "$connections" "$mode"
      done
    done
  done
done
echo "done at $(date -u +%H:%M:%S) UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The table: a row per configuration, each round's rate, the median of the
# rounds' percentiles, and every refused answer or socket error summed.
awk -v rounds="$rounds" '
  function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
      t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  {
    key = $2 " " $3 " " $4 " " $5 " " $6
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    n = ++count[key]
    rate[key, n] = $7; p50[key, n] = $8; p99[key, n] = $9; p999[key, n] = $10
    bad[key] += $11 + $12
  }
  END {
    printf "%-17s %7s %-11s %5s %-10s %-26s %8s %8s %8s %s\n", "store", "servers", "endpoint", "conns", "mode",
      "requests/s a round", "p50 ms", "p99 ms", "p99.9 ms", "refused+errors"
    for (k = 1; k <= keys; k++) {
      key = order[k]; split(key, f, " "); n = count[key]; rates = ""
      for (i = 1; i <= n; i++) { rates = rates (i > 1 ? " " : "") rate[key, i]; a[i] = p50[key, i]; b[i] = p99[key, i]; c[i] = p999[key, i] }
      printf "%-17s %7s %-11s %5s %-10s %-26s %8.2f %8.2f %8.2f %s\n", f[1], f[2], f[3], f[4], f[5], rates,
        median(a, n), median(b, n), median(c, n), bad[key] ? bad[key] : ""
    }
  }' "$work/results"

# Idle keep-alive connections on the SQLite server: opened and answered once
# each, then held (an idle one is closed after 5 s, so they are held for 3).
sqlite_pid=${server_pid[sqlite]}
if [ -x "$build/bench/hold-connections" ]; then
  before=$(awk '/VmRSS/ { print $2 }' "/proc/$sqlite_pid/status")
  "$build/bench/hold-connections" 127.0.1.1 7777 10000 3 > "$work/hold.out" &
  hold_pid=$!
  for _ in $(seq 600); do
    grep -q '^held' "$work/hold.out" 2>/dev/null && break
    sleep 0.05
  done
  held=$(awk '/VmRSS/ { print $2 }' "/proc/$sqlite_pid/status")
  wait $hold_pid || echo "side-by-side: not every idle connection was answered" >&2
  echo "idle: $(cat "$work/hold.out"); the SQLite server's resident memory $((before / 1024)) MiB before, $((held / 1024)) MiB while holding them"
fi
for log in "$work"/server-*.log; do
  grep -H " error " "$log" | head -3 || true
done
