#!/bin/sh
# dd_floor.sh [--write-total BYTES] OUTDIR FILE...: copies each FILE into
# OUTDIR with dd bs=1M and removes the copies: reading the inputs and writing
# as much, once, in user space. Timed by the benches as the floor of a
# program with those inputs. With --write-total, as many more bytes (from
# /dev/zero) as bring the bytes written to BYTES: the floor of a program that
# reads those inputs once and writes BYTES in all.
set -eu
total=
if [ "${1:-}" = --write-total ]; then
  total=$2
  shift 2
fi
out=$1
shift
k=0
copied=0
for f in "$@"; do
  dd if="$f" of="$out/floor.$k" bs=1M status=none
  copied=$((copied + $(wc -c < "$f")))
  k=$((k + 1))
done
if [ -n "$total" ] && [ "$total" -gt "$copied" ]; then
  dd if=/dev/zero of="$out/floor.extra" bs=1M count=$(((total - copied) / 1048576)) status=none
  rest=$(((total - copied) % 1048576))
  [ "$rest" -eq 0 ] || head -c "$rest" /dev/zero >> "$out/floor.extra"
fi
rm -f "$out"/floor.*
