#!/usr/bin/env bash
# CPU of the game's window while it shows a still scene (the main menu after
# launch), as a whole process under Xvfb with Mesa's software renderer.
# Prints two figures: the steady state, from the process's CPU counters over
# SECONDS after its first picture, and /usr/bin/time's CPU / wall for the
# whole run, launch included. The X server's own CPU is not counted.
# Usage: desktop-still.sh BINARY [SECONDS]   (BINARY: build/app/snake-tavrin)
# desktop-busy.sh sources this file for measure_window.
set -euo pipefail

# measure_window NAME SECONDS PREPARE COMMAND...: runs COMMAND in a window of
# its own X server until SECONDS have passed after its first picture, then
# ends it. PREPARE (a function, or "true") runs after the first picture with
# DISPLAY set, to bring the window to the scene that is measured.
measure_window() {
  local name=$1 seconds=$2 prepare=$3
  shift 3
  local work ticks_per_second
  work=$(mktemp -d)
  ticks_per_second=$(getconf CLK_TCK)

  exec {display_pipe}<> <(:)
  Xvfb -displayfd "$display_pipe" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  local server=$!
  local number=""
  read -r -t 10 number <&"$display_pipe" || true
  exec {display_pipe}>&-
  if [ -z "$number" ]; then
    echo "$name: Xvfb did not start" >&2
    kill "$server" 2> /dev/null || true
    rm -rf "$work"
    return 1
  fi

  DISPLAY=":$number" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 \
    /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" 2> "$work/log" &
  local timer=$!
  local waited=0
  until grep -q "first picture shown" "$work/log" 2> /dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -gt 300 ] || ! kill -0 "$timer" 2> /dev/null; then
      echo "$name: no picture within 30 s" >&2
      cat "$work/log" >&2
      kill "$timer" "$server" 2> /dev/null || true
      rm -rf "$work"
      return 1
    fi
  done
  local game
  game=$(pgrep -P "$timer" | head -1)
  DISPLAY=":$number" "$prepare"
  # Let the launch settle (the board's start-up delays, the first frames).
  sleep 2
  local start_ticks end_ticks start_ns end_ns
  start_ticks=$(awk '{ print $14 + $15 }' "/proc/$game/stat")
  start_ns=$(date +%s%N)
  sleep "$seconds"
  end_ticks=$(awk '{ print $14 + $15 }' "/proc/$game/stat")
  end_ns=$(date +%s%N)
  kill -TERM "$game" 2> /dev/null || true
  wait "$timer" || true
  kill "$server" 2> /dev/null || true
  wait "$server" 2> /dev/null || true

  awk -v name="$name" -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
    -v ns=$((end_ns - start_ns)) 'BEGIN {
      cpu = ticks / hz; wall = ns / 1e9
      printf "%s, steady: %.2f CPU s over %.1f s = %.2f%% of one core\n", name, cpu, wall, 100 * cpu / wall }'
  if [ -s "$work/time" ]; then
    awk -v name="$name" '{ printf "%s, whole process: %.2f CPU s over %.1f s = %.2f%% of one core\n",
      name, $1 + $2, $3, 100 * ($1 + $2) / $3 }' "$work/time"
  fi
  rm -rf "$work"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  binary=${1:?usage: desktop-still.sh BINARY [SECONDS]}
  seconds=${2:-20}
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  measure_window "desktop still scene" "$seconds" true "$binary" --data-dir "$data"
fi
