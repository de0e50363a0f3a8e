# Shared helpers of the whole-program benchmarks (sourced, POSIX sh).
#
# Every figure is taken best of N runs (bench/run_once.py): the wall time and
# the CPU time (user + sys) are each the smallest seen, since on a shared
# machine other work only ever adds to them. Instruction counts come from
# callgrind (no hardware counters in these containers): they do not depend
# on the load, so they are the figure to compare between two builds.

bench_require() {  # bench_require TOOL DEBIAN_PACKAGE
  if ! command -v "$1" >/dev/null 2>&1 && [ ! -x "$1" ]; then
    echo "bench: error: '$1' missing (Debian package '$2')" >&2
    exit 1
  fi
}

# bench_machine: one line on the machine and its load right now.
bench_machine() {
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)
  printf 'machine        : %s, %s cores; load average %s\n' "${cpu:-unknown}" "$(nproc)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# measure RUNS CMD...: runs CMD (a program, not a shell function) RUNS times; the
# caller has set src to the source tree. Sets M_WALL and M_CPU (seconds,
# best of the runs), M_RSS (largest peak RSS in kB) and M_STATUS (the last
# exit status). A failing run does not stop the bench: the caller checks
# M_STATUS. When M_BEFORE names a command (a shell function may do), it runs
# before each run, outside the timing.
measure() {
  _runs=$1
  shift
  M_WALL= M_CPU= M_RSS=0 M_STATUS=0
  _tf=$(mktemp "${TMPDIR:-/tmp}/bench_time.XXXXXX")
  _i=0
  while [ "$_i" -lt "$_runs" ]; do
    [ -z "${M_BEFORE:-}" ] || $M_BEFORE
    python3 "$src/bench/run_once.py" "$_tf" "$@" || true
    _line=$(tail -n 1 "$_tf")
    _w=$(echo "$_line" | cut -d' ' -f1)
    _c=$(echo "$_line" | cut -d' ' -f2)
    _m=$(echo "$_line" | cut -d' ' -f3)
    M_STATUS=$(echo "$_line" | cut -d' ' -f4)
    if [ -z "$M_WALL" ] || [ "$(echo "$_w < $M_WALL" | bc -l)" = 1 ]; then M_WALL=$_w; fi
    if [ -z "$M_CPU" ] || [ "$(echo "$_c < $M_CPU" | bc -l)" = 1 ]; then M_CPU=$_c; fi
    [ "$_m" -gt "$M_RSS" ] && M_RSS=$_m
    _i=$((_i + 1))
  done
  rm -f "$_tf"
}

# instructions CMD...: the instructions CMD executes in user space (its child
# processes included), counted by callgrind. Prints the count, or "n/a"
# without valgrind.
instructions() {
  if ! command -v valgrind >/dev/null 2>&1; then
    echo n/a
    return
  fi
  _cg=$(mktemp -d "${TMPDIR:-/tmp}/bench_cg.XXXXXX")
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$_cg/cg.%p" \
    "$@" >/dev/null 2>&1 || true
  # Each process writes its own file; its "summary: N" line is its count.
  cat "$_cg"/cg.* 2>/dev/null | awk '/^summary:/ {s += $2; found = 1} END {
    if (found) printf "%.0f\n", s; else print "n/a" }'
  rm -rf "$_cg"
}

# ratio A B: A / B with two decimals ("n/a" when B is zero or missing).
ratio() {
  echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else printf "n/a" }'
}

# thousands N: N with a comma every three digits (n/a passes through).
thousands() {
  echo "$1" | sed -e ':a' -e 's/^\([0-9]\{1,\}\)\([0-9]\{3\}\)/\1,\2/' -e 'ta'
}
