/*
 * Tests parse_test_args together with everything it prints. Each call runs with standard output
 * and standard error sent into pipes, so one case can check the result variant and both texts:
 * TestArgs on success, or an int status for help and usage errors. Successful parses must print
 * nothing; help must give status 0 and the usage text; each usage error must give status 2 and a
 * single "Error: " line on standard error.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "runner/runner.h"

namespace {

using Words = std::vector<std::string>;

struct Parsed {
  ParsedArgs<TestArgs> result;
  std::string out;
  std::string err;
};

// Reads until end of file, which comes only once every write end of the pipe is closed; parse
// closes them all before calling this.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the parser with standard output and error sent into pipes; what it
// prints is far below a pipe's capacity, so reading after the call is safe.
Parsed parse(const Words& words) {
  // Flush first, so text already buffered by earlier code goes to the real streams and not into
  // the pipes.
  std::fflush(stdout);
  std::fflush(stderr);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  // Duplicates of the real descriptors, used to put them back after the call.
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out_pipe[1], STDOUT_FILENO);
  dup2(err_pipe[1], STDERR_FILENO);
  // After dup2, the standard descriptors are the only writers on each pipe; restoring them below
  // drops the last writer, so drain sees end of file instead of blocking.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ParsedArgs<TestArgs> result = runner::parse_test_args(words);
  // Push out text still held in stdio buffers while the descriptors still point at the pipes.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  return {std::move(result), drain(out_pipe[0]), drain(err_pipe[0])};
}

// For cases that must succeed: nothing printed, and TestArgs returned.
TestArgs parsed_args(const Words& words) {
  Parsed parsed = parse(words);
  EXPECT_EQ(parsed.out, "");
  EXPECT_EQ(parsed.err, "");
  if (!std::holds_alternative<TestArgs>(parsed.result)) {
    ADD_FAILURE() << "no options parsed from " << testing::PrintToString(words);
    // Records the failure and returns default options, so the caller's checks still run.
    return {};
  }
  return std::get<TestArgs>(parsed.result);
}

TEST(ParseTestArgs, NoWordsGiveTheDefaults) {
  TestArgs args = parsed_args({});
  EXPECT_EQ(args.paths, Words{"."});
  EXPECT_EQ(args.lang, "all");
  EXPECT_EQ(args.timeout, 30u);
  EXPECT_FALSE(args.verbose);
  EXPECT_FALSE(args.quiet);
  EXPECT_FALSE(args.fail_fast);
}

TEST(ParseTestArgs, FlagsValuesAndPathsInAnyOrder) {
  // The empty word is a path, because only a non-empty word starting with "-" is an option; "+5"
  // shows that the timeout value may carry a plus sign.
  TestArgs args = parsed_args({"b.md", "-v", "--quiet", "", "-x", "--timeout", "+5", "b.md",
                               "--lang", "bash", "--lang", "all", "--verbose", "--fail-fast",
                               "-q"});
  EXPECT_EQ(args.paths, (Words{"b.md", "", "b.md"}));  // repeats and the empty path kept
  EXPECT_EQ(args.lang, "all");                         // the later value wins
  EXPECT_EQ(args.timeout, 5u);
  EXPECT_TRUE(args.verbose);
  EXPECT_TRUE(args.quiet);
  EXPECT_TRUE(args.fail_fast);
}

TEST(ParseTestArgs, TimeoutValues) {
  const std::vector<std::pair<std::string, uint64_t>> cases = {
      {"0", 0}, {"+5", 5}, {"18446744073709551615", UINT64_MAX}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parsed_args({"--timeout", value}).timeout, expected) << value;
  }
  EXPECT_EQ(parsed_args({"--timeout", "1", "--timeout", "7"}).timeout, 7u);
}

// Help and errors: what is printed, and the status. Nothing after the
// deciding word is looked at.
TEST(ParseTestArgs, HelpAndUsageErrors) {
  // The usage text itself is checked byte for byte through the program.
  const std::string usage = "usage";
  // Expected status and texts; an out equal to "usage" stands for the help text, which is checked
  // only by its start and end.
  struct Case {
    Words words;
    int status;
    std::string out, err;
  };
  // Words are read left to right and the first deciding word wins: "--bogus -h" fails before the
  // help. A value option always takes the next word, so "--lang -h" and "--timeout --lang" fail on
  // their values.
  const std::vector<Case> cases = {
      {{"-h"}, 0, usage, ""},
      {{"--verbose", "--help", "--bogus"}, 0, usage, ""},
      {{"--bogus", "-h"}, 2, "", "Error: unknown option: --bogus\n"},
      {{"--timeout=5"}, 2, "", "Error: unknown option: --timeout=5\n"},
      {{"-vq"}, 2, "", "Error: unknown option: -vq\n"},
      {{"a.md", "--", "b.md"}, 2, "", "Error: unknown option: --\n"},
      {{"-"}, 2, "", "Error: unknown option: -\n"},
      {{"--lang"}, 2, "", "Error: --lang requires a value\n"},
      {{"--lang", "ALL"}, 2, "", "Error: --lang must be all or bash\n"},
      {{"--lang", "-h"}, 2, "", "Error: --lang must be all or bash\n"},
      {{"--lang", ""}, 2, "", "Error: --lang must be all or bash\n"},
      {{"--timeout"}, 2, "", "Error: --timeout requires a value\n"},
      {{"-v", "--timeout"}, 2, "", "Error: --timeout requires a value\n"},
      {{"--timeout", "-1"}, 2, "", "Error: --timeout must be an integer\n"},
      {{"--timeout", "1.5"}, 2, "", "Error: --timeout must be an integer\n"},
      {{"--timeout", "18446744073709551616"}, 2, "", "Error: --timeout must be an integer\n"},
      {{"--timeout", ""}, 2, "", "Error: --timeout must be an integer\n"},
      {{"--timeout", "--lang", "x"}, 2, "", "Error: --timeout must be an integer\n"},
      {{"--timeout", "x", "--bogus"}, 2, "", "Error: --timeout must be an integer\n"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.words);
    const std::string context = testing::PrintToString(c.words);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << context;
    EXPECT_EQ(std::get<int>(parsed.result), c.status) << context;
    if (c.out == usage) {
      // Only the start and end of the help text are checked here.
      EXPECT_TRUE(parsed.out.starts_with("quorvalin test - Run code blocks")) << context;
      EXPECT_TRUE(parsed.out.ends_with("Show this help\n")) << context;
    } else {
      EXPECT_EQ(parsed.out, c.out) << context;
    }
    EXPECT_EQ(parsed.err, c.err) << context;
  }
}

}  // namespace
