#!/usr/bin/env bash
# An exact mismatch of two 200,000-line texts with 100 scattered changes:
# the assertion-mode comparison (normalising both texts, then the unified
# diff) against `diff -u` on the same files. The texts are too large for a
# command-line word, so the comparison runs through the diff_bench program,
# which reads the expected text from a file.
set -euo pipefail
build=${1:?usage: diff.sh BUILD_DIR}
source "$(dirname "$0")/common.sh"
prog=$build/bench/diff_bench
[ -x "$prog" ] || { echo "missing $prog (build the diff_bench target)" >&2; exit 1; }

expected=$bench_tmp/expected.txt
actual=$bench_tmp/actual.txt
awk -v expected_file="$expected" -v actual_file="$actual" 'BEGIN {
  for (i = 1; i <= 200000; i++) {
    line = sprintf("record %06d value %d status %s", i, (i * 7919) % 100003, (i % 5 ? "ok" : "pending"))
    print line > expected_file
    if (i % 2000 == 1000) line = line " changed"
    print line > actual_file
  }
}'

"$prog" "$expected" "$actual" >"$bench_tmp/ours.diff" || true
diff -u "$expected" "$actual" >"$bench_tmp/theirs.diff" || true
# Both tools must show the same hunks (the two header lines differ).
if [ ! -s "$bench_tmp/ours.diff" ] ||
   ! cmp -s <(tail -n +3 "$bench_tmp/ours.diff") <(tail -n +3 "$bench_tmp/theirs.diff"); then
  echo "the diffs of quorvalin and diff -u differ" >&2
  exit 1
fi

report "exact mismatch diff (200k)" "$(best_ns 5 "$prog" "$expected" "$actual")" "$(best_ns 5 diff -u "$expected" "$actual")" 2
