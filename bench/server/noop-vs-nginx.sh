#!/usr/bin/env bash
# The server's no-op beside nginx's fixed answer alone, interleaved (nginx,
# noop, nginx, noop ...) so that both sides of a pair meet the same load on a
# shared machine: ROUNDS rounds at 64, 256 and 2,000 connections, with
# keep-alive and with a new connection a request, pinned as in
# side-by-side.sh (the same nginx configuration, as many nginx workers as
# the server has threads, both with their access logs off). Prints every
# pair, then for each configuration the median and range of noop/nginx.
# Usage: bench/server/noop-vs-nginx.sh SERVER_BINARY [SECONDS] [ROUNDS]
#   unshare -n bash -c 'ip link set lo up && bench/server/noop-vs-nginx.sh build/server/snake-server'
set -euo pipefail
server=${1:?usage: noop-vs-nginx.sh SERVER_BINARY [SECONDS] [ROUNDS]}
seconds=${2:-2}
rounds=${3:-5}
server_cpus=${SERVER_CPUS:-0-5}
wrk_cpus=${WRK_CPUS:-6-9}
connection_counts=${CONNECTIONS:-64 256 2000}
modes=${MODES:-keep-alive new}
here=$(cd "$(dirname "$0")" && pwd)
name="noop-vs-nginx"
# shellcheck source=bench/server/common.sh
. "$here/common.sh"
need_tools wrk nginx taskset
pin
make_work snake-noop-vs-nginx

start_server "$server" 127.0.1.1 "$work/empty.db" "$work/server.log" "${open_server[@]}"
start_nginx 127.0.9.1 7777
for address in 127.0.9.1 127.0.1.1; do
  wait_for "$address"
done

# run ADDRESS CONNECTIONS MODE: prints requests/s, p50, p99, p99.9 and the
# refused answers plus socket errors.
run() {
  local extra=()
  [ "$3" = new ] && extra=(-H "Connection: close")
  taskset -c "$wrk_cpus" wrk -t "$wrk_threads" -c "$2" -d "${seconds}s" --timeout 5s "${extra[@]}" \
    -s "$here/store-requests.lua" "http://$1:7777/" -- noop 2>&1 | wrk_totals - \
    | awk '{ print $1, $2, $3, $4, $5 + $6 }'
}

echo "server and nginx on cpus $server_cpus ($server_threads threads, $server_threads workers)," \
  "wrk on cpus $wrk_cpus ($wrk_threads threads), ${seconds} s a run, $rounds round(s)"
printf '%-5s %5s %-10s %10s %10s %6s   %s\n' round conns mode nginx/s noop/s ratio "p50/p99/p99.9 ms nginx | noop, errors"
for round in $(seq "$rounds"); do
  for connections in $connection_counts; do
    for mode in $modes; do
      read -r nrate n50 n99 n999 nbad < <(run 127.0.9.1 "$connections" "$mode")
      read -r srate s50 s99 s999 sbad < <(run 127.0.1.1 "$connections" "$mode")
      ratio=$(awk -v a="$srate" -v b="$nrate" 'BEGIN { printf "%.3f", b ? a / b : 0 }')
      printf '%-5s %5s %-10s %10s %10s %6s   %s/%s/%s | %s/%s/%s %s\n' "$round" "$connections" "$mode" "$nrate" \
        "$srate" "$ratio" "$n50" "$n99" "$n999" "$s50" "$s99" "$s999" \
        "$([ $((nbad + sbad)) -gt 0 ] && echo "errors $nbad | $sbad")"
      echo "$connections $mode $ratio $nrate $srate" >> "$work/ratios"
    done
  done
done
echo "median and range of noop/nginx (and of each side's requests/s) over the rounds:"
# median_range COLUMN LINES: "median (lowest-highest)" of one column.
median_range() {
  sort -n -k"$1","$1" <<< "$2" | awk -v k="$1" '{ v[NR] = $k }
    END { printf "%s (%s-%s)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
for connections in $connection_counts; do
  for mode in $modes; do
    lines=$(awk -v c="$connections" -v m="$mode" '$1 == c && $2 == m' "$work/ratios")
    printf '%5s %-10s ratio %s  nginx %s  noop %s\n' "$connections" "$mode" "$(median_range 3 "$lines")" \
      "$(median_range 4 "$lines")" "$(median_range 5 "$lines")"
  done
done
