#!/usr/bin/env bash
# Makes the game's pictures for the README with the headless driver: a game
# in each maze (docs/game-maze-N.png) and the game-over display
# (docs/game-over.png). Usage: docs/game-screenshots.sh BINARY
set -euo pipefail
binary=${1:?usage: game-screenshots.sh BINARY}
docs=$(cd "$(dirname "$0")" && pwd)
for maze in 0 1 2 3 4 5; do
  # Four moves along the start row, which is free of walls in every maze.
  printf 'set level int 4\nset gametype int %d\nlaunch\nframes 1\npress -5\nadvance 1.2\nscreenshot %s\nquit\n' \
    "$maze" "$docs/game-maze-$maze.png" | "$binary" --headless > /dev/null
done
# In the box: down and left to the first food, then on into the wall.
printf 'set level int 8\nset gametype int 1\nlaunch\nframes 1\npress -5\npress 8\nadvance 0.2\npress 4\nadvance 0.5\nadvance 1.6\nscreenshot %s\nquit\n' \
  "$docs/game-over.png" | "$binary" --headless > /dev/null
