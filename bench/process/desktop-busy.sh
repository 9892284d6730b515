#!/usr/bin/env bash
# CPU of the window while 4,608 of ~13,000 dots change 48 times a second (the
# game at its fastest level), drawn by desktop-load through the game's own
# window, loop and renderer; then of the game itself at level 8, started from
# the menu with xdotool; then of a bare SDL window that repaints its surface
# 60 times a second, the yardstick. Measured as desktop-still.sh measures.
# Usage: desktop-busy.sh BINARY [SECONDS]   (BINARY: build/app/snake-tavrin;
# desktop-load is taken from build/bench/ beside it)
set -euo pipefail
here=$(dirname "$0")
source "$here/desktop-still.sh"
binary=${1:?usage: desktop-busy.sh BINARY [SECONDS]}
seconds=${2:-20}
load="$(dirname "$binary")/../bench/desktop-load"
bare="$(dirname "$binary")/../bench/bare-window"
[ -x "$load" ] || { echo "desktop-busy: no $load; build the desktop-load target" >&2; exit 1; }
[ -x "$bare" ] || { echo "desktop-busy: no $bare; build the bare-window target" >&2; exit 1; }
# desktop-load ends itself; give it time for the launch, the settling and the measurement.
measure_window "desktop busy scene" "$seconds" true "$load" --seconds $((seconds + 10))

# Enter picks "New game" on a fresh menu and an arrow key sets the snake off;
# on the classic field it runs round its row for as long as it is let.
start_game() {
  local window
  window=$(xdotool search --name "^Snake Tavrin$" | head -1)
  xdotool key --window "$window" Return
  sleep 0.2
  xdotool key --window "$window" Right
}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf '{"level": 8}\n' > "$data/settings.json"
measure_window "desktop game at level 8" "$seconds" start_game "$binary" --data-dir "$data"
measure_window "bare SDL window repainting at 60 Hz" "$seconds" true "$bare" --seconds $((seconds + 10))
