#!/usr/bin/env bash
# Launch to the first frame of the board, as a whole process with the
# headless driver: launch, one frame, quit. Measured three times: with the frame
# only stepped, and with it drawn and written as a PNG (the software
# renderer and the PNG encoder join in), and drawn with the launch's online
# requests in flight. Prints the median wall time of each.
# Usage: launch.sh BINARY [RUNS]
set -euo pipefail
source "$(dirname "$0")/median-wall.bash"
binary=${1:?usage: launch.sh BINARY [RUNS]}
runs=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'launch\nframes 1\nquit\n' > "$work/stepped"
printf 'launch\nframes 1\nscreenshot %s/frame.png\nquit\n' "$work" > "$work/drawn"
# The promotion and the ads switch are both asked at launch, and still in
# flight at the first frame (wherever the game server is, or is not).
printf 'set ads_retry int 0\nlaunch\nframes 1\nscreenshot %s/online.png\nquit\n' "$work" > "$work/online"

median_ms() {
  median_wall_us "$binary" "$1" "$runs" | awk '{ printf "%d.%03d", $1 / 1000, $1 % 1000 }'
}

# One run first, unmeasured, so that every measured run finds the file cache warm.
"$binary" --headless --script "$work/drawn" > /dev/null 2>&1
[ -s "$work/frame.png" ] || { echo "launch: no frame was drawn" >&2; exit 1; }

printf 'launch to first frame, stepped: median %s ms of %d runs\n' "$(median_ms "$work/stepped")" "$runs"
printf 'launch to first frame, drawn and saved: median %s ms of %d runs\n' "$(median_ms "$work/drawn")" "$runs"
printf 'launch to first frame, drawn and saved, online requests in flight: median %s ms of %d runs\n' \
  "$(median_ms "$work/online")" "$runs"
