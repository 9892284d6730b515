#!/usr/bin/env bash
# The Java host in a real window under an Xvfb of its own, driven by real X
# input from xdotool: its first picture shows, Enter starts a game and
# Backspace leaves it (the game is saved in the data directory), F4 shows the
# game's own leaderboard box (the library's, from the scores in the data
# directory, after asking the server, here none) no wider than the window,
# Escape on the menu quits and the host exits with status 0. Every step waits for what
# it needs (a log line, the saved game, the exit), pressing again meanwhile,
# since the window takes the keyboard only once a click has reached it.
# Usage: java-host-window.sh JAVA CLASSES LIBRARY RESOURCES
set -euo pipefail
java=$1 classes=$2 library=$3 resources=$4
command -v Xvfb > /dev/null && command -v xdotool > /dev/null || { echo "no Xvfb or xdotool: skipped"; exit 77; }
# A headless Java runtime has no window toolkit.
home=$("$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.home = //p')
[ -f "$home/lib/libawt_xawt.so" ] || { echo "the Java runtime at $home has no window toolkit: skipped"; exit 77; }
work=$(mktemp -d)
host="" server=""
cleanup() {
  [ -n "$host" ] && kill -KILL "$host" 2> /dev/null || true
  [ -n "$server" ] && kill "$server" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec {display_pipe}<> <(:)
Xvfb -displayfd "$display_pipe" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
server=$!
number=""
read -r -t 20 number <&"$display_pipe" || true
exec {display_pipe}>&-
[ -n "$number" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$number"

"$java" -cp "$classes" com.tavrin.snake.SwingHost --library "$library" --resources "$resources" \
  --data-dir "$work/data" --server 127.0.0.254 2> "$work/log" &
host=$!

# until_true SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; fails when SECONDS pass first.
until_true() {
  local limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
shown() { grep -q "first picture shown" "$work/log"; }
until_true 60 shown || { echo "no first picture; the host said:"; cat "$work/log"; exit 1; }
echo "ok: the first picture shows"

window=$(xdotool search --name "^Snake Tavrin$" | head -1)
[ -n "$window" ] || { echo "no window named Snake Tavrin"; exit 1; }
play_and_leave() {
  xdotool mousemove --window "$window" 5 5 click 1
  xdotool key Return
  sleep 0.3
  xdotool key BackSpace
  grep -q '"saved": true' "$work/data/settings.json" 2> /dev/null
}
until_true 30 play_and_leave || { echo "no saved game after Enter and Backspace"; cat "$work/log"; exit 1; }
echo "ok: Enter started a game and Backspace saved it"

leaderboard_shown() { xdotool search --onlyvisible --name "^Leaderboard$" > /dev/null 2>&1; }
open_leaderboard() {
  xdotool key F4
  until_true 3 leaderboard_shown
}
until_true 30 open_leaderboard || { echo "F4 showed no leaderboard box"; cat "$work/log"; exit 1; }
grep -q "the local scores are shown alone" "$work/log" \
  || { echo "the box is not the game's own leaderboard; the host said:"; cat "$work/log"; exit 1; }
box=$(xdotool search --onlyvisible --name "^Leaderboard$" | head -1)
box_width=$(xdotool getwindowgeometry --shell "$box" | sed -n 's/^WIDTH=//p')
window_width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
[ "$box_width" -le "$window_width" ] || { echo "the box is $box_width pixels wide, the window $window_width"; exit 1; }
# Its OK button, at the middle of its bottom row.
eval "$(xdotool getwindowgeometry --shell "$box" | sed -n 's/^\([XYH][A-Z]*\)=/box_\1=/p')"
close_leaderboard() {
  xdotool mousemove $((box_X + box_width / 2)) $((box_Y + box_HEIGHT - 20)) click 1
  sleep 0.2
  ! leaderboard_shown
}
until_true 10 close_leaderboard || { echo "OK did not close the leaderboard box"; exit 1; }
echo "ok: F4 showed the game's leaderboard box, $box_width pixels wide over a window of $window_width"

quit() {
  # The window takes the keyboard back once a click has reached it.
  xdotool mousemove --window "$window" 5 5 click 1
  xdotool key Escape
  ! kill -0 "$host" 2> /dev/null
}
until_true 30 quit || { echo "Escape on the menu did not end the host"; cat "$work/log"; exit 1; }
status=0
wait "$host" || status=$?
host=""
[ "$status" -eq 0 ] || { echo "the host exited with $status:"; cat "$work/log"; exit 1; }
echo "ok: Escape on the menu ended the host with status 0"
