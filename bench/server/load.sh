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
command -v wrk > /dev/null || { echo "load: wrk is missing (scripts/install-deps installs it)" >&2; exit 1; }
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/snake-server-load-XXXXXX")
address="127.0.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 20))"
"$server" --bind "$address" --db "$work/server.db" --log-level warning --workers 320 --ids-per-minute 0 2> "$work/server.log" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/$address/7777") 2>/dev/null && break
  sleep 0.05
done

# Player ids to update, fetched as the game does.
for _ in $(seq 256); do
  exec 3<>"/dev/tcp/$address/7777"
  printf 'GET /getid HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
  id=$(sed -n 's/.*"_id":"\([0-9]*-[0-9a-f]*\)".*/\1/p' <&3)
  echo "$id" >> "$work/ids"
  exec 3>&-
done
[ "$(grep -c '^[0-9]*-[0-9a-f]\{32\}$' "$work/ids")" -eq 256 ] || { echo "load: could not fetch the player ids" >&2; exit 1; }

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
