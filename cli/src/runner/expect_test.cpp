/*
 * Table-driven tests of the expectation checks. One parameterized suite gives directive maps to
 * expect::mode and compares the mode string it returns. The other gives actual output, expected
 * text, language and mode to assert_output_matches, then compares the verdict and, where one is
 * given, the exact error message. Each case carries a name that PrintTo and the name generator
 * both use, so names must be unique and valid as test names.
 */
#include "runner/expect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// One mode case: the directives a block would carry and the mode string expected back. Values are
// set only to show they are ignored.
struct ModeCase {
  std::string name;
  std::map<std::string, std::string> directives;
  std::string mode;
};

// Prints only the case name, so gtest does not show the struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Mode : public testing::TestWithParam<ModeCase> {};

TEST_P(Mode, FollowsTheDirectiveKeys) {
  EXPECT_EQ(expect::mode(GetParam().directives), GetParam().mode);
}

// Unrelated shows that a near-miss key such as "equal" selects nothing. The two Equals cases show
// that any value, even "false", still selects equals, and the last case shows that not-contains is
// checked before equals.
INSTANTIATE_TEST_SUITE_P(
    Directives, Mode,
    testing::Values(ModeCase{"None", {}, "contains"},
                    ModeCase{"Unrelated", {{"quorvalin", ""}, {"equal", "x"}}, "contains"},
                    ModeCase{"EqualsEmptyValue", {{"equals", ""}}, "equals"},
                    ModeCase{"EqualsAnyValue", {{"equals", "false"}}, "equals"},
                    ModeCase{"NotContainsDash", {{"not-contains", ""}}, "not-contains"},
                    ModeCase{"NotContainsUnderscore", {{"not_contains", "no"}}, "not-contains"},
                    ModeCase{"NotContainsWinsOverEquals",
                             {{"not_contains", ""}, {"equals", ""}},
                             "not-contains"}),
    [](const auto& info) { return info.param.name; });

struct MatchCase {
  std::string name;
  std::string actual;
  std::string expected;
  std::string lang;
  // Passed as text, so any string other than "equals" or "not-contains" behaves as contains.
  std::string mode;
  bool matches;
  std::string message;  // checked only when not empty
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class Matches : public testing::TestWithParam<MatchCase> {};

TEST_P(Matches, GivesTheVerdict) {
  const MatchCase& c = GetParam();
  util::Status status = expect::assert_output_matches(c.actual, c.expected, c.lang, c.mode);
  // On a wrong verdict the streamed error text shows why the check failed.
  EXPECT_EQ(status.ok(), c.matches) << (status.ok() ? "" : status.error());
  // The message is compared only for expected mismatches that did fail, so an empty message leaves
  // the text unchecked.
  if (!c.message.empty() && !status.ok()) {
    EXPECT_EQ(status.error(), c.message);
  }
}

// EqualsCrCounts and EqualsWithJsonIsText show that equals strips only LFs and ignores the
// language. NotContainsDropsCrOfCrLf expects the line splitter to yield abc from abc\r\n, and
// NotContainsKeepsBlanksAroundALine passes because the spaces around word2 are part of the
// searched line.
INSTANTIATE_TEST_SUITE_P(
    Modes, Matches,
    testing::Values(
        // equals: the output's surrounding LFs do not count, nothing else
        // is forgiven.
        MatchCase{"EqualsOutputEndingInLf", "hi\n", "hi", "markdown", "equals", true, ""},
        MatchCase{"EqualsOutputWithSurroundingLfs", "\n\na\nb\n\n", "a\nb", "text", "equals",
                  true, ""},
        MatchCase{"EqualsInnerTextDiffers", "a\nc\n", "a\nb", "markdown", "equals", false, ""},
        MatchCase{"EqualsTrailingSpaceCounts", "hi \n", "hi", "markdown", "equals", false, ""},
        MatchCase{"EqualsCrCounts", "hi\r\n", "hi", "markdown", "equals", false, ""},
        MatchCase{"EqualsIsMoreThanContains", "hi there\n", "hi", "markdown", "equals", false,
                  ""},
        MatchCase{"EqualsWithJsonIsText", "{\"a\": 1}\n", "{\"a\":1}", "json", "equals", false,
                  ""},
        MatchCase{"EqualsEmptyOutput", "\n", "", "markdown", "equals", true, ""},
        // contains: containment, case-sensitive, JSON subset for json.
        MatchCase{"ContainsLine", "one\ntwo\nthree\n", "two", "markdown", "contains", true, ""},
        MatchCase{"ContainsIsCaseSensitive", "Hello\n", "hello", "markdown", "contains", false,
                  ""},
        MatchCase{"ContainsJsonSubset", "{\"a\": 1, \"b\": [1, 2]}\n", "{\"b\": [2]}", "json",
                  "contains", true, ""},
        MatchCase{"ContainsJsonNotSubset", "{\"a\": 1}\n", "{\"a\": 2}", "json", "contains",
                  false, ""},
        // not-contains: each non-blank expected line, untrimmed, searched as
        // a substring; the first one found is named.
        MatchCase{"NotContainsAbsent", "all good\n", "error", "markdown", "not-contains", true,
                  ""},
        MatchCase{"NotContainsFound", "an error here\n", "error", "markdown", "not-contains",
                  false, "Output unexpectedly contained:\nerror"},
        MatchCase{"NotContainsKeepsBlanksAroundALine", "word2\n", "word1\n\n  word2  \n  ",
                  "markdown", "not-contains", true, ""},
        MatchCase{"NotContainsBlanksAroundALineFound", "x  word2  y", "word1\n\n  word2  \n  ",
                  "markdown", "not-contains", false,
                  "Output unexpectedly contained:\n  word2  "},
        MatchCase{"NotContainsDropsCrOfCrLf", "abc\n", "abc\r\n", "markdown", "not-contains",
                  false, "Output unexpectedly contained:\nabc"},
        MatchCase{"NotContainsNamesTheFirstOnly", "b a\n", "a\nb", "markdown", "not-contains",
                  false, "Output unexpectedly contained:\na"},
        MatchCase{"NotContainsOnlyBlankLines", "anything", " \n\n\t\n", "markdown",
                  "not-contains", true, ""},
        MatchCase{"NotContainsEmpty", "anything", "", "json", "not-contains", true, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
