#!/usr/bin/env bash
# scripts/compile, the launcher of the Makefile's build folder: strict, a
# warning stops the compile; lenient, it is printed, the object is made and
# dated 1970, so that the next build compiles it again; a clean source is
# compiled the same either way.
set -euo pipefail
source_dir=$1
compiler=${2:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int warns(int unused) { return 0; }\n' >"$work/warns.cpp"
printf 'int clean(int used) { return used; }\n' >"$work/clean.cpp"
compile() {
  SNAKE_STRICT_WARNINGS=$1 "$source_dir/scripts/compile" "$compiler" -Wall -Wextra -c "$work/$2.cpp" -o "$work/$2.o"
}

if compile ON warns 2>"$work/said"; then
  echo "a strict compile went past a warning" >&2
  exit 1
fi
grep -q 'unused' "$work/said" || { echo "the strict compile did not say why: $(cat "$work/said")" >&2; exit 1; }

rm -f "$work/warns.o"
compile OFF warns 2>"$work/said" || { echo "a lenient compile failed: $(cat "$work/said")" >&2; exit 1; }
grep -q 'warning:' "$work/said" || { echo "the lenient compile hid its warning" >&2; exit 1; }
[ "$(stat -c %Y "$work/warns.o")" -eq 0 ] || { echo "the object that warned is not dated 1970" >&2; exit 1; }

for mode in ON OFF; do
  compile $mode clean 2>"$work/said" || { echo "$mode: the clean source failed: $(cat "$work/said")" >&2; exit 1; }
  [ "$(stat -c %Y "$work/clean.o")" -gt 0 ] || { echo "$mode: the clean object is dated 1970" >&2; exit 1; }
done
echo "scripts/compile stops at warnings only when strict"
