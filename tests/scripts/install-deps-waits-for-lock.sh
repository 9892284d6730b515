#!/usr/bin/env bash
# scripts/install-deps while another package manager holds apt's lock: it
# says which lock it waits for, tries again and goes on once the lock is
# free; a lock held past SNAKE_APT_LOCK_WAIT fails with apt's own error.
# apt-get and dpkg-query are stand-ins on the PATH: the real lock is never
# touched.
set -euo pipefail
source_dir=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Nothing is installed, so install-deps asks apt for everything.
cat >"$bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
exit 1
FAKE
# The lock is held at the calls numbered in FAKE_APT_HELD; every call is
# logged.
cat >"$bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_APT_LOG"
calls=$(wc -l <"$FAKE_APT_LOG")
if [ "$FAKE_APT_HELD" = all ] || [[ " $FAKE_APT_HELD " == *" $calls "* ]]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  exit 100
fi
echo "apt-get $1 done"
FAKE
# Run as another user, install-deps calls apt-get through sudo.
cat >"$bin/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
chmod +x "$bin/dpkg-query" "$bin/apt-get" "$bin/sudo"
log="$bin/calls"

# Held while update is tried twice and install once.
: >"$log"
output=$(PATH="$bin:$PATH" FAKE_APT_LOG="$log" FAKE_APT_HELD="1 2 4" SNAKE_APT_LOCK_WAIT=60 \
  "$source_dir/scripts/install-deps" play 2>&1) || {
  echo "install-deps failed although the lock came free: $output" >&2
  exit 1
}
case "$output" in
  *"waiting (up to "*" s) for another package manager's lock: /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)"*) ;;
  *) echo "install-deps did not say what it waits for: $output" >&2; exit 1 ;;
esac
case "$output" in
  *"apt-get update done"*"apt-get install done"*) ;;
  *) echo "install-deps did not go on to update and install: $output" >&2; exit 1 ;;
esac
if [ "$(grep -c '^update' "$log")" -ne 3 ] || [ "$(grep -c '^install' "$log")" -ne 2 ]; then
  echo "install-deps called apt-get as: $(cat "$log")" >&2
  exit 1
fi

# Held for good: the wait is bounded and apt's error is what is reported.
: >"$log"
status=0
output=$(PATH="$bin:$PATH" FAKE_APT_LOG="$log" FAKE_APT_HELD=all SNAKE_APT_LOCK_WAIT=3 \
  "$source_dir/scripts/install-deps" play 2>&1) || status=$?
if [ "$status" -ne 100 ] || [[ "$output" != *"E: Could not get lock"* ]] || grep -q '^install' "$log"; then
  echo "install-deps with the lock held for good: status $status, $output" >&2
  exit 1
fi

# A wait that is not a number is refused before apt is asked.
: >"$log"
if PATH="$bin:$PATH" FAKE_APT_LOG="$log" SNAKE_APT_LOCK_WAIT=soon \
  "$source_dir/scripts/install-deps" play >/dev/null 2>&1 || [ -s "$log" ]; then
  echo "install-deps took SNAKE_APT_LOCK_WAIT=soon" >&2
  exit 1
fi
echo "install-deps waits for the lock and goes on"
