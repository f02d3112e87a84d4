/*
 * Tests of the comparator's public entry points. They cover mode detection from the form of the
 * expected text, splitting of /pattern/flags literals, compare in the exact, like and regex modes
 * with and without ignore-case, and the case-sensitive contains. A final test checks that
 * ignore-case results on a large mixed-script output equal those from lower-casing it whole. Most
 * tests are table-driven, and each case's name becomes the test name.
 */
#include "comparator.h"

#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace {

struct ModeCase {
  const char* name;
  std::string expected;
  CompareMode mode;
};

class DetectModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(DetectModeTest, PicksModeByForm) {
  EXPECT_EQ(comparator::detect_mode(GetParam().expected), GetParam().mode);
}

// Blank text and a lone bracket or brace stay Exact. A bracketed word counts as Json though it is
// not valid JSON. Two brace lines are Jsonl, while an object over several lines and lines of
// arrays are Json. A slash path is Regex unless a dot follows its last slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectModeTest,
    testing::Values(ModeCase{"empty", "", CompareMode::Exact},
                    ModeCase{"white_space", " \n\t ", CompareMode::Exact},
                    ModeCase{"lone_bracket", "[", CompareMode::Exact},
                    ModeCase{"lone_brace", " { ", CompareMode::Exact},
                    ModeCase{"plain", "hello", CompareMode::Exact},
                    ModeCase{"bracketed_word", "[word]", CompareMode::Json},
                    ModeCase{"object", R"({"a": 1})", CompareMode::Json},
                    ModeCase{"array", "[1, 2]", CompareMode::Json},
                    ModeCase{"two_object_lines", "{a}\n  {b}  ", CompareMode::Jsonl},
                    ModeCase{"object_over_lines", "{\n  \"a\": 1\n}", CompareMode::Json},
                    ModeCase{"object_then_blank_lines", "{\"a\": 1}\n\n  \n", CompareMode::Json},
                    ModeCase{"array_lines", "[1]\n[2]", CompareMode::Json},
                    ModeCase{"regex_with_blanks", "  /ab+c/i \n", CompareMode::Regex},
                    ModeCase{"path_is_regex", "/usr/bin", CompareMode::Regex},
                    ModeCase{"file_path_is_plain", "/etc/hosts.txt", CompareMode::Exact}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct LiteralCase {
  const char* name;
  std::string text;
  // nullopt when the text is not a regex literal; otherwise the pattern and the flags, in that
  // order.
  std::optional<std::pair<std::string, std::string>> literal;
};

class RegexLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(RegexLiteralTest, SplitsPatternAndFlags) {
  std::optional<RegexLiteral> got = comparator::parse_regex_literal(GetParam().text);
  ASSERT_EQ(got.has_value(), GetParam().literal.has_value());
  if (got) {
    EXPECT_EQ(got->pattern, GetParam().literal->first);
    EXPECT_EQ(got->flags, GetParam().literal->second);
  }
}

using Pair = std::pair<std::string, std::string>;

// The pattern runs to the last slash, so /a/b/ keeps its inner slash and /usr/bin splits into usr
// and bin. An empty pattern, a missing second slash and a digit flag are each rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexLiteralTest,
    testing::Values(LiteralCase{"plain", "/abc/", Pair{"abc", ""}},
                    LiteralCase{"flags", " /a/im ", Pair{"a", "im"}},
                    LiteralCase{"two_words", "/usr/bin", Pair{"usr", "bin"}},
                    LiteralCase{"inner_slash", "/a/b/", Pair{"a/b", ""}},
                    LiteralCase{"dot_after_last_slash", "/etc/hosts.txt", std::nullopt},
                    LiteralCase{"empty_pattern", "//", std::nullopt},
                    LiteralCase{"empty_pattern_flags", "//i", std::nullopt},
                    LiteralCase{"single_slash", "/abc", std::nullopt},
                    LiteralCase{"no_slash", "abc/", std::nullopt},
                    LiteralCase{"digit_flag", "/a/1", std::nullopt}),
    [](const testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

struct CompareCase {
  const char* name;
  std::string actual;
  std::string expected;
  CompareMode mode;
  bool ignore_case;
  bool matched;
  // Compared only for mismatches, but every case also requires the message to be empty exactly
  // when matched.
  std::string message;  // checked when not matched
};

class CompareTest : public testing::TestWithParam<CompareCase> {};

// Each case checks that matched is right, that the message is empty exactly when matched, and that
// the result keeps the requested mode.
TEST_P(CompareTest, MatchesAndExplains) {
  const CompareCase& c = GetParam();
  CompareResult result = comparator::compare(c.actual, c.expected, c.mode, false, c.ignore_case);
  EXPECT_EQ(result.matched, c.matched);
  EXPECT_EQ(result.message.empty(), result.matched);
  if (!c.matched) {
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(result.mode, c.mode);
}

constexpr auto EXACT = CompareMode::Exact;
constexpr auto LIKE = CompareMode::Like;
constexpr auto REGEX = CompareMode::Regex;

// Ignore-case exact diffs show the original texts, not the lowered ones. A multi-line like
// expectation switches to the per-line report and accepts a "..." line. Regex runs without
// multiline or dot-all. Unsupported flags are listed sorted by byte value, so "xmXi" reports
// "Xmx", while a repeated i is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    testing::Values(
        CompareCase{"exact_equal", "a\nb", "a\nb", EXACT, false, true, ""},
        CompareCase{"exact_ignore_case", "Hello WORLD", "hello world", EXACT, true, true, ""},
        CompareCase{"exact_ignore_case_unicode", "ÄRGER", "ärger", EXACT, true, true, ""},
        CompareCase{"exact_ignore_case_diff_unchanged", "Hello", "bye", EXACT, true, false,
                    "--- expected\n+++ actual\n@@ -1 +1 @@\n-bye\n\\ No newline at end of file\n"
                    "+Hello\n\\ No newline at end of file\n"},
        CompareCase{"exact_case_counts", "Hello", "hello", EXACT, false, false,
                    "--- expected\n+++ actual\n@@ -1 +1 @@\n-hello\n\\ No newline at end of file\n"
                    "+Hello\n\\ No newline at end of file\n"},
        CompareCase{"like_empty", "anything", "", LIKE, false, true, ""},
        CompareCase{"like_substring", "one two three", "two", LIKE, false, true, ""},
        CompareCase{"like_ignore_case", "One TWO", "two", LIKE, true, true, ""},
        CompareCase{"like_missing", "a\nB", "b", LIKE, false, false,
                    "Expected substring not found: \"b\"\nActual: \"a\\nB\""},
        CompareCase{"like_lines", "alpha\nbeta\ngamma", "gamma\nalpha", LIKE, false, true, ""},
        CompareCase{"like_lines_missing", "alpha", "alpha\nzeta", LIKE, false, false,
                    "Missing 1 of 2 expected lines:\n  - \"zeta\""},
        CompareCase{"like_ellipsis", "a\nx\nb", "a\n...\nb", LIKE, false, true, ""},
        CompareCase{"like_regex_as_text", "path /a+/ here", "/a+/", LIKE, false, true, ""},
        CompareCase{"regex_match", "id: 42\n", "/id: \\d+/", REGEX, false, true, ""},
        CompareCase{"regex_flag_i", "HELLO", "/hello/i", REGEX, false, true, ""},
        CompareCase{"regex_switch_i", "HELLO", "/hello/", REGEX, true, true, ""},
        CompareCase{"regex_flag_i_twice", "HELLO", "/hello/ii", REGEX, false, true, ""},
        CompareCase{"regex_unicode_class", "größe", "/^\\pL+$/", REGEX, false, true, ""},
        CompareCase{"regex_no_multiline", "a\nb", "/^b/", REGEX, false, false,
                    "Pattern /^b/ did not match\nActual: \"a\\nb\""},
        CompareCase{"regex_dot_no_lf", "a\nb", "/a.b/", REGEX, false, false,
                    "Pattern /a.b/ did not match\nActual: \"a\\nb\""},
        CompareCase{"regex_not_literal", "x", "abc", REGEX, false, false,
                    "Expected regex literal like /pattern/"},
        CompareCase{"regex_flags_sorted", "x", "/a/xmXi", REGEX, false, false,
                    "Unsupported regex flags: Xmx"},
        CompareCase{"regex_path_flags", "/usr/bin", "/usr/bin", REGEX, false, false,
                    "Unsupported regex flags: bn"},
        CompareCase{"regex_invalid", "x", "/(a/", REGEX, false, false,
                    "Invalid regex pattern: missing ): (a"}),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// The ignore-case switch is ignored by both JSON modes: string values that differ only in case
// stay unequal.
TEST(CompareTest, JsonModesIgnoreIgnoreCase) {
  EXPECT_FALSE(comparator::compare(R"({"a":"X"})", R"({"a":"x"})", CompareMode::Json, false, true)
                   .matched);
  EXPECT_FALSE(comparator::compare("{\"a\":\"X\"}\n{}", "{\"a\":\"x\"}\n{}", CompareMode::Jsonl,
                                   false, true)
                   .matched);
}

// contains behaves like Like mode without ignore-case, both for a single substring and for the
// multi-line form with "...".
TEST(ContainsTest, IsCaseSensitiveLike) {
  EXPECT_TRUE(comparator::contains("abc", "b").matched);
  CompareResult result = comparator::contains("abc", "B");
  EXPECT_FALSE(result.matched);
  EXPECT_EQ(result.mode, CompareMode::Like);
  EXPECT_EQ(result.message, "Expected substring not found: \"B\"\nActual: \"abc\"");
  EXPECT_FALSE(comparator::contains("a\nb", "A\n...").matched);
}

// Ignore-case works on the output piece by piece; results must equal
// those on the output lower-cased as a whole, also where non-ASCII text
// (a final sigma among them) and piece ends meet.
TEST(IgnoreCaseLargeTextTest, AgreesWithWholeTextLowerCasing) {
  // Builds about 300000 bytes, several times the 64 KiB piece size used for ignore-case search, so
  // needles can fall where pieces meet. Every seventh line holds Greek capitals and ß.
  std::string actual;
  for (int i = 0; actual.size() < 300000; ++i)
    actual += i % 7 == 0 ? "ΟΔΟΣ Straße " + std::to_string(i) + "\n" : "Line " + std::to_string(i) + "\n";
  // Ends without an LF, on a word whose last capital sigma lower-cases to the final form ς.
  actual += "LAST ΣΊΣΥΦΟΣ";
  std::string lowered = text::to_lower(actual);
  for (std::string needle : {"line 12345", "οδος straße 7000", "σίσυφος", "σίσυφοσ", "ΟΔΟΣ STRASSE",
                             "line 999999", "last"}) {
    bool expected = lowered.find(text::to_lower(needle)) != std::string::npos;
    EXPECT_EQ(comparator::compare(actual, needle, CompareMode::Like, false, true).matched, expected)
        << needle;
  }
  // The needle is lower-cased as well, so its own final sigma turns into the same final form as
  // the text's.
  EXPECT_TRUE(comparator::compare(actual, "ΣΊΣΥΦΟΣ", CompareMode::Like, false, true).matched);
  // The whole lowered text must equal the output under ignore-case, while one byte more or one
  // byte fewer must not.
  EXPECT_TRUE(comparator::compare(actual, lowered, CompareMode::Exact, false, true).matched);
  EXPECT_FALSE(comparator::compare(actual, lowered + "x", CompareMode::Exact, false, true).matched);
  EXPECT_FALSE(comparator::compare(actual, lowered.substr(0, lowered.size() - 1), CompareMode::Exact,
                                   false, true)
                   .matched);
  ContainsLineReport report = comparator::analyze_contains_lines(
      actual, "line 70\nLINE 300001\nοδοσ straße 0\nΟδος straße 7\nοδος STRASSE 0\nline 6", true);
  EXPECT_EQ(report.found, (std::vector<std::string>{"line 70", "Οδος straße 7", "line 6"}));
  EXPECT_EQ(report.missing,
            (std::vector<std::string>{"LINE 300001", "οδοσ straße 0", "οδος STRASSE 0"}));
}

}  // namespace
