#!/usr/bin/env bash
# A 100 MB input: `quorvalin like NEEDLE` against `grep -F -q NEEDLE` and a
# /regex/ search against `grep -E -q`, the needle on the last line so that
# every tool reads everything; each from the file redirected and piped in
# through cat, as `producer | quorvalin` sees it. Then the peak memory of
# quorvalin against the size of the input, both ways.
set -euo pipefail
bin=${1:?usage: large_input.sh QUORVALIN_BINARY}
source "$(dirname "$0")/common.sh"

input=$bench_tmp/input.txt
awk 'BEGIN {
  line = 0
  while (size < 100 * 1000 * 1000) {
    s = sprintf("%08d build step finished without warnings; elapsed %d ms, cache %s", line, line % 977, (line % 3 ? "hit" : "miss"))
    print s
    size += length(s) + 1
    line++
  }
  print "final: NEEDLE 4242 found"
}' >"$input"
bytes=$(stat -c %s "$input")
export BENCH_INPUT=$input

check() { "$@" <"$input" || { echo "does not pass: $*" >&2; exit 1; }; }
check "$bin" like NEEDLE
check "$bin" '/NEE+DLE [0-9]+/'
check grep -F -q NEEDLE
check grep -E -q 'NEE+DLE [0-9]+'

for how in redirected piped; do
  if [ $how = piped ]; then export BENCH_PIPED=1; limit=2; else unset BENCH_PIPED; limit=3; fi
  report "like NEEDLE ($how)" "$(best_ns 5 "$bin" like NEEDLE)" "$(best_ns 5 grep -F -q NEEDLE)" $limit
  report "/regex/ ($how)" "$(best_ns 5 "$bin" '/NEE+DLE [0-9]+/')" "$(best_ns 5 grep -E -q 'NEE+DLE [0-9]+')" $limit
done

for how in redirected piped; do
  if [ $how = piped ]; then export BENCH_PIPED=1; else unset BENCH_PIPED; fi
  for words in "like NEEDLE" "/NEE+DLE [0-9]+/"; do
    if [ "$words" = "like NEEDLE" ]; then kib=$(peak_kib "$bin" like NEEDLE); else kib=$(peak_kib "$bin" "$words"); fi
    r=$(ratio $((kib * 1024)) "$bytes")
    verdict=ok
    awk -v r="$r" 'BEGIN { exit !(r > 1.1) }' && verdict="OVER LIMIT"
    printf '%-38s peak %7d KiB for %d bytes of input: %sx (limit 1.1x) %s\n' \
      "memory, $how: $words" "$kib" "$bytes" "$r" "$verdict"
  done
done
