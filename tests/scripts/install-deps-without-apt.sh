#!/usr/bin/env bash
# scripts/install-deps on a system without apt: it says so, names what the
# build needs, installs nothing and lets the build go on (status 0).
set -euo pipefail
source_dir=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Nothing but a shell on the PATH: no apt-get, no dpkg-query, no sudo.
ln -s "$(command -v bash)" "$bin/bash"
for mode in "" play; do
  output=$(PATH="$bin" "$source_dir/scripts/install-deps" $mode 2>&1) || {
    echo "install-deps $mode failed without apt: $output" >&2
    exit 1
  }
  case "$output" in
    *"no apt-get or dpkg-query here, so nothing is installed"*libsdl2-dev*) ;;
    *) echo "install-deps $mode said: $output" >&2; exit 1 ;;
  esac
done
echo "install-deps goes on without apt"
