# Sourced by the process benchmarks (not run on its own: its name does not
# end in .sh). median_wall_us BINARY SCRIPT RUNS prints the median wall time,
# in microseconds, of RUNS headless runs of SCRIPT.
median_wall_us() {
  local binary=$1 script=$2 runs=$3 times=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$binary" --headless --script "$script" > /dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
