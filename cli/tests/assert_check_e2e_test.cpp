// Assertion mode through the built program: normalisation, the choice of
// comparison, negation, quiet mode and the exact diagnostics.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json.h"
#include "run_binary.h"

namespace {

// One run of the program: the words as arguments, the text on stdin, and the exact stderr and exit
// status expected, 0 when the assertion holds and 1 when it fails.
struct Case {
  std::string name;
  std::vector<std::string> words;
  std::string input;
  std::string err;
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AssertCheck : public testing::TestWithParam<Case> {};

// Assertion mode writes nothing to stdout in any of these cases, so cases differ only in stderr
// and status.
TEST_P(AssertCheck, DiagnosticAndStatus) {
  const Case& c = GetParam();
  e2e::RunOutput result = e2e::run_with_input(c.words, c.input);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

// The whole report of every failing negated case here, whether it negates an exact, like or
// pattern match.
const std::string NEGATED = "FAIL: Expected NOT to match, but it did\n";
// Each diffed side ends without a newline because both are normalised first, so every side gets
// this marker.
const std::string NO_NEWLINE = "\\ No newline at end of file\n";

// The one-line diff from expected to actual, then the empty line that
// printing a message ending in LF leaves.
std::string one_line_diff(const std::string& expected, const std::string& actual) {
  // For one_line_diff("world", "hello"): the headers, "@@ -1 +1 @@", "-world", marker, "+hello",
  // marker, then the empty line.
  return "--- expected\n+++ actual\n@@ -1 +1 @@\n-" + expected + "\n" + NO_NEWLINE + "+" + actual +
         "\n" + NO_NEWLINE + "\n";
}

// Takes the message from the program's own JSON parser, so the expected text follows it.
std::string json_error(const std::string& text) { return json::parse(text).error(); }

// Before comparing, both sides lose CRLF endings, colour sequences and surrounding whitespace,
// Unicode spaces included; -i folds case beyond ASCII, yet its diff shows both texts unchanged. An
// empty expected gives a hunk that only adds, and without like a "..." line is plain text.
INSTANTIATE_TEST_SUITE_P(
    Exact, AssertCheck,
    testing::Values(
        Case{"equal", {"hello"}, "hello\n", "", 0},
        Case{"crlf_normalised", {"hello"}, "hello\r\n", "", 0},
        Case{"colours_stripped", {"hello"}, "\x1b[1;31mhello\x1b[0m\n", "", 0},
        Case{"expected_normalised_too", {"\n  hello\r\n"}, "hello", "", 0},
        Case{"mismatch_diff_then_empty_line", {"world"}, "hello\n", one_line_diff("world", "hello"), 1},
        Case{"quiet_mismatch", {"-q", "world"}, "hello", "", 1},
        Case{"ignore_case", {"-i", "HeLLo"}, "hello", "", 0},
        Case{"ignore_case_beyond_ascii", {"-i", "\xc3\xa4pfel"}, "\xc3\x84PFEL", "", 0},  // äpfel, ÄPFEL
        Case{"unicode_space_trimmed", {"hi"}, "\xc2\xa0hi\xe3\x80\x80\n", "", 0},    // U+00A0, U+3000
        Case{"ignore_case_diff_shows_texts_unchanged", {"-i", "Hallo"}, "hello",
             one_line_diff("Hallo", "hello"), 1},
        Case{"empty_expected_against_text", {""}, "x",
             "--- expected\n+++ actual\n@@ -0,0 +1 @@\n+x\n" + NO_NEWLINE + "\n", 1},
        Case{"dots_without_like_are_literal", {"a\n...\nb"}, "a\n...\nb", "", 0},
        Case{"dots_without_like_mismatch", {"a\n...\nb"}, "a\nx\nb",
             "--- expected\n+++ actual\n@@ -1,3 +1,3 @@\n a\n-...\n+x\n b\n" + NO_NEWLINE + "\n", 1}));

// A negated match, whether exact, like or pattern, fails with the same one-line report; -q
// silences it but keeps status 1.
INSTANTIATE_TEST_SUITE_P(
    Negation, AssertCheck,
    testing::Values(
        Case{"not_equal_passes", {"not", "hi"}, "ho", "", 0},
        Case{"not_matching_fails", {"not", "hi"}, "hi\n", NEGATED, 1},
        Case{"not_quiet", {"-q", "not", "hi"}, "hi", "", 1},
        Case{"not_like_found", {"not", "like", "ell"}, "hello", NEGATED, 1},
        Case{"not_like_absent", {"not", "like", "xyz"}, "hello", "", 0},
        Case{"not_regex", {"not", "/^h.*o$/"}, "hello", NEGATED, 1}));

// A word between slashes is a pattern searched within the text, flags after the last slash:
// /usr/bin reads as pattern usr with flags bin, and only b and n are reported. After like, slashes
// are literal text.
INSTANTIATE_TEST_SUITE_P(
    Regex, AssertCheck,
    testing::Values(
        Case{"pattern_matches", {"/h.l+o/"}, "say hello", "", 0},
        Case{"pattern_flag_i", {"/HELLO/i"}, "hello", "", 0},
        Case{"pattern_switch_i", {"-i", "/HELLO/"}, "hello", "", 0},
        Case{"pattern_mismatch", {"/^x+$/"}, "hello\n", "Pattern /^x+$/ did not match\nActual: \"hello\"\n", 1},
        Case{"unsupported_flags", {"/usr/bin"}, "/usr/bin", "Unsupported regex flags: bn\n", 1},
        Case{"like_searches_literal_text", {"like", "/h.l+o/"}, "see /h.l+o/ here", "", 0},
        Case{"like_literal_not_found", {"like", "/h.l+o/"}, "hello",
             "Expected substring not found: \"/h.l+o/\"\nActual: \"hello\"\n", 1}));

// For several expected lines each must occur in the text in any order ("b\na" within "a\nb\nc"
// passes), and the report lists those missing; negated, any found line fails. A slash pattern
// spanning lines is searched as lines.
INSTANTIATE_TEST_SUITE_P(
    Like, AssertCheck,
    testing::Values(
        Case{"substring", {"like", "ell"}, "hello", "", 0},
        Case{"substring_missing_quotes_both", {"like", "xyz"}, "a\nb",
             "Expected substring not found: \"xyz\"\nActual: \"a\\nb\"\n", 1},
        Case{"ignore_case_substring", {"-i", "like", "ELL"}, "hello", "", 0},
        Case{"lines_all_found", {"like", "b\na"}, "a\nb\nc", "", 0},
        Case{"lines_missing", {"like", "a\nz\nb"}, "a\nb", "Missing 1 of 3 expected lines:\n  - \"z\"\n", 1},
        Case{"lines_ignore_case", {"-i", "like", "A\nB"}, "a\nb", "", 0},
        Case{"not_lines_found", {"not", "like", "a\nz"}, "a\nb", "Found 1 of 2 forbidden lines:\n  - \"a\"\n", 1},
        Case{"not_lines_none_found", {"not", "like", "y\nz"}, "a\nb", "", 0},
        Case{"regex_over_lines_searched_as_text", {"like", "/a\nb/"}, "/a",
             "Missing 1 of 2 expected lines:\n  - \"b/\"\n", 1}));

// A "..." line skips any number of lines; otherwise each expected line must be contained in the
// very next actual line, so "a..." followed by b needs b right after a. Ellipsis matching is
// chosen before JSON.
INSTANTIATE_TEST_SUITE_P(
    Ellipsis, AssertCheck,
    testing::Values(
        Case{"gap_between_lines", {"like", "first\n...\nlast"}, "x\nfirst\ny\nz\nlast\ntail", "", 0},
        Case{"no_gap_without_dots_line", {"like", "a...\nb"}, "a\nx\nb",
             "Ellipsis match failed: expected the next line to contain \"b\", got \"x\". "
             "Insert `...` to skip lines.\n",
             1},
        Case{"literal_not_found", {"like", "...\nzzz"}, "a\nb",
             "Ellipsis match failed: no line containing \"zzz\" found after the preceding `...`.\n", 1},
        Case{"negated_found", {"not", "like", "a\n...\nb"}, "a\nx\nb",
             "Negated ellipsis match: the forbidden pattern was found.\n", 1},
        Case{"negated_not_found", {"not", "like", "b\n...\na"}, "a\nx\nb", "", 0},
        Case{"wins_over_json", {"like", "{\n...\n}"}, "{\n\"b\": 2\n}", "", 0}));

INSTANTIATE_TEST_SUITE_P(
    Json, AssertCheck,
    testing::Values(
        Case{"equal_any_key_order", {"{\"b\": 2, \"a\": 1}"}, "{\n  \"a\": 1,\n  \"b\": 2\n}\n", "", 0},
        Case{"int_differs_from_float", {"{\"a\": 1}"}, "{\"a\": 1.0}",
             "--- expected\n+++ actual\n@@ -1,3 +1,3 @@\n {\n-  \"a\": 1\n+  \"a\": 1.0\n }\n" + NO_NEWLINE + "\n",
             1},
        Case{"ignore_case_has_no_effect", {"-i", "{\"a\": \"X\"}"}, "{\"a\": \"x\"}",
             "--- expected\n+++ actual\n@@ -1,3 +1,3 @@\n {\n-  \"a\": \"X\"\n+  \"a\": \"x\"\n }\n" + NO_NEWLINE +
                 "\n",
             1},
        Case{"like_subset", {"like", "{\"a\": 1}"}, "{\"a\": 1, \"b\": [2]}", "", 0},
        Case{"like_subset_missing", {"like", "{\"a\": 2}"}, "{\"a\": 1}",
             "Expected subset not found\nExpected: {\n  \"a\": 2\n}\nActual: {\n  \"a\": 1\n}\n", 1},
        Case{"like_object_in_json_lines", {"like", "{\"a\": 1}"}, "{\"a\": 2}\n{\"a\": 1, \"b\": 3}\n", "", 0},
        Case{"like_object_absent_from_json_lines", {"like", "{\"a\": 9}"}, "{\"a\": 2}\n{\"a\": 1}",
             "Expected object not found: {\"a\":9}\n", 1},
        Case{"like_multiline_document_against_json_lines", {"like", "{\n\"a\": 1\n}"}, "{\"a\": 2}\n{\"a\": 1}",
             "Invalid JSON in expected line 1: " + json_error("{") + "\n", 1},
        Case{"json_lines_exact", {"{\"a\":1}\n{\"b\":2}"}, "{\"a\": 1}\n\n{\"b\": 2}", "", 0},
        Case{"json_lines_count_mismatch", {"{\"a\":1}\n{\"b\":2}"}, "{\"a\": 1}",
             "JSONL mismatch\nExpected 2 objects, got 1\n", 1},
        Case{"not_json_expected", {"[word]"}, "[1]", "Invalid JSON in expected: " + json_error("[word]") + "\n", 1},
        Case{"not_json_either_side", {"[word]"}, "text", "Invalid JSON in actual: " + json_error("text") + "\n", 1}));

}  // namespace
