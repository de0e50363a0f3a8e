#!/bin/sh
# The Bilan of a launch against the launch's size: for each count, a launch
# without chaining on generated data (faults of every kind), then
# `kestro-cli bilan` in each format, timed with /usr/bin/time -v (wall time
# and peak RSS). Reading is streamed, so the peak RSS should not grow with
# the count: compare the rows.
#
# Usage: bench/bilan/bench_bilan.sh [--counts "200000 1000000"] [--seed S]
#                                   [--build-dir DIR] [--keep]
#   --counts LIST   RHS lines to generate, one launch each (default "200000 1000000")
#   --build-dir DIR a build to use (default: build/release, configured and
#                   built here with the release preset)
#   --keep          keep the temporary folder
set -eu

counts="200000 1000000"
seed=2003
build_dir=
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --counts) counts=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "bench_bilan: error: unknown option '$1'" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/bench/bench_lib.sh"
if [ -z "$build_dir" ]; then
  build_dir=$src/build/release
  (cd "$src" && cmake --preset release >/dev/null && cmake --build build/release --target program_dir -j2 >/dev/null)
fi
prog=$build_dir/prog
for f in kestro-cli verdan sortsol libsortsol.so rhsgen; do
  if [ ! -e "$prog/$f" ]; then
    echo "bench_bilan: error: '$prog/$f' not built" >&2
    exit 1
  fi
done
bench_require /usr/bin/time time

root=$(mktemp -d "${TMPDIR:-/tmp}/bench_bilan.XXXXXX")
[ "$keep" = 1 ] || trap 'rm -rf "$root"' EXIT INT TERM
app=$root/prog
mkdir -p "$app/wks"
for f in kestro-cli verdan sortsol libsortsol.so "$prog"/*.tab; do
  cp "$prog/$(basename "$f")" "$app/"
done

bench_machine
printf '%-9s %-6s %12s %9s %12s %8s %8s\n' count format 'files bytes' 'wall s' 'peak RSS kB' codes 'exit'
for count in $counts; do
  rhs=$root/rhs.txt
  "$prog/rhsgen" --seed "$seed" --count "$count" --semester 1 --year 2003 --formats M11,M12,M13 \
    --format-errors 0.005 --blocking 0.02 --non-blocking 0.02 --sequence 0.02 \
    --out-of-period 0.01 --output "$rhs" 2>/dev/null
  rm -rf "$app/wks" && mkdir "$app/wks"
  "$app/kestro-cli" lancer --rhs "$rhs" --semestre 1 --annee 2003 --sans-chainage >/dev/null 2>&1 || {
    echo "bench_bilan: error: the launch of $count RHS failed" >&2
    exit 1
  }
  rm -f "$rhs"
  bytes=$(cat "$app/wks"/rhs.log "$app/wks"/rhs.rha "$app/wks"/rhs.dif "$app/wks"/rhs.*.err | wc -c)
  cat "$app/wks"/* >/dev/null  # warm the page cache
  for format in texte csv json; do
    out=$root/bilan.$format
    set +e
    /usr/bin/time -v -o "$root/time" "$app/kestro-cli" bilan --format "$format" >"$out" 2>"$root/err"
    status=$?
    set -e
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$root/time" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$root/time")
    codes=$(grep -c '^[0-9-]*;[0-9]*;\(oui\|non\);' "$out" || true)
    [ "$format" = csv ] || codes=-
    printf '%-9s %-6s %12s %9s %12s %8s %8s\n' "$count" "$format" "$bytes" "$wall" "$rss" "$codes" "$status"
  done
done
