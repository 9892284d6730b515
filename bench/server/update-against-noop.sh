#!/usr/bin/env bash
# The server's no-op and durable "update" on SQLite, taken in turn at 64
# connections (no-op, update, no-op, update ...), so that the load of a
# shared machine falls on both alike and their ratio within a round holds
# better than either figure. One server, on an empty SQLite file, pinned as
# side-by-side.sh pins it: the server on SERVER_CPUS, wrk on WRK_CPUS.
# Each line: round, mode, endpoint, requests/s, p50/p99/p99.9 in ms, and
# how many answers were refused. Several BUILD_DIRs are taken in turn too,
# to compare two versions of the server under the same load.
# Usage: bench/server/update-against-noop.sh [SECONDS] [ROUNDS] BUILD_DIR...
#   run it in a network namespace of its own:
#   unshare -n bash -c 'ip link set lo up && bench/server/update-against-noop.sh 2 3 build'
set -euo pipefail
seconds=${1:?usage: update-against-noop.sh SECONDS ROUNDS BUILD_DIR...}
rounds=${2:?usage: update-against-noop.sh SECONDS ROUNDS BUILD_DIR...}
shift 2
[ $# -ge 1 ] || { echo "update-against-noop: name at least one BUILD_DIR" >&2; exit 1; }
modes=${MODES:-keep-alive new}
here=$(cd "$(dirname "$0")" && pwd)
server_cpus=${SERVER_CPUS:-0-5}
wrk_cpus=${WRK_CPUS:-6-9}
name="update-against-noop"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
pin
work=$(mktemp -d "${TMPDIR:-/tmp}/snake-update-noop-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# serve BUILD_DIR: a server on a new empty file, and 256 player ids for it.
serve() {
  rm -f "$work"/empty.db* "$work/ids"
  taskset -c "$server_cpus" "$1/server/snake-server" --bind 127.0.1.1 --db "$work/empty.db" --log-level warning \
    "${open_server[@]}" 2> "$work/server.log" &
  pid=$!
  wait_for 127.0.1.1
  fetch_ids "$work/ids" 127.0.1.1
}

echo "server on cpus $server_cpus ($server_threads threads), wrk on cpus $wrk_cpus ($wrk_threads threads)," \
  "${seconds} s a row, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for build in "$@"; do
    serve "$build"
    for mode in $modes; do
      extra=()
      [ "$mode" = new ] && extra=(-H "Connection: close")
      for endpoint in noop update; do
        taskset -c "$wrk_cpus" wrk -t "$wrk_threads" -c 64 -d "${seconds}s" --timeout 5s "${extra[@]}" \
          -s "$here/store-requests.lua" http://127.0.1.1:7777/ -- "$endpoint" "$work/ids" > "$work/wrk.out" 2>&1
        awk -v row="$round $build $mode $endpoint" '
          /^requests:/ { rate = $2 / $6; refused = $4 }
          /^percentiles:/ { p = $2 " " $3 " " $4 }
          END { printf "%s %d %s refused %d\n", row, rate, p, refused }' "$work/wrk.out"
      done
    done
    kill -TERM "$pid"
    wait "$pid" || true
    pid=""
  done
done
