#!/bin/sh
# Whole launch against its parts: `kestro-cli lancer` in mode 1 (own link
# file) on generated data, then the same steps run by hand one after the
# other (sort job 1 with the sortsol tool, verdan, jobs 2 to 4, etape1, jobs 5
# to 7, etape2) with the job files the front end writes. Each step is
# given with its floor (its inputs copied once with dd bs=1M); the launch is
# given as a ratio to the best whole sequence of the parts (each run is a
# launch then the parts, so that both meet the same load) and to the sum of
# each step's best. Wall and CPU (user + sys) times are the best of --runs;
# the load average is printed since other work on the machine inflates wall
# times.
#
# Usage: bench/launch/bench_launch.sh [--count N] [--runs R] [--seed S]
#                                     [--build-dir DIR] [--callgrind] [--keep]
#   --count N       RHS lines to generate (default 1000000), formats M11 to M13
#   --runs R        timed runs of the launch and of the sequence of parts; the
#                   best of each step is kept (default 5)
#   --build-dir DIR a release build to use (default: build/release, configured
#                   and built here with the release preset)
#   --callgrind     also count the instructions of the launch and of each part
#                   (one more run of each under valgrind, about 50 times slower)
#   --keep          keep the temporary folders
set -eu

count=1000000
runs=5
seed=2003
build_dir=
keep=0
callgrind=0
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "bench_launch: error: unknown option '$1'" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/bench/bench_lib.sh"
if [ -z "$build_dir" ]; then
  build_dir=$src/build/release
  (cd "$src" && cmake --preset release >/dev/null && cmake --build build/release -j2 >/dev/null)
fi
prog=$build_dir/prog
for f in kestro-cli verdan etape1 etape2 sortsol libsortsol.so libcrclavix.so rhsgen chaingen; do
  if [ ! -e "$prog/$f" ]; then
    echo "bench_launch: error: '$prog/$f' not built" >&2
    exit 1
  fi
done
bench_require /usr/bin/time time
bench_require bc bc

