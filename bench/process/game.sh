#!/usr/bin/env bash
# A game of 10,000 ticks at level 8 as a whole process with the headless
# driver: a new game from the menu, the snake left running round its row
# (it never meets itself there), a dump at the end to check that the game
# still runs. Prints the median wall time of the runs; the target is 2 s.
# Usage: game.sh BINARY [RUNS]
set -euo pipefail
source "$(dirname "$0")/median-wall.bash"
binary=${1:?usage: game.sh BINARY [RUNS]}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 10,000 ticks of 0.03125 / 1.5 s each, and a little to spare.
printf 'set level int 8\nlaunch\nframes 1\npress -5\nadvance 208.34\ndump\nquit\n' > "$work/script"

"$binary" --headless --script "$work/script" > "$work/dump" 2> /dev/null
grep -q '"running":true' "$work/dump" || { echo "game: the game did not last 10,000 ticks" >&2; exit 1; }

median=$(median_wall_us "$binary" "$work/script" "$runs" | awk '{ printf "%d.%03d", $1 / 1000000, ($1 / 1000) % 1000 }')
printf 'game of 10,000 ticks at level 8: median %s s of %d runs (target under 2 s)\n' "$median" "$runs"
