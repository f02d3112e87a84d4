// Assertion mode through the built program: word reading, usage errors,
// help and version texts, and the reading of standard input.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_binary.h"

namespace {

// As in the assertion cases, but stdout is checked too, for the help and version texts.
struct Case {
  std::string name;
  std::vector<std::string> words;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AssertWords : public testing::TestWithParam<Case> {};

TEST_P(AssertWords, OutputAndStatus) {
  const Case& c = GetParam();
  e2e::RunOutput result = e2e::run_with_input(c.words, c.input);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

// The exact help text, ending in an empty line, printed to stdout with status 0.
const std::string HELP =
    "quorvalin - Assert stdin output matches expected value or run Markdown docs.\n"
    "\n"
    "Usage:\n"
    "    command | quorvalin [not] [like] [-i|--ignore-case] [-q|--quiet] [--] EXPECTED\n"
    "    quorvalin test [OPTIONS] [PATHS...]\n"
    "    quorvalin verify-matrix [OPTIONS] DESIGN --repo-root ROOT\n"
    "    quorvalin lint [OPTIONS] SPEC\n"
    "\n"
    "Options:\n"
    "    -i, --ignore-case    Case-insensitive comparison\n"
    "    -q, --quiet          Suppress mismatch output\n"
    "    -h, --help           Show this help\n"
    "    --version            Show version\n"
    "\n"
    "Commands:\n"
    "    test                 Run code blocks in markdown files as tests\n"
    "    verify-matrix        Verify proof-matrix file references resolve inside a repo\n"
    "    lint                 Lint markdown spec assertions without executing them\n"
    "\n";
const std::string VERSION = "quorvalin 0.1.0\n";
const std::string NO_EXPECTED = "Error: expected value required\n";
const std::string TOO_MANY = "Error: too many arguments\n";
const std::string INVALID = "Error: invalid arguments\n";

// Switches count only before the operand and before not or like; after either, "-i" is the
// operand, so "not -i x" has one too many. A plain word before "--" is invalid, and two words
// after "--" still report a missing expected value. -q does not silence usage errors, and an
// unknown option is reported before a later --help.
INSTANTIATE_TEST_SUITE_P(
    Usage, AssertWords,
    testing::Values(
        Case{"no_words", {}, "x", "", NO_EXPECTED, 2},
        Case{"switch_alone", {"-i"}, "x", "", NO_EXPECTED, 2},
        Case{"quiet_alone_still_reports", {"-q"}, "x", "", NO_EXPECTED, 2},
        Case{"not_alone", {"not"}, "x", "", NO_EXPECTED, 2},
        Case{"like_alone", {"like"}, "x", "", NO_EXPECTED, 2},
        Case{"not_like", {"not", "like"}, "x", "", NO_EXPECTED, 2},
        Case{"two_plain_words", {"a", "b"}, "a", "", TOO_MANY, 2},
        Case{"switch_after_not_is_operand", {"not", "-i", "x"}, "x", "", TOO_MANY, 2},
        Case{"like_then_not", {"like", "not", "x"}, "not", "", TOO_MANY, 2},
        Case{"unknown_option", {"-x", "a"}, "a", "", "Error: unknown option: -x\n", 2},
        Case{"dash_alone", {"-"}, "-", "", "Error: unknown option: -\n", 2},
        Case{"long_unknown_option", {"--nope"}, "", "", "Error: unknown option: --nope\n", 2},
        Case{"dash_word_after_operand", {"a", "-x"}, "a", "", TOO_MANY, 2},
        Case{"separator_alone", {"--"}, "", "", NO_EXPECTED, 2},
        Case{"separator_two_words", {"--", "a", "b"}, "a", "", NO_EXPECTED, 2},
        Case{"plain_word_before_separator", {"a", "--", "b"}, "b", "", INVALID, 2},
        Case{"unknown_option_wins_over_help", {"-x", "--help"}, "", "", "Error: unknown option: -x\n", 2}));

// --help and --version win over earlier surplus words, and --version ends reading so later unknown
// options go unseen; after "--" both are plain expected text compared with the input.
INSTANTIATE_TEST_SUITE_P(
    HelpAndVersion, AssertWords,
    testing::Values(
        Case{"help", {"--help"}, "", HELP, "", 0},
        Case{"short_help", {"-h"}, "", HELP, "", 0},
        Case{"help_after_two_words", {"a", "b", "--help"}, "", HELP, "", 0},
        Case{"help_after_switches", {"-q", "-i", "-h"}, "", HELP, "", 0},
        Case{"version", {"--version"}, "", VERSION, "", 0},
        Case{"version_ends_reading", {"a", "--version", "-x", "z"}, "", VERSION, "", 0},
        Case{"help_after_separator_is_expected", {"--", "--help"}, "--help", "", "", 0},
        Case{"version_after_separator_is_expected", {"--", "--version"}, "--version", "", "", 0}));

// Switches may repeat; test and lint act as commands only as the first word, so after -q, "--" or
// not they are expected text. Whitespace-only input normalises to match an empty expected.
INSTANTIATE_TEST_SUITE_P(
    Accepted, AssertWords,
    testing::Values(
        Case{"all_switches_repeated", {"-q", "-i", "--ignore-case", "--quiet", "-q", "HI"}, "hi", "", "", 0},
        Case{"keyword_after_separator_is_text", {"--", "like"}, "like", "", "", 0},
        Case{"command_word_after_quiet", {"-q", "test"}, "test", "", "", 0},
        Case{"command_word_after_separator", {"--", "test"}, "test", "", "", 0},
        Case{"command_word_not_first", {"not", "lint"}, "lint", "", "FAIL: Expected NOT to match, but it did\n", 1},
        Case{"keywords_before_separator", {"not", "like", "--", "-x"}, "abc", "", "", 0},
        Case{"negated_containment_after_separator", {"not", "like", "--", "b"}, "abc", "", "FAIL: Expected NOT to match, but it did\n", 1},
        Case{"empty_expected_empty_input", {""}, " \n\t\n", "", "", 0},
        Case{"dash_word_as_operand_after_keyword", {"like", "-x"}, "a -x b", "", "", 0}));

// Invalid UTF-8 on stdin is a read error with status 2 even under -q; invalid UTF-8 in an argument
// is reported quoted, whether it is an operand or follows the test command word.
INSTANTIATE_TEST_SUITE_P(
    Input, AssertWords,
    testing::Values(
        Case{"invalid_utf8_input", {"x"}, "ab\xff\n", "",
             "Error: failed to read stdin: stream did not contain valid UTF-8\n", 2},
        Case{"invalid_utf8_input_even_quiet", {"-q", "x"}, "\xc3", "",
             "Error: failed to read stdin: stream did not contain valid UTF-8\n", 2},
        Case{"invalid_utf8_word", {"like", "a\xff"}, "a", "",
             "Error: invalid UTF-8 in argument: \"a\xef\xbf\xbd\"\n", 2},
        Case{"invalid_utf8_command_word", {"test", "\xfe"}, "", "",
             "Error: invalid UTF-8 in argument: \"\xef\xbf\xbd\"\n", 2}));

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A descriptor that cannot be read (a directory) gives the system's error.
TEST(AssertInput, ReadErrorShowsSystemText) {
  e2e::TempDir dir;
  std::string err = dir.path() + "/err";
  // QUORVALIN_BIN joins the literal at compile time; single quotes keep paths with spaces whole,
  // and the shell makes the directory stdin.
  std::string command = "'" QUORVALIN_BIN "' x < '" + dir.path() + "' 2> '" + err + "'";
  // std::system returns a wait status, hence WIFEXITED and WEXITSTATUS below.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(slurp(err), "Error: failed to read stdin: Is a directory (os error 21)\n");
}

// Input that arrives through a pipe in many pieces, larger than one buffer.
TEST(AssertInput, LargePipedInput) {
  // Ten million bytes arrive through the pipe over many reads; status 0 shows the whole input was
  // read as valid text and the substring found.
  std::string command = "yes abcdefghij | head -c 10000000 | '" QUORVALIN_BIN "' like abcdefghij";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