# The program directory as installed, its working folder, and the user's data.
root=$(mktemp -d "${TMPDIR:-/tmp}/bench_launch.XXXXXX")
[ "$keep" = 1 ] || trap 'rm -rf "$root"' EXIT INT TERM
app=$root/prog
data=$root/data
mkdir -p "$app/wks" "$data" "$root/floor"
for f in kestro-cli verdan etape1 etape2 sortsol libsortsol.so libcrclavix.so "$prog"/*.tab; do
  cp "$prog/$(basename "$f")" "$app/"
done
w=$app/wks
rhs=$data/rhs.txt
ano=$data/anohosp.txt
"$prog/rhsgen" --seed "$seed" --count "$count" --semester 1 --year 2003 --formats M11,M12,M13 \
  --format-errors 0.005 --blocking 0.01 --non-blocking 0.02 --sequence 0.02 \
  --out-of-period 0.01 --ccam-v0 0.01 --output "$rhs" >/dev/null
"$prog/chaingen" --seed "$seed" --rhs "$rhs" --ano-hosp "$ano" --repeat-admin 2 >/dev/null
cat "$rhs" "$ano" >/dev/null  # warm the page cache

bench_machine

# ---- the parts, with the front end's sort job files ----
spec() {  # spec FILE INPUT OUTPUT LOG KEY [FILTER]: a chaining job
  {
    printf 'INPUTFILE(%s)\r\nOUTPUTFILE(%s)\r\n' "$2" "$3"
    printf 'FILETYPE(DELIMITED,"0x00" ,"0x0D,0x0A")\r\nLOGFILE(%s,TRUE)\r\n%s\r\n' "$4" "$5"
    [ -z "${6:-}" ] || printf 'FILTER(DUPLICATES,%s)\r\n' "$6"
  } >"$1"
}
specs=$root/specs
mkdir "$specs"
# Job 1: the M1x formats carry a 12-character header.
{
  printf 'INPUTFILE(%s)\r\nOUTPUTFILE(%s )\r\n' "$rhs" "$w/\$\$\$in.srt"
  printf 'FILETYPE(DELIMITED,"0x00" ,"0x0D,0x0A")\r\n'
  printf 'KEY(String,ASC,0,24,7)\r\nKEY(String,ASC,0,88,4)\r\nKEY(UIntS,ASC,0,86,2)\r\n'
  printf 'KEY(Date,ASC,0,66,"DDMMYYYY")\r\nKEY(Date,ASC,0,76,"DDMMYYYY")\r\n'
} >"$specs/job1.ssp"
log=$w/etape1.err
spec "$specs/job2.ssp" "$ano" "$w/anohosp1b.srt" "$log" 'KEY(String,ASC,0,25,20)' RECORD
spec "$specs/job3.ssp" "$w/anohosp1b.srt" "$w/anohosp1.srt" "$log" 'KEY(String,ASC,0,25,20)' KEYS
spec "$specs/job4.ssp" "$w/HOSPMSI.\$\$\$" "$w/hospmsi1.srt" "$log" 'KEY(String,ASC,0,7,20)' RECORD
spec "$specs/job5.ssp" "$w/ano-pmsi.\$\$\$" "$w/ano-pmsi.\$\$\$.srt1" "$log" 'KEY(String,ASC,0,22,7)' RECORD
spec "$specs/job6.ssp" "$w/ano-pmsi.\$\$\$.srt1" "$w/ano-pmsi.\$\$\$.srt" "$log" 'KEY(String,ASC,0,22,7)' KEYS
spec "$specs/job7.ssp" "$w/srhab.\$\$\$" "$w/srhab.\$\$\$.srt" "$log" 'KEY(String,ASC,0,0,7)' RECORD

# Steps in launch order: name, then the command (run from the program
# directory, as the front end starts them).
steps="job1 verdan job2 job3 job4 etape1 job5 job6 job7 etape2"
step_cmd() {
  case "$1" in
    job*) echo "$app/sortsol $specs/$1.ssp" ;;
    verdan) echo "$app/verdan $rhs rhs 1 2003 1" ;;
    etape1) echo "$app/etape1 $w/anohosp1.srt $w/hospmsi1.srt" ;;
    etape2) echo "$app/etape2 rhs" ;;
  esac
}
step_inputs() {
  case "$1" in
    job1) echo "$rhs" ;;
    verdan) echo "$w/\$\$\$in.srt" ;;
    job2) echo "$ano" ;;
    job3) echo "$w/anohosp1b.srt" ;;
    job4) echo "$w/hospmsi.\$\$\$" ;;
    etape1) echo "$w/anohosp1.srt $w/hospmsi1.srt" ;;
    job5) echo "$w/ANO-PMSI.\$\$\$" ;;
    job6) echo "$w/ano-pmsi.\$\$\$.srt1" ;;
    job7) echo "$w/srhab.\$\$\$" ;;
    etape2) echo "$w/ano-pmsi.\$\$\$.srt $w/srhab.\$\$\$.srt $w/rhs.rha" ;;
  esac
}
# Paths hold no blanks here (mktemp names): the commands split on them.
case "$root" in *' '*) echo "bench_launch: error: TMPDIR with a blank" >&2; exit 1 ;; esac

# Each run is one launch then the same steps by hand, so that both meet the
# same load (on a shared machine it changes from one minute to the next);
# each starts from an empty working folder, as the first launch does.
i=0
while [ "$i" -lt "$runs" ]; do
  rm -rf "$w"
  mkdir "$w"
  measure 1 sh -c 'exec "$@" >/dev/null 2>&1' sh \
    "$app/kestro-cli" lancer --rhs "$rhs" --ano-hosp "$ano" --semestre 1 --annee 2003
  echo "$M_WALL $M_CPU $M_RSS $M_STATUS" >"$root/l.$i"
  if [ "$M_STATUS" != 0 ]; then
    echo "bench_launch: error: kestro-cli lancer ended with exit status $M_STATUS" >&2
    exit 1
  fi
  rm -rf "$w"
  mkdir "$w"
  for s in $steps; do
    # shellcheck disable=SC2046
    (cd "$app" && measure 1 $(step_cmd "$s") >/dev/null 2>&1 && echo "$M_WALL $M_CPU $M_RSS $M_STATUS") >"$root/t.$s.$i"
  done
  i=$((i + 1))
done
# The launch: best wall and CPU of the runs, largest peak RSS.
l_wall= l_cpu= l_rss=0
for f in "$root"/l.*; do
  read -r tw tc tm _ <"$f"
  if [ -z "$l_wall" ] || [ "$(echo "$tw < $l_wall" | bc -l)" = 1 ]; then l_wall=$tw; fi
  if [ -z "$l_cpu" ] || [ "$(echo "$tc < $l_cpu" | bc -l)" = 1 ]; then l_cpu=$tc; fi
  [ "$tm" -gt "$l_rss" ] && l_rss=$tm
done
# The parts run by hand: the best whole sequence, compared like for like
# with the best launch (the sum of each step's best, printed below as
# "parts", is lower than any run gave when the load varies).
seq_wall= seq_cpu=
i=0
while [ "$i" -lt "$runs" ]; do
  run_wall=0 run_cpu=0
  for s in $steps; do
    read -r tw tc _ _ <"$root/t.$s.$i"
    run_wall=$(echo "$run_wall + $tw" | bc -l)
    run_cpu=$(echo "$run_cpu + $tc" | bc -l)
  done
  if [ -z "$seq_wall" ] || [ "$(echo "$run_wall < $seq_wall" | bc -l)" = 1 ]; then seq_wall=$run_wall; fi
  if [ -z "$seq_cpu" ] || [ "$(echo "$run_cpu < $seq_cpu" | bc -l)" = 1 ]; then seq_cpu=$run_cpu; fi
  i=$((i + 1))
done
for s in $steps; do
  # shellcheck disable=SC2046
  measure "$runs" "$src/bench/dd_floor.sh" "$root/floor" $(step_inputs "$s")
  echo "$M_WALL $M_CPU" >"$root/f.$s"
  ir=n/a
  # shellcheck disable=SC2046
  [ "$callgrind" = 1 ] && ir=$(cd "$app" && instructions $(step_cmd "$s"))
  echo "$ir" >"$root/i.$s"
done
# The launch's instructions last: it removes the files the steps above read.
l_ir=n/a
if [ "$callgrind" = 1 ]; then
  rm -rf "$w"
  mkdir "$w"
  l_ir=$(instructions "$app/kestro-cli" lancer --rhs "$rhs" --ano-hosp "$ano" --semestre 1 --annee 2003)
fi
printf 'machine        : (again) load average %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'input          : %s RHS, %s bytes (seed %s, formats M11 to M13); ANO-HOSP %s bytes\n' \
  "$count" "$(wc -c <"$rhs")" "$seed" "$(wc -c <"$ano")"
printf '%-8s %9s %9s %9s %7s %7s %16s\n' step 'wall s' 'CPU s' 'floor s' '/floor' 'exit' instructions
sum_wall=0 sum_cpu=0 sum_floor=0 status_all=0
for s in $steps; do
  best_w= best_c= st=0
  for f in "$root"/t."$s".*; do
    read -r tw tc _ ts <"$f"
    [ "$ts" = 0 ] || st=$ts
    if [ -z "$best_w" ] || [ "$(echo "$tw < $best_w" | bc -l)" = 1 ]; then best_w=$tw; fi
    if [ -z "$best_c" ] || [ "$(echo "$tc < $best_c" | bc -l)" = 1 ]; then best_c=$tc; fi
  done
  read -r fw _ <"$root/f.$s"
  printf '%-8s %9s %9s %9s %7s %7s %16s\n' "$s" "$best_w" "$best_c" "$fw" "$(ratio "$best_w" "$fw")" \
    "$st" "$(thousands "$(cat "$root/i.$s")")"
  # sortsol ends with 1 on a warning such as removed duplicates; only a
  # program's failure counts.
  case "$s" in job*) ;; *) [ "$st" = 0 ] || status_all=$st ;; esac
  sum_wall=$(echo "$sum_wall + $best_w" | bc -l)
  sum_cpu=$(echo "$sum_cpu + $best_c" | bc -l)
  sum_floor=$(echo "$sum_floor + $fw" | bc -l)
done
printf '%-8s %9.2f %9.2f %9.2f %7s\n' 'parts' "$sum_wall" "$sum_cpu" "$sum_floor" "$(ratio "$sum_wall" "$sum_floor")"
printf '%-8s %9s %9s %9s %7s %7s %16s\n' 'launch' "$l_wall" "$l_cpu" '' "$(ratio "$l_wall" "$sum_floor")" 0 \
  "$(thousands "$l_ir")"
printf '%-8s %9.2f %9.2f %9s %7s\n' 'sequence' "$seq_wall" "$seq_cpu" '' "$(ratio "$seq_wall" "$sum_floor")"
printf 'launch / parts : %s (wall), %s (CPU) against the best sequence of parts; %s (wall) against the sum of the steps'"'"' bests; launch peak RSS %s kB\n' \
  "$(ratio "$l_wall" "$seq_wall")" "$(ratio "$l_cpu" "$seq_cpu")" "$(ratio "$l_wall" "$sum_wall")" "$l_rss"
if [ "$status_all" != 0 ]; then
  echo "bench_launch: error: a program of the parts ended with exit status $status_all" >&2
  exit 1
fi
