/*
 * Tests the ellipsis helpers: which texts count as having an ellipsis, how expected lines become
 * literal and gap tokens, and how compare_ellipsis matches literals in order and words its two
 * failure messages. The last three tests cover analyze_contains_lines, which sorts expected lines
 * into found and missing, and the messages of its report.
 */
#include <gtest/gtest.h>

#include <string>

#include "comparator.h"

namespace {

// A line counts only if its trimmed form ends with "...": "..", and "a...b" do not, while
// "wait...." and "loading..." followed by CR do.
TEST(HasEllipsisTest, LooksAtTrimmedLineEnds) {
  EXPECT_FALSE(comparator::has_ellipsis("a\n..\nb"));
  EXPECT_TRUE(comparator::has_ellipsis("a\n  ...  \nb"));
  EXPECT_TRUE(comparator::has_ellipsis("a\nwait...."));
  EXPECT_TRUE(comparator::has_ellipsis("loading...\r\n"));
  EXPECT_FALSE(comparator::has_ellipsis("a...b\nc"));
}

// Trailing white space goes but leading white space stays; the blank line is dropped; "word ..."
// loses the dots and the space before them; "...." is not a bare gap, so its last three dots go
// and "." remains.
TEST(EllipsisTokensTest, LiteralsKeepLeadingSpaceAndLoseDots) {
  std::vector<EllipsisToken> tokens = comparator::ellipsis_tokens("  a  \n\n ... \nword ...\n....");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(std::get<EllipsisToken::Literal>(tokens[0].value).text, "  a");
  EXPECT_TRUE(std::holds_alternative<EllipsisToken::Ellipsis>(tokens[1].value));
  EXPECT_EQ(std::get<EllipsisToken::Literal>(tokens[2].value).text, "word");
  EXPECT_EQ(std::get<EllipsisToken::Literal>(tokens[3].value).text, ".");
}

struct EllipsisCase {
  const char* name;
  std::string actual;
  std::string expected;
  bool ignore_case;
  std::string message;  // empty when it matches
};

class CompareEllipsisTest : public testing::TestWithParam<EllipsisCase> {};

// Every result, match or failure, reports mode Like.
TEST_P(CompareEllipsisTest, MatchesInOrder) {
  const EllipsisCase& c = GetParam();
  CompareResult result = comparator::compare_ellipsis(c.actual, c.expected, c.ignore_case);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.matched, c.message.empty());
  EXPECT_EQ(result.mode, CompareMode::Like);
}

const std::string NEXT = "Ellipsis match failed: expected the next line to contain ";
const std::string SKIP = ". Insert `...` to skip lines.";

// The first literal may match any line, but each later one with no "..." line before it must be
// the very next line: "start ..." only loses its dots, so "end" fails against "gap". Output ending
// in LF has an empty last line, quoted as "". With ignore-case set, the failure still quotes the
// output line unchanged. A pattern with no literal matches anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareEllipsisTest,
    testing::Values(
        EllipsisCase{"first_gap_last", "intro\nthe first line\nmiddle\nmore\nand last\ntail",
                     "first\n...\nlast", false, ""},
        EllipsisCase{"adjacent_lines", "x\na\nb\ny", "a\nb...", false, ""},
        EllipsisCase{"failure_b_names_line", "a\nx\nb", "a\nb\n...", false,
                     NEXT + "\"b\", got \"x\"" + SKIP},
        EllipsisCase{"failure_b_end_of_output", "a", "a\nb...", false,
                     NEXT + "\"b\", got \"<end of output>\"" + SKIP},
        EllipsisCase{"trailing_lf_line_matches_nothing", "a\n", "a\nb...", false,
                     NEXT + "\"b\", got \"\"" + SKIP},
        EllipsisCase{"failure_a_first_literal", "a\nb", "zzz\n...", false,
                     "Ellipsis match failed: no line containing \"zzz\" found after the preceding "
                     "`...`."},
        EllipsisCase{"failure_a_after_gap", "a\nb\nc", "b\n...\na", false,
                     "Ellipsis match failed: no line containing \"a\" found after the preceding "
                     "`...`."},
        EllipsisCase{"word_dots_needs_next_line", "start\ngap\nend", "start ...\nend", false,
                     NEXT + "\"end\", got \"gap\"" + SKIP},
        EllipsisCase{"collapsed_white_space", "  key \t =   value  ", "key = value ...", false, ""},
        EllipsisCase{"message_keeps_leading_blanks", "a\nb", "a\n   zz ...", false,
                     NEXT + "\"   zz\", got \"b\"" + SKIP},
        EllipsisCase{"ignore_case", "Hello  WORLD\nNext", "hello world\nnext...", true, ""},
        EllipsisCase{"case_counts", "Hello", "hello...", false,
                     "Ellipsis match failed: no line containing \"hello\" found after the "
                     "preceding `...`."},
        EllipsisCase{"blank_pattern_matches", "anything", "\n  \n...", false, ""},
        EllipsisCase{"unicode_spaces_collapse", "a\u00a0\u3000b", "a b...", false, ""},
        EllipsisCase{"got_line_unchanged", "ok\n  Two\tSpaces  ", "ok\nnope...", true,
                     NEXT + "\"nope\", got \"  Two\\tSpaces  \"" + SKIP}),
    [](const testing::TestParamInfo<EllipsisCase>& info) { return std::string(info.param.name); });

// Each expected line is sought as written: "ab" and "cd" are found inside "ab cd", while "  ab"
// keeps its leading blanks and is missing. The total of 5 shows that the blank line is not counted
// and the repeated "ab" is counted twice.
TEST(AnalyzeContainsLinesTest, FindsLinesAsWritten) {
  ContainsLineReport report =
      comparator::analyze_contains_lines("ab cd\n  indented\nx", "  ab\nab\n\n  indented\ncd\nab", false);
  EXPECT_EQ(report.found, (std::vector<std::string>{"ab", "  indented", "cd", "ab"}));
  EXPECT_EQ(report.missing, (std::vector<std::string>{"  ab"}));
  EXPECT_EQ(report.total, 5u);
}

// The CR stays part of the first expected line, so that line is missing even with case ignored,
// while "beta" matches "Beta".
TEST(AnalyzeContainsLinesTest, IgnoreCaseAndCarriageReturn) {
  ContainsLineReport report = comparator::analyze_contains_lines("ALPHA\nBeta", "alpha\r\nbeta", true);
  EXPECT_EQ(report.found, (std::vector<std::string>{"beta"}));
  EXPECT_EQ(report.missing, (std::vector<std::string>{"alpha\r"}));
}

// Lines are quoted with inner quotes escaped and counted against the total; an empty report still
// prints its header line.
TEST(ContainsLineReportTest, Messages) {
  ContainsLineReport report =
      comparator::analyze_contains_lines("one\nthree", "one\ntwo \"2\"\nthree", false);
  EXPECT_EQ(report.missing_message(), "Missing 1 of 3 expected lines:\n  - \"two \\\"2\\\"\"");
  EXPECT_EQ(report.found_message(), "Found 2 of 3 forbidden lines:\n  - \"one\"\n  - \"three\"");
  EXPECT_EQ(ContainsLineReport{}.missing_message(), "Missing 0 of 0 expected lines:\n");
}

}  // namespace
