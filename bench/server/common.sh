# shellcheck shell=bash disable=SC2034,SC2154
# The start-up the server benchmarks share, sourced by each of them after it
# has set `name` (the prefix of its messages), `here` (this folder) and, where
# it pins, `server_cpus` and `wrk_cpus`. Everything the benchmark starts goes
# into `pids`; the EXIT trap stops it, stops PostgreSQL if it was started in
# "$work/pg" and removes "$work" (kept with KEEP_WORK=1, for the servers'
# logs).

pids=()

# need_tools TOOL...: stops with a message naming the first one missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$name: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
  done
}

# pin: the thread counts of the two sides' cores, and as many open files as
# the hard limit allows (thousands of connections on each side). In
# `open_server`, the options of a server that refuses nothing a benchmark
# sends: as many threads as its cores, no limit of connections or new ids.
pin() {
  server_threads=$(taskset -c "$server_cpus" nproc)
  wrk_threads=$(taskset -c "$wrk_cpus" nproc)
  ulimit -n "$(ulimit -Hn)"
  open_server=(--threads "$server_threads" --connections 100000 --connections-per-address 100000 --ids-per-minute 0)
}

# wrk_threads_each SERVERS: the threads of each of SERVERS wrk processes
# sharing wrk's cores, at least one, and never fewer in all than the cores
# (two servers on three cores get two each, not one).
wrk_threads_each() {
  echo $(((wrk_threads + $1 - 1) / $1))
}

# make_work PREFIX [PARENT]: a new folder in `work`, readable by nginx's
# workers and PostgreSQL's "nobody", removed on exit.
make_work() {
  work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/$1-XXXXXX")
  chmod 755 "$work"
  trap cleanup EXIT
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ ! -d "$work/pg" ] || "$here/postgres.sh" stop "$work/pg" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}

# random_address: in `address`, a loopback address unlikely to be taken by
# another run (not printed: a subshell's RANDOM would not move this shell's).
random_address() {
  address="127.0.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 20))"
}

# start_server BINARY ADDRESS DATABASE LOG OPTION...: one snake-server on
# SERVER_CPUS, its pid in `server_started` and in `pids`.
start_server() {
  local binary=$1 address=$2 database=$3 log=$4
  shift 4
  taskset -c "$server_cpus" "$binary" --bind "$address" --db "$database" --log-level warning "$@" 2> "$log" &
  server_started=$!
  pids+=("$server_started")
}

# start_nginx ADDRESS PORT: nginx's fixed answer on SERVER_CPUS, as many
# workers as the server has threads.
start_nginx() {
  local user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
  sed -e "s|@USER@|$user|" -e "s|@WORKERS@|$server_threads|" -e "s|@WORK@|$work|g" -e "s|@ADDRESS@|$1|" \
    -e "s|@PORT@|$2|" "$here/nginx.conf" > "$work/nginx.conf"
  taskset -c "$server_cpus" nginx -e "$work/nginx-error.log" -p "$work" -c "$work/nginx.conf" &
  pids+=($!)
}

# wait_for ADDRESS [PORT]: until something accepts connections there.
wait_for() {
  local address=$1 port=${2:-7777}
  for _ in $(seq 600); do
    (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "$name: nothing answers on $address:$port" >&2
  exit 1
}

# fetch_ids FILE ADDRESS...: 256 player ids, fetched as the game does, from
# the servers in turn.
fetch_ids() {
  local file=$1 n address
  shift
  local from=("$@")
  for n in $(seq 256); do
    address=${from[$((n % ${#from[@]}))]}
    exec 3<>"/dev/tcp/$address/7777"
    printf 'GET /getid HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
    # The reply has no newline at its end: echo gives each id its line.
    # shellcheck disable=SC2005
    echo "$(sed -n 's/.*"_id":"\([0-9]*-[0-9a-f]*\)".*/\1/p' <&3)" >> "$file"
    exec 3>&-
  done
  [ "$(grep -c "^[0-9]*-[0-9a-f]\{32\}$" "$file")" -eq 256 ] \
    || { echo "$name: could not fetch 256 player ids into $file" >&2; head -3 "$file" >&2; exit 1; }
}

# wrk_totals FILE...: the summaries of wrk runs with store-requests.lua (one
# a server; "-" reads the standard input) as one line: the sum of their
# requests/s, the worst p50, p99 and p99.9 in ms, the refused answers and
# the socket errors.
wrk_totals() {
  cat "$@" | awk '
    /^requests:/ { rate += $2 / $6; refused += $4 }
    /^percentiles:/ { if ($2 > p50) p50 = $2; if ($3 > p99) p99 = $3; if ($4 > p999) p999 = $4 }
    /Socket errors/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) errors += $i + 0 }
    END { printf "%d %.2f %.2f %.2f %d %d\n", rate, p50, p99, p999, refused, errors }'
}
