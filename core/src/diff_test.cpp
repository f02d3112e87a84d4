/*
 * Checks comparator::generate_diff, which takes the actual text first and writes a unified diff
 * from "expected" to "actual", against a table of exact outputs and then against random texts. For
 * random texts, apply_diff reads each diff back and replays it on the expected lines, and
 * shortest_script counts the fewest insertions and deletions using a longest-common-subsequence
 * table. A diff passes when every context and removed row matches the expected text, the replay
 * yields the actual lines, and its changed rows number exactly that minimum.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "comparator.h"

namespace {

// The name becomes the test's name through the lambda at the end of the instantiation; diff is
// empty when the texts are equal.
struct DiffCase {
  const char* name;
  std::string actual;
  std::string expected;
  std::string diff;
};

class DiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, WritesUnifiedDiff) {
  EXPECT_EQ(comparator::generate_diff(GetParam().actual, GetParam().expected), GetParam().diff);
}

// Lines "1\n" to "n\n" with the given lines replaced by "x\n".
std::string numbered(int n, std::vector<int> replaced = {}) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    bool changed = std::find(replaced.begin(), replaced.end(), i) != replaced.end();
    // For example numbered(4, {2}) gives "1\nx\n3\n4\n".
    out += changed ? "x\n" : std::to_string(i) + "\n";
  }
  return out;
}

// Follows each row whose text has no final LF, as in the one-line case where both "old" and "new"
// get it.
const char* NO_NEWLINE = "\\ No newline at end of file\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffTest,
    testing::Values(
        DiffCase{"equal", "a\nb\n", "a\nb\n", ""}, DiffCase{"both_empty", "", "", ""},
        DiffCase{"one_line_each_no_newline", "new", "old",
                 std::string("--- expected\n+++ actual\n@@ -1 +1 @@\n-old\n") + NO_NEWLINE +
                     "+new\n" + NO_NEWLINE},
        DiffCase{"empty_expected", "line\n", "",
                 "--- expected\n+++ actual\n@@ -0,0 +1 @@\n+line\n"},
        DiffCase{"empty_actual", "", "a\nb\n", "--- expected\n+++ actual\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
        DiffCase{"only_final_newline_differs", "a\nb", "a\nb\n",
                 std::string("--- expected\n+++ actual\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n") +
                     NO_NEWLINE},
        DiffCase{"deletions_before_insertions", "1\nA\nB\n2\n", "1\na\nb\n2\n",
                 "--- expected\n+++ actual\n@@ -1,4 +1,4 @@\n 1\n-a\n-b\n+A\n+B\n 2\n"},
        DiffCase{"context_is_three_lines", numbered(10, {5}), numbered(10),
                 "--- expected\n+++ actual\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+x\n 6\n 7\n 8\n"},
        DiffCase{"six_unchanged_lines_share_a_hunk", numbered(12, {3, 10}), numbered(12),
                 "--- expected\n+++ actual\n@@ -1,12 +1,12 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n 7\n"
                 " 8\n 9\n-10\n+x\n 11\n 12\n"},
        DiffCase{"seven_unchanged_lines_split_hunks", numbered(13, {3, 11}), numbered(13),
                 "--- expected\n+++ actual\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n"
                 "@@ -8,6 +8,6 @@\n 8\n 9\n 10\n-11\n+x\n 12\n 13\n"},
        DiffCase{"insertion_in_the_middle", "a\nb\nnew\nc\nd\n", "a\nb\nc\nd\n",
                 "--- expected\n+++ actual\n@@ -1,4 +1,5 @@\n a\n b\n+new\n c\n d\n"},
        DiffCase{"crlf_line_differs_from_lf_line", "a\r\nb\n", "a\nb\n",
                 "--- expected\n+++ actual\n@@ -1,2 +1,2 @@\n-a\n+a\r\n b\n"},
        DiffCase{"lone_cr_ends_a_line", "a\rb\n", "a\rc\n",
                 "--- expected\n+++ actual\n@@ -1,2 +1,2 @@\n a\r-c\n+b\n"},
        DiffCase{"pure_deletion_range_names_line_before", "1\n2\n3\n4\n5\n6\n7\n8\n",
                 "1\n2\n3\n4\ngone\n5\n6\n7\n8\n",
                 "--- expected\n+++ actual\n@@ -2,7 +2,6 @@\n 2\n 3\n 4\n-gone\n 5\n 6\n 7\n"}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// Reads a diff back and applies it to the expected lines; also counts the
// changed lines.
struct Applied {
  // The expected lines with the diff replayed; edits counts "+" and "-" rows, and consistent turns
  // false when a context or removed row differs from the expected line it stands for.
  std::vector<std::string> result;
  size_t edits = 0;
  bool consistent = true;
};

Applied apply_diff(const std::vector<std::string>& old_lines, const std::string& diff) {
  Applied out;
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < diff.size()) {
    size_t lf = diff.find('\n', start);
    rows.push_back(diff.substr(start, lf - start));
    start = lf + 1;
  }
  size_t i = 0;
  std::string* last_written = nullptr;
  // Starts at 2 to skip the "--- expected" and "+++ actual" rows.
  for (size_t r = 2; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    if (row.starts_with("@@ -")) {
      size_t hunk_start = std::stoul(row.substr(4));
      size_t comma = row.find(',');
      size_t space = row.find(' ', 4);
      // The count follows a comma only when that comma comes before the first space, so "@@ -1
      // +1,2 @@" reads as count 1 and "@@ -2,7 +2,7 @@" as start 2, count 7.
      size_t count = comma < space ? std::stoul(row.substr(comma + 1)) : 1;
      // A zero count names the line before the range, so "-0,0" inserts at index 0; otherwise
      // start 2 becomes index 1.
      size_t first = count == 0 ? hunk_start : hunk_start - 1;
      // Copies the untouched expected lines that come before the hunk.
      for (; i < first; ++i) out.result.push_back(old_lines[i]);
      continue;
    }
    // The marker takes off the LF that was added to the "+" line just written; after a context or
    // removed row last_written is null, and nothing is removed.
    if (row.starts_with("\\ ")) {
      if (last_written != nullptr) last_written->pop_back();
      continue;
    }
    std::string line = row.substr(1) + "\n";
    last_written = nullptr;
    if (row[0] == ' ' || row[0] == '-') {
      std::string old = old_lines[i];
      // With the LF added, an expected last line without one compares equal to its row.
      if (!old.ends_with("\n")) old += "\n";
      if (old != line) out.consistent = false;
      ++i;
    }
    if (row[0] == ' ' || row[0] == '+') {
      // Context rows copy the expected line itself, so its final-LF state carries over.
      out.result.push_back(row[0] == ' ' ? old_lines[i - 1] : line);
      if (row[0] == '+') last_written = &out.result.back();
    }
    if (row[0] != ' ') ++out.edits;
  }
  for (; i < old_lines.size(); ++i) out.result.push_back(old_lines[i]);
  return out;
}

size_t shortest_script(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // lcs[i][j] is the longest common subsequence of a[i..] and b[j..], filled from the ends
  // backward; for a = {x, y} and b = {y, z} it is 1, giving a script of 2 + 2 - 2 = 2.
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  return a.size() + b.size() - 2 * lcs[0][0];
}

TEST(DiffPropertyTest, RandomTextsGetShortestScriptsThatApply) {
  std::mt19937 random(42);
  auto make = [&](std::vector<std::string>& lines) {
    lines.clear();
    int n = static_cast<int>(random() % 25);
    // Small alphabets give long common runs; larger ones lines that only
    // one side has.
    unsigned letters = 2 + random() % 6;
    for (int k = 0; k < n; ++k) lines.push_back(std::string(1, "abcdefgh"[random() % letters]) + "\n");
    // Half of the nonempty texts lose their final LF, which exercises the no-newline marker.
    if (!lines.empty() && random() % 2) lines.back().pop_back();
  };
  std::vector<std::string> a, b;
  for (int round = 0; round < 2000; ++round) {
    make(a);
    make(b);
    std::string expected, actual;
    for (auto& l : a) expected += l;
    for (auto& l : b) actual += l;
    std::string diff = comparator::generate_diff(actual, expected);
    // Equal texts must give an empty diff, and there is nothing to replay.
    if (expected == actual) {
      EXPECT_EQ(diff, "");
      continue;
    }
    Applied applied = apply_diff(a, diff);
    ASSERT_TRUE(applied.consistent) << expected << "|" << actual << "\n" << diff;
    ASSERT_EQ(applied.result, b) << diff;
    // Lines that differ only in a final LF count as different both here and in the diff.
    ASSERT_EQ(applied.edits, shortest_script(a, b)) << diff;
  }
}

}  // namespace
