#!/usr/bin/env bash
# The store under load from wrk on loopback, wrk pinned to other cores than
# the servers and the database: "update" and "getid" (both durable), and the
# board ("leaderboard" and the page "/"), at 64 and 256 connections, on
# INSTANCES snake-server processes sharing the store (the connections split
# evenly, one wrk per server). With PLAYERS, fill-store first gives the
# store that many players with three games each. Prints requests per second
# (the sum over the servers) and p50/p99/p99.9 in ms (the worst server's).
# Usage: bench/server/store-load.sh BUILD_DIR sqlite|postgresql [INSTANCES] [SECONDS] [PLAYERS]
# Cores: SERVER_CPUS (default 0-7) for the servers and PostgreSQL, WRK_CPUS (default 8-11) for wrk.
# ENDPOINTS="update getid" runs only those rows (and no mixed row).
set -euo pipefail
build=${1:?usage: store-load.sh BUILD_DIR sqlite|postgresql [INSTANCES] [SECONDS] [PLAYERS]}
kind=${2:?usage: store-load.sh BUILD_DIR sqlite|postgresql [INSTANCES] [SECONDS] [PLAYERS]}
instances=${3:-1}
seconds=${4:-10}
players=${5:-0}
server_cpus=${SERVER_CPUS:-0-7}
wrk_cpus=${WRK_CPUS:-8-11}
here=$(cd "$(dirname "$0")" && pwd)
name="store-load"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk
make_work snake-store-load

if [ "$kind" = postgresql ]; then
  database=$(taskset -c "$server_cpus" "$here/postgres.sh" start "$work/pg")
else
  database=$work/server.db
fi
if [ "$players" -gt 0 ]; then
  "$build/bench/fill-store" "$database" "$players" 3
fi

addresses=()
for i in $(seq "$instances"); do
  random_address
  addresses+=("$address")
  start_server "$build/server/snake-server" "$address" "$database" "$work/server-$i.log" --workers 320 \
    --ids-per-minute 0
done
for address in "${addresses[@]}"; do
  wait_for "$address"
done

# Player ids to update, fetched as the game does, from every server in turn.
fetch_ids "$work/ids" "${addresses[@]}"

# run ENDPOINT CONNECTIONS
run() {
  local endpoint=$1 connections=$2 i wrks=()
  local each=$((connections / instances))
  local threads=$(( each >= 4 ? 4 / instances : 1 ))
  [ "$threads" -ge 1 ] || threads=1
  for i in "${!addresses[@]}"; do
    taskset -c "$wrk_cpus" wrk -t "$threads" -c "$each" -d "${seconds}s" -s "$here/store-requests.lua" \
      "http://${addresses[$i]}:7777/" -- "$endpoint" "$work/ids" > "$work/wrk-$i.out" &
    wrks+=($!)
  done
  wait "${wrks[@]}"
  cat "$work"/wrk-*.out | awk -v endpoint="$endpoint" -v connections="$connections" '
    /^requests:/ { rate += $2 / $6; refused += $4 }
    /^percentiles:/ { if ($2 > p50) p50 = $2; if ($3 > p99) p99 = $3; if ($4 > p999) p999 = $4 }
    /Socket errors/ { errors = errors " " $0 }
    END { printf "%-11s %4d connections: %9.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  p99.9 %7.2f ms  refused %d%s\n",
          endpoint, connections, rate, p50, p99, p999, refused, errors }'
  rm -f "$work"/wrk-*.out
}

# mixed CONNECTIONS: update and the board at once, half the connections each.
mixed() {
  local connections=$1 half=$(($1 / 2)) wrks=()
  taskset -c "$wrk_cpus" wrk -t 2 -c "$half" -d "${seconds}s" -s "$here/store-requests.lua" \
    "http://${addresses[0]}:7777/" -- update "$work/ids" > "$work/mixed-update.out" &
  wrks+=($!)
  taskset -c "$wrk_cpus" wrk -t 2 -c "$half" -d "${seconds}s" -s "$here/store-requests.lua" \
    "http://${addresses[0]}:7777/" -- leaderboard > "$work/mixed-board.out" &
  wrks+=($!)
  wait "${wrks[@]}"
  for part in update board; do
    awk -v part="$part" -v connections="$half" '
      /^requests:/ { rate = $2 / $6; refused = $4 }
      /^percentiles:/ { p50 = $2; p99 = $3; p999 = $4 }
      END { printf "mixed %-6s %4d connections: %9.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  p99.9 %7.2f ms  refused %d\n",
            part, connections, rate, p50, p99, p999, refused }' "$work/mixed-$part.out"
  done
}

# The SQLite log's largest size, sampled every 0.2 s through the whole run.
if [ "$kind" = sqlite ]; then
  ( largest=0
    while :; do
      size=$(stat -c %s "$database-wal" 2>/dev/null || echo 0)
      [ "$size" -le "$largest" ] || { largest=$size; echo "$largest" > "$work/largest-wal"; }
      sleep 0.2
    done ) &
  pids+=($!)
fi

echo "store: $kind, $instances server(s), $players players filled, ${seconds}s a row"
for connections in 64 256; do
  for endpoint in ${ENDPOINTS:-update getid leaderboard page}; do
    run "$endpoint" "$connections"
  done
  [ -n "${ENDPOINTS:-}" ] || [ "$instances" -ne 1 ] || mixed "$connections"
done
if [ "$kind" = sqlite ]; then
  echo "largest SQLite log during the run: $(( $(cat "$work/largest-wal" 2>/dev/null || echo 0) / 1048576 )) MiB"
fi
for i in $(seq "$instances"); do
  grep -h " error " "$work/server-$i.log" | head -3 || true
done
if [ "$kind" = sqlite ]; then
  echo "database files after the run: $(ls -l "$work" | awk '/server.db/ { printf "%s %d MiB  ", $9, $5 / 1048576 }')"
fi
