/*
 * Drives normalizer::normalize through a table of named cases, where each case picks the steps to
 * run with NormalizeOptions. Direct strip_ansi checks and one large input follow. The single-flag
 * constants test one step at a time, and ALL tests the fixed order: newlines, then escapes, then
 * trim.
 */
#include "normalizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Designated initialisers leave every other flag false.
constexpr NormalizeOptions NEWLINES{.normalize_newlines = true};
constexpr NormalizeOptions ANSI{.strip_ansi = true};
constexpr NormalizeOptions TRIM{.trim = true};
constexpr NormalizeOptions ALL = NormalizeOptions::all();
constexpr NormalizeOptions NONE{};

struct Case {
  const char* name;
  std::string input;
  NormalizeOptions options;
  std::string expected;
};

class NormalizeTest : public testing::TestWithParam<Case> {};

TEST_P(NormalizeTest, Normalizes) {
  const Case& c = GetParam();
  EXPECT_EQ(normalizer::normalize(c.input, c.options), c.expected);
}

// These are std::string so that + can splice them into test inputs.
const std::string ESC = "\x1b";
const std::string BEL = "\x07";

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    testing::Values(
        Case{"crlf_and_lone_cr", "a\r\nb\rc", NEWLINES, "a\nb\nc"},
        Case{"cr_cr_lf", "\r\r\n", NEWLINES, "\n\n"},
        Case{"no_cr", "a\nb", NEWLINES, "a\nb"},
        Case{"colour_word", ESC + "[1;31mword" + ESC + "[0m", ANSI, "word"},
        Case{"private_mode_stays", ESC + "[?25hx", ANSI, ESC + "[?25hx"},
        Case{"cut_off_sequence_stays", "x" + ESC + "[12", ANSI, "x" + ESC + "[12"},
        Case{"osc_title", "a" + ESC + "]0;title" + BEL + "b", ANSI, "ab"},
        Case{"osc_st_without_bel_stays", ESC + "]0;t" + ESC + "\\x", ANSI,
             ESC + "]0;t" + ESC + "\\x"},
        Case{"osc_st_runs_to_later_bel", "a" + ESC + "]0;t" + ESC + "\\x\ny" + BEL + "z", ANSI,
             "az"},
        Case{"many_unterminated_osc", ESC + "]" + ESC + "]" + ESC + "[1m", ANSI, ESC + "]" + ESC + "]"},
        Case{"escape_then_trim", "\n\n" + ESC + "[32mok" + ESC + "[0m  \n\n", ALL, "ok"},
        Case{"trim_unicode_spaces", "\u00a0\u3000x y\u3000\u00a0", TRIM, "x y"},
        Case{"trim_keeps_inner_blanks", "  a  \n\n  b  ", TRIM, "a  \n\n  b"},
        Case{"trim_all_blank", " \n\t ", TRIM, ""},
        Case{"crlf_before_trim", "x\r\n\r\n", ALL, "x"},
        Case{"all_cleared", " \r\n" + ESC + "[1m ", NONE, " \r\n" + ESC + "[1m "},
        Case{"empty_none", "", NONE, ""}, Case{"empty_all", "", ALL, ""},
        Case{"empty_trim", "", TRIM, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(StripAnsiTest, RemovesEverySequenceAndKeepsTextBetween) {
  EXPECT_EQ(normalizer::strip_ansi("a" + ESC + "[1mb" + ESC + "[2Kc" + ESC + "]x" + BEL + "d"),
            "abcd");
  EXPECT_EQ(normalizer::strip_ansi("plain"), "plain");
}

// Over 10000 pieces each CR LF becomes LF and every escape goes. Trim then drops the final LF,
// which is why the expected text loses its last character.
TEST(NormalizeTest, LargeInputWithManySequences) {
  std::string piece = ESC + "[1mab\r\n";
  std::string input;
  for (int i = 0; i < 10000; ++i) input += piece;
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "ab\n";
  expected.pop_back();
  EXPECT_EQ(normalizer::normalize(std::move(input), ALL), expected);
}

}  // namespace
