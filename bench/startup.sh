#!/usr/bin/env bash
# Start-up cost: 500 runs of `echo hi | quorvalin hi` against 500 runs of
# `echo hi | grep -qx hi`, each measured as a whole loop, best of 3 loops.
set -euo pipefail
bin=${1:?usage: startup.sh QUORVALIN_BINARY}
source "$(dirname "$0")/common.sh"

runs=500
loop_ns() {
  local t0 t1 i
  t0=$(now_ns)
  for ((i = 0; i < runs; i++)); do echo hi | "$@"; done
  t1=$(now_ns)
  echo $((t1 - t0))
}

echo hi | "$bin" hi || { echo "quorvalin does not pass 'echo hi | quorvalin hi'" >&2; exit 1; }
ours=0 base=0
for round in 1 2 3; do
  o=$(loop_ns "$bin" hi)
  g=$(loop_ns grep -qx hi)
  ((ours == 0 || o < ours)) && ours=$o
  ((base == 0 || g < base)) && base=$g
done
report "startup (500 runs)" "$ours" "$base" 1.2
