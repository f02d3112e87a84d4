# Shared by the benchmark scripts: timing of repeated commands, ratios and
# a temporary directory that is removed on exit.

bench_tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvalin-bench-XXXXXX")
trap 'rm -rf "$bench_tmp"' EXIT

now_ns() { date +%s%N; }

# Runs the command once with its standard input from $BENCH_INPUT (else the
# null device): redirected from the file, or piped in through cat when
# $BENCH_PIPED is set, as `producer | command` sees it.
feed() {
  if [ -n "${BENCH_PIPED:-}" ]; then
    cat "$BENCH_INPUT" | "$@"
  else
    "$@" <"${BENCH_INPUT:-/dev/null}"
  fi
}

# Nanoseconds that one run of the command takes, the best of `rounds`
# runs (the least disturbed one), its input as `feed` gives it. The
# command's exit status is ignored: mismatches are expected.
best_ns() {
  local rounds=$1; shift
  local best=0 t0 t1 i
  for ((i = 0; i < rounds; i++)); do
    t0=$(now_ns)
    feed "$@" >/dev/null 2>&1 || true
    t1=$(now_ns)
    if ((best == 0 || t1 - t0 < best)); then best=$((t1 - t0)); fi
  done
  echo "$best"
}

# "a / b" with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }

# Peak resident memory of one run in KiB, its input as `feed` gives it.
peak_kib() {
  feed /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# One result line: name, ours, baseline, ratio, limit.
report() {
  local name=$1 ours=$2 base=$3 limit=$4
  local r; r=$(ratio "$ours" "$base")
  local verdict=ok
  awk -v r="$r" -v l="$limit" 'BEGIN { exit !(r > l) }' && verdict="OVER LIMIT"
  printf '%-28s quorvalin %10s  baseline %10s  ratio %5sx (limit %sx) %s\n' \
    "$name" "$(ms "$ours")" "$(ms "$base")" "$r" "$limit" "$verdict"
}
