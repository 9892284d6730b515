#!/usr/bin/env bash
# Starts a PostgreSQL cluster of its own for the store benchmarks, in a new
# folder under FOLDER, on a Unix socket there only (as "nobody" when run as
# root: initdb refuses root). Durable as in production: fsync and
# synchronous commits on. Prints the address snake-server's --db takes;
# bench/server/postgres.sh stop FOLDER stops it.
# A new cluster has no WAL segments to recycle, and by default each new one
# is written full of zeros while every commit waits: at the benchmarks'
# rates a 16 MiB segment every two seconds, each stopping all commits for
# 35-40 ms, which a database that has run for a while does not do (its
# checkpoints recycle segments). Hence wal_init_zero=off: a new segment is
# allocated as it is written, as ext4 does.
# Usage: bench/server/postgres.sh start|stop FOLDER
set -euo pipefail
action=${1:?usage: postgres.sh start|stop FOLDER}
folder=${2:?usage: postgres.sh start|stop FOLDER}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "postgres: PostgreSQL's server binaries are missing (scripts/install-deps installs them)" >&2; exit 1; }
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
case "$action" in
start)
  mkdir -p "$folder"
  [ ${#as[@]} -eq 0 ] || chown nobody:nogroup "$folder"
  "${as[@]}" "$bin/initdb" -D "$folder/data" -A trust -U snake -E UTF8 --locale=C > "$folder/initdb.log"
  "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories=$folder -c shared_buffers=1GB -c max_connections=200 -c max_wal_size=4GB -c wal_init_zero=off" \
    start > /dev/null
  echo "postgresql://snake@/postgres?host=$folder"
  ;;
stop)
  "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop > /dev/null
  ;;
esac
