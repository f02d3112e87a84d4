/*
 * Checks judge against one table that covers every branch of teardown error, status and marking,
 * and checks how xfail_marking reads directives. Each row fixes the inputs and the exact lines,
 * counters and counted flag expected. The case name is always "N", so the lines can be written out
 * in full.
 */
#include "runner/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::CaseResult;
using runner::Counter;
using runner::XfailMarking;

// One table row. The expected lines are pairs, so a mismatch shows both the failure flag and the
// text.
struct Row {
  std::string name;
  CaseResult result;
  std::optional<std::string> teardown;
  std::optional<XfailMarking> marking;
  std::vector<std::pair<bool, std::string>> lines;  // (failure line, text)
  std::vector<Counter> counters;
  bool counted;
};

// The four markings combine strict or loose with a reason or none. The reason "flaky" is expected
// to show up as " (flaky)".
const XfailMarking LOOSE{std::nullopt, false};
const XfailMarking LOOSE_FLAKY{"flaky", false};
const XfailMarking STRICT{std::nullopt, true};
const XfailMarking STRICT_FLAKY{"flaky", true};

TEST(Judge, OutcomeTable) {
  const std::string strict_line =
      "FAIL N: XPASS \u2014 block marked xfail strict passed unexpectedly";
  // passed_teardown uses a strict marking to show that a teardown error outranks the strict xpass.
  // skipped_xfail shows that skips ignore the marking. failed keeps a multi-line message as is.
  const Row rows[] = {
      {"passed_teardown", CaseResult::passed(), "E", STRICT, {{true, "FAIL N: E"}}, {Counter::Failed}, true},
      {"skipped_teardown", CaseResult::skipped(), "E", std::nullopt, {{true, "FAIL N: E"}}, {Counter::Failed}, true},
      {"skipped", CaseResult::skipped(), std::nullopt, std::nullopt, {{false, "SKIP N"}}, {Counter::Skipped}, false},
      {"skipped_xfail", CaseResult::skipped(), std::nullopt, STRICT, {{false, "SKIP N"}}, {Counter::Skipped}, false},
      {"passed", CaseResult::passed(), std::nullopt, std::nullopt, {{false, "PASS N"}}, {Counter::Passed}, false},
      {"passed_strict", CaseResult::passed(), std::nullopt, STRICT, {{true, strict_line}}, {Counter::Failed}, true},
      {"passed_strict_reason", CaseResult::passed(), std::nullopt, STRICT_FLAKY, {{true, strict_line + " (flaky)"}}, {Counter::Failed}, true},
      {"passed_loose", CaseResult::passed(), std::nullopt, LOOSE, {{false, "XPASS N"}}, {Counter::Xpassed}, false},
      {"passed_loose_reason", CaseResult::passed(), std::nullopt, LOOSE_FLAKY, {{false, "XPASS N (flaky)"}}, {Counter::Xpassed}, false},
      {"failed", CaseResult::failed("M\nmore"), std::nullopt, std::nullopt, {{true, "FAIL N: M\nmore"}}, {Counter::Failed}, true},
      {"failed_teardown", CaseResult::failed("M"), "E", std::nullopt, {{true, "FAIL N: M"}, {true, "FAIL N teardown: E"}}, {Counter::Failed}, true},
      {"failed_loose", CaseResult::failed("M"), std::nullopt, LOOSE_FLAKY, {{false, "XFAIL N (flaky)"}}, {Counter::Xfailed}, false},
      {"failed_strict", CaseResult::failed("M"), std::nullopt, STRICT, {{false, "XFAIL N"}}, {Counter::Xfailed}, false},
      {"failed_xfail_teardown", CaseResult::failed("M"), "E", LOOSE, {{false, "XFAIL N"}, {true, "FAIL N teardown: E"}}, {Counter::Xfailed, Counter::Failed}, true},
  };
  // The ResultLine structs are turned into pairs so that EXPECT_EQ can compare whole vectors.
  for (const Row& row : rows) {
    runner::Outcome outcome = runner::judge("N", row.result, row.teardown, row.marking);
    std::vector<std::pair<bool, std::string>> lines;
    for (const runner::ResultLine& line : outcome.lines) lines.emplace_back(line.failure, line.text);
    EXPECT_EQ(lines, row.lines) << row.name;
    EXPECT_EQ(outcome.counters, row.counters) << row.name;
    EXPECT_EQ(outcome.counted_failure, row.counted) << row.name;
  }
}

// Checks three readings: "strict" alone gives no marking, a reason of only spaces becomes none,
// and strict's value "no" still makes it strict.
TEST(XfailMarking, FromDirectives) {
  EXPECT_FALSE(runner::xfail_marking({{"strict", ""}}));
  std::optional<XfailMarking> bare = runner::xfail_marking({{"xfail", "  "}});
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->reason);
  EXPECT_FALSE(bare->strict);
  std::optional<XfailMarking> reason = runner::xfail_marking({{"xfail", " flaky "}, {"strict", "no"}});
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->reason, "flaky");
  EXPECT_TRUE(reason->strict);
}

}  // namespace
