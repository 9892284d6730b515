#!/usr/bin/env bash
# The game server's HTTP side beside nginx, side by side in one run, with wrk
# on loopback: nginx's fixed answer (the machine's HTTP ceiling), the
# server's no-op, and "update" and "getid" on SQLite (durable), at 64, 256
# and 2,000 connections, with keep-alive and with a new connection per
# request. The servers run on SERVER_CPUS, wrk on WRK_CPUS (taskset), each
# with as many threads as it has cores. Then 10,000 idle connections held
# open and the server's resident memory while it holds them.
# Prints requests/s and p50/p99/p99.9 a row.
# Usage: bench/server/http.sh SERVER_BINARY HOLD_CONNECTIONS_BINARY [SECONDS]
# Run it in a network namespace of its own to keep other servers' ports out
# of the way: unshare -n bash -c 'ip link set lo up && bench/server/http.sh ...'
set -euo pipefail
server=${1:?usage: http.sh SERVER_BINARY HOLD_CONNECTIONS_BINARY [SECONDS]}
hold=${2:?usage: http.sh SERVER_BINARY HOLD_CONNECTIONS_BINARY [SECONDS]}
seconds=${3:-10}
# By default each side has up to four cores of its own: half the machine's
# when it has fewer than eight.
half=$(( $(nproc) / 2 > 4 ? 4 : $(nproc) / 2 ))
[ "$half" -ge 1 ] || { echo "http: needs two cores, one for each side" >&2; exit 1; }
server_cpus=${SERVER_CPUS:-0-$((half - 1))}
wrk_cpus=${WRK_CPUS:-$half-$((2 * half - 1))}
here=$(cd "$(dirname "$0")" && pwd)
name="http"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk nginx taskset
pin
make_work snake-http-bench
random_address
nginx_port=18080

start_server "$server" "$address" "$work/server.db" "$work/server.log" "${open_server[@]}"
server_pid=$server_started
start_nginx "$address" $nginx_port

for port in 7777 $nginx_port; do
  wait_for "$address" "$port"
done

# Player ids to update, fetched as the game does.
fetch_ids "$work/ids" "$address"

echo "server and nginx on cpus $server_cpus ($server_threads threads, $server_threads workers), wrk on cpus $wrk_cpus ($wrk_threads threads), ${seconds} s a row"
printf '%-7s %-10s %5s %12s %9s %9s %9s %s\n' what connection conns requests/s p50 p99 p99.9 errors
# run WHAT PORT ENDPOINT CONNECTIONS MODE
run() {
  local what=$1 port=$2 endpoint=$3 connections=$4 mode=$5 out rate latency errors
  local extra=()
  [ "$mode" = "new" ] && extra=(-H "Connection: close")
  out=$(taskset -c "$wrk_cpus" wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --timeout 5s "${extra[@]}" \
    -s "$here/requests.lua" "http://$address:$port/" -- "$endpoint" "$work/ids")
  rate=$(awk '/Requests\/sec/ { printf "%d", $2 }' <<< "$out")
  latency=$(awk '/^latency us:/ { printf "%.2fms %.2fms %.2fms", $4 / 1000, $6 / 1000, $8 / 1000 }' <<< "$out")
  errors=$(awk '/Non-2xx|Socket errors|refused: [1-9]/ { print }' <<< "$out" | tr '\n' ' ')
  # shellcheck disable=SC2086
  printf '%-7s %-10s %5d %12s %9s %9s %9s %s\n' "$what" "$mode" "$connections" "$rate" $latency "$errors"
}

for connections in 64 256 2000; do
  for mode in keep-alive new; do
    run nginx $nginx_port noop "$connections" $mode
    run noop 7777 noop "$connections" $mode
    run update 7777 update "$connections" $mode
    run getid 7777 getid "$connections" $mode
  done
done

# Idle keep-alive connections: opened and answered once each, then held
# (an idle one is closed after 5 s, so they are held for 3).
before=$(awk '/VmRSS/ { print $2 }' "/proc/$server_pid/status")
"$hold" "$address" 7777 10000 3 > "$work/hold.out" &
hold_pid=$!
for _ in $(seq 600); do
  grep -q '^held' "$work/hold.out" 2>/dev/null && break
  sleep 0.05
done
held_rss=$(awk '/VmRSS/ { print $2 }' "/proc/$server_pid/status")
open=$(ss -Htn state established "( sport = :7777 )" | wc -l)
wait $hold_pid || echo "http: not every idle connection was answered" >&2
echo "idle: $(cat "$work/hold.out"); $open open at the server; its resident memory $((before / 1024)) MiB before, $((held_rss / 1024)) MiB while holding them"
