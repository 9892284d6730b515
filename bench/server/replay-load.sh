#!/usr/bin/env bash
# Verified replays per second beside plain "update", in the same run: one
# snake-server on a store of its own, replays of a minute at level 8 posted
# to /replay (make-replays; every one verifies) by one wrk while another
# runs "update" (bench/server/store-requests.lua), each with CONNECTIONS
# connections; then each alone on the same server, for comparison. ROUNDS
# rounds in the same order, so drift between them shows. Prints each row's
# requests/s and p50/p99/p99.9 in ms; "refused" and "busy" (503) must be 0.
# Usage: bench/server/replay-load.sh BUILD_DIR sqlite|postgresql [SECONDS] [ROUNDS] [CONNECTIONS]
#   defaults 10 s a row, 3 rounds, 64 connections each.
# Cores: SERVER_CPUS (default 0-5) for the server and PostgreSQL, WRK_CPUS
# (default 6-9) for wrk. VERIFIERS sets --verifiers (default: the server's own).
# Run it in a network namespace of its own:
#   unshare -n bash -c 'ip link set lo up && bench/server/replay-load.sh build sqlite'
set -euo pipefail
build=${1:?usage: replay-load.sh BUILD_DIR sqlite|postgresql [SECONDS] [ROUNDS] [CONNECTIONS]}
kind=${2:?usage: replay-load.sh BUILD_DIR sqlite|postgresql [SECONDS] [ROUNDS] [CONNECTIONS]}
seconds=${3:-10}
rounds=${4:-3}
connections=${5:-64}
server_cpus=${SERVER_CPUS:-0-5}
wrk_cpus=${WRK_CPUS:-6-9}
here=$(cd "$(dirname "$0")" && pwd)
name="replay-load"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk taskset
[ -x "$build/server/snake-server" ] && [ -x "$build/bench/make-replays" ] \
  || { echo "replay-load: build snake-server and make-replays in $build first" >&2; exit 1; }
make_work snake-replay-load

if [ "$kind" = postgresql ]; then
  database=$(taskset -c "$server_cpus" "$here/postgres.sh" start "$work/pg")
else
  database=$work/server.db
fi
replays=2048
mkdir "$work/replays"
"$build/bench/make-replays" "$work/replays" "$replays"

random_address
verifiers=()
[ -z "${VERIFIERS:-}" ] || verifiers=(--verifiers "$VERIFIERS")
start_server "$build/server/snake-server" "$address" "$database" "$work/server.log" \
  --workers 320 --ids-per-minute 0 "${verifiers[@]}"
wait_for "$address"
fetch_ids "$work/ids" "$address"

# start NAME ENDPOINT: one wrk in the background, its summary in NAME.out.
wrks=()
start() {
  local name=$1 endpoint=$2
  if [ "$endpoint" = replay ]; then
    taskset -c "$wrk_cpus" wrk -t 2 -c "$connections" -d "${seconds}s" -s "$here/replay-requests.lua" \
      "http://$address:7777/" -- "$work/ids" "$work/replays" "$replays" > "$work/$name.out" &
  else
    taskset -c "$wrk_cpus" wrk -t 2 -c "$connections" -d "${seconds}s" -s "$here/store-requests.lua" \
      "http://$address:7777/" -- update "$work/ids" > "$work/$name.out" &
  fi
  wrks+=($!)
}
# report ROW NAME
report() {
  awk -v row="$1" -v connections="$connections" '
    /^requests:/ { rate = $2 / $NF; refused = $4; busy = ($5 == "busy:") ? $6 : 0 }
    /^percentiles:/ { p50 = $2; p99 = $3; p999 = $4 }
    END { printf "%-20s %4d connections: %9.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  p99.9 %7.2f ms  refused %d  busy %d\n",
          row, connections, rate, p50, p99, p999, refused, busy }' "$work/$2.out"
}

echo "store: $kind, $(taskset -c "$server_cpus" nproc) server cores, ${seconds}s a row, $replays replays of a minute at level 8"
for round in $(seq "$rounds"); do
  echo "round $round"
  wrks=()
  start both-replay replay
  start both-update update
  wait "${wrks[@]}"
  report "replay beside update" both-replay
  report "update beside replay" both-update
  wrks=()
  start alone-replay replay
  wait "${wrks[@]}"
  report "replay alone" alone-replay
  wrks=()
  start alone-update update
  wait "${wrks[@]}"
  report "update alone" alone-update
done
grep -h " error " "$work/server.log" | head -3 || true
