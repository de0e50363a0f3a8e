#!/bin/sh
# Benchmark of verdan on generated data: RHS per second of CPU, peak RSS,
# instructions, and the ratio of verdan's time to two floors measured in the
# same run: its input copied once with dd bs=1M (reading it and writing as
# much in user space), and its input read once with every byte verdan writes
# (its transcoded copy and its outputs) written once. Wall and CPU times are the best of --runs; the load
# average is printed since other work on the machine inflates wall times.
#
# Usage: bench/verdan/bench_verdan.sh [--count N] [--runs R] [--seed S]
#                                     [--build-dir DIR] [--no-callgrind] [--keep]
#   --count N       RHS lines to generate (default 1000000), all six formats
#   --runs R        timed runs of each command; the best is kept (default 5)
#   --build-dir DIR a release build to use (default: build/release, configured
#                   and built here with the release preset)
#   --no-callgrind  skip the instruction count (one run under valgrind, about
#                   50 times slower than a plain run)
#   --keep          keep the temporary program directory
set -eu

count=1000000
runs=5
seed=2003
build_dir=
keep=0
callgrind=1
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-callgrind) callgrind=0; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "bench_verdan: error: unknown option '$1'" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/bench/bench_lib.sh"
if [ -z "$build_dir" ]; then
  build_dir=$src/build/release
  (cd "$src" && cmake --preset release >/dev/null && cmake --build build/release -j2 >/dev/null)
fi
prog=$build_dir/prog
for f in verdan rhsgen; do
  if [ ! -x "$prog/$f" ]; then
    echo "bench_verdan: error: '$prog/$f' not built" >&2
    exit 1
  fi
done
bench_require /usr/bin/time time
bench_require bc bc
# A program directory of its own: verdan, its tables, and wks/.
dir=$(mktemp -d "${TMPDIR:-/tmp}/bench_verdan.XXXXXX")
[ "$keep" = 1 ] || trap 'rm -rf "$dir"' EXIT INT TERM
cp "$prog/verdan" "$dir/"
found_tables=0
for t in "$prog"/*.tab; do
  [ -e "$t" ] || continue
  cp "$t" "$dir/"
  found_tables=1
done
[ "$found_tables" = 1 ] || echo "bench_verdan: warning: no table files in '$prog'" >&2
mkdir "$dir/wks"
input=$dir/wks/'$$$in.srt'

"$prog/rhsgen" --seed "$seed" --count "$count" --semester 1 --year 2003 \
  --format-errors 0.005 --blocking 0.01 --non-blocking 0.02 --sequence 0.02 \
  --out-of-period 0.01 --ccam-v0 0.01 --output "$input"
bytes=$(wc -c < "$input")

cat "$input" > /dev/null  # warm the page cache for every measurement
bench_machine
measure "$runs" "$src/bench/dd_floor.sh" "$dir" "$input"
floor_wall=$M_WALL floor_cpu=$M_CPU

# Each run writes its files anew, as the floor does: the last run's outputs
# are removed first, outside the timing. (Overwriting them costs the kernel
# more: it frees the cached pages of every output, and the file system
# starts writing each truncated file back when it is closed; a run-to-run
# difference that made the best of the runs depend on which came first.)
remove_outputs() { find "$dir/wks" -type f ! -name '$$$in.srt' -exec rm -f {} +; }
M_BEFORE=remove_outputs
measure "$runs" sh -c 'cd "$1" && exec ./verdan RHS.TXT bench 1 2003 0 > /dev/null 2>&1' sh "$dir"
M_BEFORE=
v_wall=$M_WALL v_cpu=$M_CPU v_rss=$M_RSS exit_code=$M_STATUS
out_bytes=$(cat "$dir"/wks/* | wc -c)
out_bytes=$((out_bytes - bytes))
measure "$runs" "$src/bench/dd_floor.sh" --write-total "$out_bytes" "$dir" "$input"
floor2_wall=$M_WALL floor2_cpu=$M_CPU
v_ir=n/a
[ "$callgrind" = 1 ] && v_ir=$(cd "$dir" && instructions ./verdan RHS.TXT bench 1 2003 0)
printf 'machine        : (again) load average %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

printf 'input          : %s RHS, %s bytes (seed %s, six formats); written %s bytes (transcoded copy and outputs)\n' \
  "$count" "$bytes" "$seed" "$out_bytes"
printf 'floor (dd)     : %s s wall, %s s CPU (best of %s): the input copied\n' "$floor_wall" "$floor_cpu" "$runs"
printf 'floor (writes) : %s s wall, %s s CPU (best of %s): the input read, %s bytes written\n' \
  "$floor2_wall" "$floor2_cpu" "$runs" "$out_bytes"
printf 'verdan         : %s s wall, %s s CPU, %s instructions (best of %s), exit code %s\n' \
  "$v_wall" "$v_cpu" "$(thousands "$v_ir")" "$runs" "$exit_code"
printf 'RHS per second : %s of CPU, %s of wall\n' \
  "$(echo "$count $v_cpu" | awk '{ if ($2 > 0) printf "%.0f", $1 / $2; else printf "n/a" }')" \
  "$(echo "$count $v_wall" | awk '{ if ($2 > 0) printf "%.0f", $1 / $2; else printf "n/a" }')"
printf 'instr. per RHS : %s\n' "$(echo "$v_ir $count" | awk '{ if ($1 ~ /^[0-9]+$/) printf "%.0f", $1 / $2; else printf "n/a" }')"
printf 'peak RSS       : %s kB\n' "$v_rss"
printf 'verdan / floor : %s (wall), %s (CPU against the floor wall)\n' \
  "$(ratio "$v_wall" "$floor_wall")" "$(ratio "$v_cpu" "$floor_wall")"
printf 'verdan / floor (writes): %s (wall), %s (CPU against that floor wall)\n' \
  "$(ratio "$v_wall" "$floor2_wall")" "$(ratio "$v_cpu" "$floor2_wall")"
if [ "$exit_code" != 0 ]; then
  echo "bench_verdan: error: verdan ended with exit code $exit_code; the figures above do not measure a full run. End of its log:" >&2
  tail -n 5 "$dir/wks/bench.log" 2>/dev/null | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r' >&2 || true
  echo >&2
  exit 1
fi
