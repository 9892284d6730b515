#!/usr/bin/env bash
# The game server under load from wrk on loopback: "update" (durable, SQLite
# on disk), "getid" (durable too) and the no-op endpoint (the HTTP ceiling of
# the same server in the same run), each at 64 and 256 connections.
# Prints requests per second and the 99th percentile latency of each.
# Usage: bench/server/load.sh SERVER_BINARY [SECONDS] [DATABASE_FOLDER]
set -euo pipefail
server=${1:?usage: load.sh SERVER_BINARY [SECONDS] [DATABASE_FOLDER]}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
name="load"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk
make_work snake-server-load "${3:-${TMPDIR:-/tmp}}"
random_address
"$server" --bind "$address" --db "$work/server.db" --log-level warning --workers 320 \
  --ids-per-minute 0 2> "$work/server.log" &
pids+=($!)
wait_for "$address"

# Player ids to update, fetched as the game does.
fetch_ids "$work/ids" "$address"

threads=$(( $(nproc) > 8 ? 4 : 2 ))
# run ENDPOINT CONNECTIONS
run() {
  local endpoint=$1 connections=$2 out rate p99 errors
  out=$(wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency -s "$here/requests.lua" \
    "http://$address:7777/" -- "$endpoint" "$work/ids")
  rate=$(awk '/Requests\/sec/ { print $2 }' <<< "$out")
  p99=$(awk '$1 == "99%" { print $2 }' <<< "$out")
  errors=$(awk '/Non-2xx|Socket errors|refused: [1-9]/ { print }' <<< "$out" | tr '\n' ' ')
  printf '%-8s %4d connections: %10s requests/s, p99 %8s %s\n' "$endpoint" "$connections" "$rate" "$p99" "$errors"
}

for connections in 64 256; do
  for endpoint in noop update getid; do
    run "$endpoint" "$connections"
  done
done
echo "database files after the run: $(ls -l "$work" | awk '/server.db/ { printf "%s %d MiB  ", $9, $5 / 1048576 }')"
