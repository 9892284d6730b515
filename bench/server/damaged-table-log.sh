#!/usr/bin/env bash
# How many log lines one damaged table costs under load: a database whose
# scores table's page is overwritten, 16 clients asking for new ids (which
# work) and posting games (which fail) for 10 s. The fault is one line
# however many requests meet it. Usage: damaged-table-log.sh [SERVER]
# (default build/server/snake-server); it binds 127.0.0.9:7777, so run it
# in a network namespace of its own: unshare -n bench/server/damaged-table-log.sh
set -euo pipefail
server=${1:-build/server/snake-server}
address=127.0.0.9
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ip link set lo up 2> /dev/null || true
serve() {
  "$server" --bind "$address" --db "$work/s.db" --log-level warning --ids-per-minute 0 2> "$work/$1" &
  pid=$!
  for _ in $(seq 200); do curl -s -o /dev/null "http://$address:7777/noop" && return; sleep 0.05; done
  echo "damaged-table-log: the server did not start" >&2
  exit 1
}
serve first.log
id=$(curl -s "http://$address:7777/getid" | python3 -c 'import json, sys; print(json.load(sys.stdin)["_id"])')
curl -s -o /dev/null "http://$address:7777/update?_id=$id&best_score=1&"
kill -TERM "$pid"
wait "$pid"
python3 - "$work/s.db" << 'PY'
import sqlite3, sys
path = sys.argv[1]
db = sqlite3.connect(path)
page = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'scores'").fetchone()[0]
size = db.execute("PRAGMA page_size").fetchone()[0]
db.close()
with open(path, "r+b") as file:
    file.seek((page - 1) * size)
    file.write(b"\x5a" * size)
PY
serve damaged.log
python3 - "$address" "$id" << 'PY'
import http.client, sys, threading, time
address, player = sys.argv[1], sys.argv[2]
end = time.time() + 10
counts = [0] * 16
def client(k):
    connection = http.client.HTTPConnection(address, 7777)
    while time.time() < end:
        path = f"/update?_id={player}&best_score=5&" if k % 2 else "/getid"
        try:
            connection.request("GET", path)
            connection.getresponse().read()
            counts[k] += 1
        except Exception:
            connection = http.client.HTTPConnection(address, 7777)
threads = [threading.Thread(target=client, args=(k,)) for k in range(16)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(f"damaged-table-log: {sum(counts)} requests in 10 s")
PY
kill -TERM "$pid"
wait "$pid" || true
echo "damaged-table-log: $(grep -c ' error store ' "$work/damaged.log" || true) fault lines," \
  "$(grep -c 'answering again' "$work/damaged.log" || true) recovery lines," \
  "$(wc -l < "$work/damaged.log") lines in all"
