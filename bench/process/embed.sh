#!/usr/bin/env bash
# The library's figures, in one run: a level-8 frame through the C interface
# beside the same frame on the headless backend (Google Benchmark, their
# runs interleaved so that a change of the machine's load falls on both
# alike), the same through JNI from Java, the size of libsnake-tavrin.so stripped, and launch
# to the first picture of the Java host beside the SDL window's, both under
# one Xvfb of their own (Mesa's software renderer, no sound device).
# Usage: embed.sh BINARY [RUNS]   (BINARY: build/app/snake-tavrin; the rest is
# found in the same build tree)
set -euo pipefail
binary=${1:?usage: embed.sh BINARY [RUNS]}
runs=${2:-11}
build=$(cd "$(dirname "$binary")/.." && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
library="$build/embed/libsnake-tavrin.so"
classes="$build/host/java/classes"
[ -f "$library" ] && [ -d "$classes" ] && [ -d "$build/bench/java-classes" ] ||
  { echo "embed: build the library and the Java classes first (a JDK is needed)" >&2; exit 1; }

"$build/bench/snake_bench" --benchmark_filter='Level8Frame(OnTheHeadlessBackend|ThroughTheCInterface)' \
  --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  2> /dev/null | grep -E '_(median|cv) '
java -cp "$classes:$build/bench/java-classes" snakebench.JniFrameBench "$library" "$root/resources" 9 2> /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip --strip-all -o "$work/stripped.so" "$library"
printf 'libsnake-tavrin.so: %d bytes stripped (%d as built, with debug information)\n' \
  "$(stat -c %s "$work/stripped.so")" "$(stat -c %s "$library")"

exec {display_pipe}<> <(:)
Xvfb -displayfd "$display_pipe" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
server=$!
number=""
read -r -t 10 number <&"$display_pipe" || true
exec {display_pipe}>&-
[ -n "$number" ] || { echo "embed: Xvfb did not start" >&2; kill "$server"; exit 1; }
trap 'kill "$server" 2> /dev/null || true; rm -rf "$work"' EXIT

# launch_ms COMMAND...: milliseconds from starting COMMAND to its line
# "first picture shown", then ends it. Each run on a new data directory.
launch_ms() {
  local start line shown="" pid
  start=$(date +%s%N)
  exec {out}< <(exec env DISPLAY=":$number" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$@" 2>&1)
  pid=$!
  while read -r -t 30 line <&"$out"; do
    if [[ $line == *"first picture shown"* ]]; then
      shown=$(date +%s%N)
      break
    fi
  done
  kill -TERM "$pid" 2> /dev/null || true
  exec {out}<&-
  wait "$pid" 2> /dev/null || true
  [ -n "$shown" ] || { echo "embed: no first picture from $1" >&2; return 1; }
  echo $(((shown - start) / 1000000))
}

summary() {
  sort -n | awk '{ a[NR] = $1 } END { printf "median %d ms of %d runs (%d - %d)", a[int((NR + 1) / 2)], NR, a[1], a[NR] }'
}

sdl=()
jvm=()
# One of each first, unmeasured, so that every measured run finds the file cache warm.
launch_ms "$binary" --data-dir "$work/warm-sdl" --server 127.0.0.254 > /dev/null
launch_ms java -cp "$classes" com.tavrin.snake.SwingHost --library "$library" --resources "$root/resources" \
  --data-dir "$work/warm-jvm" --server 127.0.0.254 > /dev/null
for run in $(seq "$runs"); do
  sdl+=("$(launch_ms "$binary" --data-dir "$work/sdl-$run" --server 127.0.0.254)")
  jvm+=("$(launch_ms java -cp "$classes" com.tavrin.snake.SwingHost --library "$library" \
    --resources "$root/resources" --data-dir "$work/jvm-$run" --server 127.0.0.254)")
done
printf 'launch to first picture, SDL window: %s\n' "$(printf '%s\n' "${sdl[@]}" | summary)"
printf 'launch to first picture, Java host on the library: %s\n' "$(printf '%s\n' "${jvm[@]}" | summary)"
