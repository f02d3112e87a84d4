#!/usr/bin/env bash
# The test runner's cost per case against bare bash spawns, measured in one
# run:
# - 200 console checks (`$ echo hello-N` and its line) against 200 runs of
#   the same scripts by spawn_baseline (posix_spawn and waitpid);
# - 200 bash blocks with a piped check (`echo hello-N | quorvalin hello-N`)
#   against spawn_baseline running those scripts, which is the floor plus
#   one start-up of the tool per check;
# - a document of SCALE_CASES (default 10000) console checks against one of
#   a tenth of that, and the peak memory of the larger run.
set -euo pipefail
build=${1:?usage: runner.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/common.sh"
bin=$build/cli/quorvalin
baseline=$build/bench/spawn_baseline
export PATH="$build/cli:$PATH"
scale=${SCALE_CASES:-10000}

# console_doc N FILE: N console blocks; bash_doc N FILE: N piped checks;
# scripts N FILE / piped_scripts N FILE: the same commands, one per line.
console_doc() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
    printf "```console quorvalin\n$ echo hello-%d\nhello-%d\n```\n\n", i, i }' >"$2"
}
bash_doc() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
    printf "```bash\necho hello-%d | quorvalin hello-%d\n```\n\n", i, i }' >"$2"
}
scripts() { awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "echo hello-%d\n", i }' >"$2"; }
piped_scripts() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "echo hello-%d | quorvalin hello-%d\n", i, i }' >"$2"
}

d=$bench_tmp
console_doc 200 "$d/console.md"
bash_doc 200 "$d/piped.md"
scripts 200 "$d/console.txt"
piped_scripts 200 "$d/piped.txt"

check() { "$@" >/dev/null 2>&1 || { echo "does not pass: $*" >&2; exit 1; }; }
check "$bin" test "$d/console.md"
check "$bin" test "$d/piped.md"
check "$baseline" "$d/console.txt"
check "$baseline" "$d/piped.txt"

# Ours and the baseline alternate, best of three each, so that both see the
# same load on the machine.
best_pair() {
  local ours=0 base=0 o b round
  for round in 1 2 3; do
    o=$(best_ns 1 "$1" test "$2")
    b=$(best_ns 1 "$baseline" "$3")
    ((ours == 0 || o < ours)) && ours=$o
    ((base == 0 || b < base)) && base=$b
  done
  echo "$ours $base"
}
read -r ours base < <(best_pair "$bin" "$d/console.md" "$d/console.txt")
report "200 console checks" "$ours" "$base" 1.05
read -r ours base < <(best_pair "$bin" "$d/piped.md" "$d/piped.txt")
report "200 piped checks" "$ours" "$base" 1.05

small=$((scale / 10))
console_doc "$small" "$d/small.md"
console_doc "$scale" "$d/large.md"
# The tool's own CPU time in ns (user and system, without its children's),
# read from /proc while it runs: bash's start-up dominates the wall-clock
# time and swings with the machine's load, this does not.
own_cpu_ns() {
  "$bin" test "$1" >/dev/null 2>&1 &
  local pid=$! ticks=0 stat fields
  while stat=$(cat "/proc/$pid/stat" 2>/dev/null); do
    read -r -a fields <<<"${stat##*) }"
    ticks=$((fields[11] + fields[12]))
    [[ ${fields[0]} == Z ]] && break
    sleep 0.05
  done
  wait "$pid" || true
  echo $((ticks * 1000000000 / $(getconf CLK_TCK)))
}

# One run of each, timed around /usr/bin/time, which also gives the peak.
timed_peak() {
  local t0 t1 kib
  t0=$(now_ns)
  kib=$(peak_kib "$bin" test "$1")
  t1=$(now_ns)
  echo "$((t1 - t0)) $kib"
}
read -r small_ns _ < <(timed_peak "$d/small.md")
read -r large_ns kib < <(timed_peak "$d/large.md")
report "$scale vs $small cases" "$large_ns" "$small_ns" 10.5
report "$scale vs $small, own CPU" "$(own_cpu_ns "$d/large.md")" "$(own_cpu_ns "$d/small.md")" 10.5
verdict=ok
((kib < 64 * 1024)) || verdict="OVER LIMIT"
printf '%-28s peak memory %d KiB (limit 65536 KiB) %s\n' "$scale cases" "$kib" "$verdict"
