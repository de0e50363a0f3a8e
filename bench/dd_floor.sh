#!/bin/sh
# dd_floor.sh OUTDIR FILE...: copies each FILE into OUTDIR with dd bs=1M and
# removes the copies: reading the inputs and writing as much, once, in user
# space. Timed by the benches as the floor of a program with those inputs.
set -eu
out=$1
shift
k=0
for f in "$@"; do
  dd if="$f" of="$out/floor.$k" bs=1M status=none
  k=$((k + 1))
done
rm -f "$out"/floor.*
